/*
 * Checks the C64 memory map on two levels. The first test reads the PLA's tables directly and
 * compares their handlers, while the others run small 6502 programs in a whole emulated machine.
 * Those programs leave what they saw in zero page from $10 on, or in registers that the monitor
 * prints, and the test looks at it after the run has stopped.
 */
#include "c64/pla.h"
#include "c64/roms.h"
#include "cartridge/memory.h"
#include "support/machine.h"
#include "video/vicii.h"

#include <gmock/gmock.h>

namespace
{

using testing::ElementsAre;
using testing::HasSubstr;

// Turns the read handler of a page into a letter. A handler outside the list gives '-', which
// occurs in no expected map, so an unexpected one shows up as a mismatch.
char chip_at(const pla_tables &tables, unsigned page)
{
    const std::pair<memory_read_fn, char> chips[] = {
        {c64mem_read_ram, '.'},     {c64rom_basic_read, 'B'},   {c64rom_kernal_read, 'K'},
        {c64rom_chargen_read, 'C'}, {vicii_read, 'I'},          {cartridge_ultimax_read_io, 'I'},
        {cartridge_read_roml, 'L'}, {cartridge_read_romh, 'H'},
    };
    for (const auto &[read, letter] : chips) {
        if (tables.read[page] == read)
            return letter;
    }
    return '-';
}

TEST(c64_memory, the_pla_selects_the_chips_of_all_32_configurations)
{
    // $1000, $8000, $A000, $C000, $D000 and $E000 for each value of the port.
    const char *const maps[] = {
        "...... ....C. ....CK ..B.CK ...... ....I. ....IK ..B.IK ", // no cartridge
        "...... ....C. ....CK .LB.CK ...... ....I. ....IK .LB.IK ", // EXROM
        "-L--IH -L--IH -L--IH -L--IH -L--IH -L--IH -L--IH -L--IH ", // GAME
        "...... ....C. ..H.CK .LH.CK ...... ....I. ..H.IK .LH.IK ", // both
    };
    pla_build_tables();
    // Bit 0 of `lines` is EXROM and bit 1 is GAME, above the three port bits: both lines with port
    // 7 make index 3 * 8 + 7 = 31, the last group of the last row.
    for (unsigned lines = 0; lines < 4; lines++) {
        std::string map;
        for (unsigned port = 0; port < 8; port++) {
            for (const unsigned page : {0x10, 0x80, 0xa0, 0xc0, 0xd0, 0xe0})
                map += chip_at(c64mem_tables[lines * 8 + port], page);
            map += ' ';
        }
        EXPECT_EQ(map, maps[lines]);
    }
}

TEST(c64_memory, code_runs_from_one_memory_into_the_next_and_past_the_last_address)
{
    // LDA # at the end of the RAM takes its operand from BASIC. The KERNAL's last bytes are the IRQ vector, here two
    // NOPs, after which the port reads as LDA #$17.
    const test_folder folder;
    byte_vector basic(0x2000);
    // The reset code also stores $A9 in the RAM under $A000, so an operand wrongly fetched from
    // RAM would leave $A9 at $10 instead of $42. The ROM bytes go on with STA $10 and JMP $FFFE.
    std::ranges::copy(byte_vector{0x42, 0x85, 0x10, 0x4c, 0xfe, 0xff}, basic.begin());
    folder.write("basic", basic);
    byte_vector kernal = assemble_rom(R"(
reset   lda #$a9
        sta $9fff
        sta $a000
        sta $00
        lda #$17
        sta $01
        lda #$85
        sta $02
        lda #$11
        sta $03
        lda #$02
        sta $04
        jmp $9fff
    )",
                                      0xe000, 0x2000);
    kernal[0x1ffe] = kernal[0x1fff] = 0xea;
    folder.write("kernal", kernal);
    // After the NOPs the program counter wraps to $0000, where the direction register supplies LDA
    // # and the port its operand. $02 to $04 hold STA $11 and the opcode $02, which jams the CPU.
    const machine_result result = run_machine(folder, {.options = {"-basic", "./basic", "-kernal", "./kernal"}});
    EXPECT_THAT(result.bytes(0x10, 2), ElementsAre(0x42, 0x17));
}

