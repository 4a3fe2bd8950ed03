/*
 * Runs programs on the emulated machine and compares what the RAM Expansion Unit leaves in memory,
 * registers and its image file. Most tests are bus scripts: df01=90 stores, df00:50 reads and
 * expects that value, a bare address just reads, and braces hold a monitor command. They build on
 * source and set_up, which fill $4000 and load the address and length registers, before a store to
 * $DF01 starts a transfer. The two timing tests run assembler code instead and leave CIA timer
 * values in zero page.
 */
#include "support/bus_script.h"

#include <gmock/gmock.h>

namespace
{

// Four bytes between $4000 and the REU address $012345.
const std::string set_up = " df02=00 df03=40 df04=45 df05=23 df06=01 df07=04 df08=00 ";
const std::string source = " 4000=11 4001=22 4002=33 4003=44 ";

TEST(reu, stashes_fetches_and_swaps_and_keeps_its_ram_in_the_image)
{
    const test_folder folder;
    // In a command, bit 7 starts it, bit 5 reloads the addresses and length afterwards, and a
    // clear bit 4 delays it until a store to $FF00. So 90 leaves df04 at 45 + 4 = 49, b1 leaves it
    // at 45, and a2 swaps at the first ff00=00. The second one must do nothing.
    run_script_in_rom(folder, {"-reusize", "256", "-reuimage", "r.bin", "-reu"},
                      "df00:10 df01:10 df06:f8 df07:ff df09:1f df0a:3f" + source + set_up +
                          "df01=90 df00:50 df00:10 df01:10 df02:04 df04:49 df06:f9 df07:01 df08:00" + set_up +
                          "4000=00 4003=00 df01=b1 4000:11 4003:44 df02:00 df04:45 df07:04 "
                          "4001=aa df01=a2 4001:aa ff00=00 4001:22 df01:32 4001=bb ff00=00 4001:bb");

    const byte_vector image = folder.read("r.bin");
    ASSERT_EQ(image.size(), 256 * 1024);
    EXPECT_THAT(byte_view{image}.subspan(0x12344, 6), testing::ElementsAre(0, 0x11, 0xaa, 0x33, 0x44, 0));

    // In whatever order the options come.
    run_script_in_rom(folder, {"-reu", "-reuimage", "r.bin", "-reusize", "256"}, set_up + "df01=91 4001:aa");
}

TEST(reu, verify_stops_after_the_first_difference)
{
    const test_folder folder;
    // Status bit 6 means end of block and bit 5 a difference, so a difference in the last byte
    // alone gives 70. The final 93 does not reload, so df02:01 and df07:03 show that it stopped
    // after one of four bytes.
    run_script_in_rom(folder, {"-reu"},
                      source + set_up + "df01=b0 df00 df01=b3 df00:50 4003=00 df01=b3 df00:70 " +
                          "4002=00 df01=b3 df00:30 4003=44 df01=b3 df00:70 4000=00 df01=93 df00:30 df02:01 df07:03");
}

TEST(reu, addresses_wrap_as_the_size_of_the_unit_has_it)
{
    const std::string across_the_top = source + set_up + "df04=ff df05=ff df06=07 df01=90 ";
    const std::string fetch_from_0 = set_up + "df04=00 df05=00 df06=00 df01=91 ";
    // A stash from $07FFFF wraps to 0 in the 256 KB unit, so $22, the second byte, lands there;
    // with 1024 KB it goes on to $080000. Bank 3 of the 128 KB unit is bank 1 again. In $DF0A, 80
    // holds the C64 address still and 40 the REU address, so $11 is stashed four times and then
    // fetched four times from $012348.
    const std::pair<const char *, std::string> cases[] = {
        {"128", "df00:00" + source + set_up + "df01=90 4000=00" + set_up + "df06=03 df01=91 4000:11"},
        {"256", across_the_top + "df06:f8" + fetch_from_0 + "4000:22" + set_up + "df06=04 df01=91 4000:ff"},
        {"1024", across_the_top + "df06:08" + fetch_from_0 + "4000:00"},
        {"512", source + set_up + "df0a=80 df01=b0 df0a=40 df04=48 df01=91 4003:11 df04:48 df02:04"},
    };
    for (const auto &[size, script] : cases) {
        SCOPED_TRACE(size);
        run_script_in_rom(test_folder{}, {"-reu", "-reusize", size}, script);
    }
}

// A swap with $DF00 would store a command, and reading there would collide with the RAMCART, whose window holds the
// last command that the program stored.
TEST(reu, ignores_its_registers_while_it_transfers)
{
    // $91 would start a fetch if the swap stored it in $DF01. The last fetch brings what the swap
    // read there to $4001.
    const machine_result result = run_script_in_rom(test_folder{}, {"-reu", "-ramcart"},
                                                    "4000=91 4001=91 4002=91 4003=91" + set_up +
                                                        "df01=b0 df03=df df01=b2 df03=40 df01=b1 4001:b0");
    EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("collision")));
}

TEST(reu, takes_one_cycle_for_each_access_and_interrupts_at_the_end)
{
    // The screen is blank after a reset, so only the REU takes cycles. The first command starts nothing.
    const machine_result result = run_as_kernal(test_folder{}, R"(
        ldx #0
        stx $20
        stx $df08
        lda #$40
        sta $df03
        lda #100
        sta $df07
next:   lda #255
        sta $dc04
        sta $dc05
        lda #$11
        sta $dc0e
        lda commands,x
        sta $df01
        lda $dc04
        sta $10,x
        inx
        cpx #5
        bne next
        lda #$c0
        sta $df09
        cli
        nop
        nop
        STOP
irq:    lda $df00
        sta $21
        inc $20
        rti
commands: .byte $30, $b0, $b1, $b2, $b3
    )",
                                                {.options = {"-reu"}});
    // The first pass stores $30, whose bit 7 is clear, so this is the cost of the instructions
    // alone. The timer counts down: 100 bytes take 100 off it, and a swap takes 200 because it
    // reads and writes both sides.
    const int idle = result.ram[0x10];
    EXPECT_EQ(result.bytes(0x11, 4),
              (byte_vector{uint8_t(idle - 100), uint8_t(idle - 100), uint8_t(idle - 200), uint8_t(idle - 100)}));
    // Reading $DF00 in the handler drops the request, so it runs once. $D0 lacks the $20 of a
    // difference, so the verify ran its full length.
    EXPECT_EQ(result.bytes(0x20, 2), (byte_vector{1, 0xd0}));
}

TEST(reu, waits_for_the_bad_lines_of_the_picture)
{
    // From line 256 to just above the lower border, first with the screen blank and then with 25 rows of text.
    const machine_result result = run_as_kernal(test_folder{}, R"(
        lda #$10
        sta $df03
        lda #<18000
        sta $df07
        lda #>18000
        sta $df08
        ldx #0
        jsr time
        lda #$1b
        sta $d011
        ldx #2
        jsr time
        STOP
time:   bit $d011
        bmi time
below:  bit $d011
        bpl below
        lda #255
        sta $dc04
        sta $dc05
        lda #$11
        sta $dc0e
        lda #$b0
        sta $df01
        lda #0
        sta $dc0e
        lda $dc04
        sta $10,x
        lda $dc05
        sta $11,x
        rts
    )",
                                                {.options = {"-reu"}});
    const auto timer_at = [&](uint16_t address) { return result.ram[address] | result.ram[address + 1] << 8; };
    // The timer counts down from $FFFF, so less is left when the picture takes cycles. One bad
    // line for each of 25 rows, at 40 to 43 cycles, makes 1000 to 1075.
    const int stolen = timer_at(0x10) - timer_at(0x12);
    EXPECT_GE(stolen, 25 * 40);
    EXPECT_LE(stolen, 25 * 43);
}

TEST(reu, never_touches_an_image_of_another_length)
{
    const test_folder folder;
    const byte_vector foreign = test_pattern(1000);
    folder.write("r.bin", foreign);
    // The unit must work without its image, and neither the change of size nor the end of the run
    // may write over the 1000 bytes.
    const machine_result result =
        run_script_in_rom(folder, {"-reusize", "256", "-reuimage", "r.bin", "-reu"},
                          source + set_up + R"(df01=b0 4000=00 df01=b1 4000:11 {resourceset "REUsize" "128"})");
    EXPECT_EQ(folder.read("r.bin"), foreign);
    EXPECT_THAT(result.err, testing::HasSubstr("Reading REU image r.bin failed."));
}

TEST(reu, comes_back_from_a_snapshot_with_georam)
{
    const test_folder folder;
    const auto restore = [&](const argument_list &options, const std::string &file, const std::string &commands) {
        const machine_setup setup{.options = options, .commands = "undump \"" + file + "\"\nbank cpu\n" + commands};
        return run_as_kernal(folder, "STOP", setup);
    };
    // df01=81 is still waiting for $FF00 when the snapshot is taken, and $4000 is cleared before.
    // The $11 can therefore come back only if the pending fetch survives and runs in the restored
    // machine.
    run_script_in_rom(folder, {"-reu", "-reusize", "1024", "-georam", "-georamsize", "64"},
                      source + set_up + R"(df01=b0 4000=00 df01=81 dfff=03 de10=5a {dump "with.osf"})");
    run_script_in_rom(folder, {}, R"({dump "without.osf"})");

    const machine_result with = restore({}, "with.osf", "> ff00 00\nmove de10 de10 4004\nresourceget \"REUsize\"\n");
    EXPECT_EQ(with.bytes(0x4000, 5), (byte_vector{0x11, 0x22, 0x33, 0x44, 0x5a}));
    EXPECT_THAT(with.out, testing::HasSubstr("1024"));
    EXPECT_THAT(restore({"-reu"}, "without.osf", "resourceget \"REU\"\n").out, testing::HasSubstr("REU=0"));
}

} // namespace