TEST(c64_memory, stores_reach_the_ram_under_the_roms_and_colour_ram_keeps_four_bits)
{
    const test_folder folder;
    const machine_result result = run_as_kernal(folder, R"(
        lda #$5a
        sta $a123
        sta $f123
        sta $3fff
        lda #$c7
        sta $d923
        lda $f123
        sta $10
wait    lda $d012
        cmp #$10
        bne wait
        lda $d923
        and #$0f
        sta $11
        lda #$33
        sta $01
        sta $d923
        STOP
    )");
    // $F123 reads the ROM's $FF although the RAM below has taken $5A. Of the $C7 only the low four
    // bits are compared, as colour RAM has no more. Port value $33 replaces the I/O area with the
    // character ROM, so the last store lands in the RAM at $D923.
    EXPECT_THAT(result.bytes(0x10, 2), ElementsAre(0xff, 0x07));
    EXPECT_THAT((byte_vector{result.ram[0xa123], result.ram[0xf123], result.ram[0xd923]}),
                ElementsAre(0x5a, 0x5a, 0x33));
}

TEST(c64_memory, the_unconnected_port_pins_hold_a_one_for_a_third_of_a_second)
{
    const test_folder folder;
    const machine_result result = run_as_kernal(folder, R"(
        lda $01
        sta $10
        lda #$ef
        sta $00
        lda #$f7
        sta $01
        lda #$6f
        sta $00
        ldx #0
        ldy #0
count   inx
        bne next
        iny
next    bit $01
        bmi count
        sty $11
        lda $01
        sta $12
        STOP
    )");
    // Bits 6 and 7 are driven high, then direction $6F lets go of bit 7 alone. A loop pass takes
    // 11 cycles, and one more when X wraps, so Y counts rounds of 256 * 11 + 1 = 2817 cycles:
    // 350000 / 2817 gives 124. In the final $77 bit 7 has dropped while bit 6 is still driven.
    EXPECT_THAT(result.bytes(0x10, 3), ElementsAre(0x37, 350000 / (256 * 11 + 1), 0x77));
}

TEST(c64_memory, the_stack_lies_in_the_expansion_that_replaces_the_ram)
{
    for (const char *option : {"-plus256k", "-256k"}) {
        const test_folder folder;
        const machine_result result = run_as_kernal(folder, R"(
        lda #$a7
        pha
        tsx
        ldy $0101,x
        STOP
        )",
                                                    {.options = {option}, .commands = "r\n"});
        // The monitor shows A, X and Y. The push goes to $01FF and leaves the stack pointer at
        // $FE, so $0101 + $FE reads the same byte back.
        EXPECT_THAT(result.out, HasSubstr("a7 fe a7")) << option;
    }
}

TEST(c64_io, devices_that_answer_the_same_read_are_named_and_switched_off)
{
    const test_folder folder;
    const std::string program = R"(
        lda $dfff
        sta $10
        lda $dfff
        sta $11
        lda $dfa0
        sta $12
        lda $de00
        lda $de00
        STOP
    )";
    // 56832 is $DE00, which puts the 256K expansion's registers where the GEORAM and the second
    // SID also answer. The emulator's identification answers in the $DF00 page, outside the
    // collision, and its $DFFF alternates between two values.
    const machine_result result =
        run_as_kernal(folder, program,
                      {.options = {"-emuid", "-georam", "-sidstereo", "-256k", "-256kbase", "56832"},
                       .commands = "resget \"GEORAM\"\nresget \"SidStereo\"\n"});
    EXPECT_THAT(result.err, HasSubstr("I/O read collision at DE00 from STEREO SID, C64 256K and GEORAM.\n"
                                      "All the named devices will be detached."));
    EXPECT_THAT(result.out, HasSubstr("GEORAM=0"));
    EXPECT_THAT(result.out, HasSubstr("SidStereo=0"));
    EXPECT_THAT(result.bytes(0x10, 3), ElementsAre(0xaa, 0x55, 'O'));
}

} // namespace
