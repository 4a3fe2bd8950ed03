#include "support/machine.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace
{

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

std::string screen_text(const machine_result &result)
{
    std::string text;
    for (const uint8_t code : result.bytes(0x0400, 1000))
        text += char(code < 0x20 ? code + '@' : code);
    return text;
}

TEST(c64, boots_the_free_roms_to_the_prompt_and_types_the_key_buffer)
{
    const test_folder folder;
    const machine_result result =
        run_machine(folder, {.options = {"-keybuf", "PRINT \"TYPED\"\\0dPOKE 49152,2\\0dSYS 49152\\0d"}});
    EXPECT_THAT(screen_text(result), HasSubstr("READY."));
    EXPECT_THAT(screen_text(result), HasSubstr(" TYPED "));
}

TEST(c64, a_frame_has_the_cycles_of_its_video_standard)
{
    // Timer A runs from the first to the last of 65 passes through one raster line.
    const std::string program = R"(
        lda #$10
        sta $d012
        lda #$00
        sta $d011
        ldx #65
frame   lda #$01
        sta $d019
wait    bit $d019
        beq wait
        sta $dc0e
        dex
        bne frame
        stx $dc0e
        lda $dc04
        sta $10
        lda $dc05
        sta $11
        STOP
    )";
    for (const auto &[option, cycles] : {std::pair{"-pal", 19656}, {"-ntsc", 17095}, {"-ntscold", 16768}}) {
        const test_folder folder;
        const machine_result result = run_as_kernal(folder, program, {.options = {option}});
        EXPECT_NEAR(int16_t(0xffff - result.word(0x10) - 64 * cycles), 8, 8) << option;
    }
}

TEST(c64, cia1_interrupts_through_irq_and_cia2_through_nmi_after_the_same_delay)
{
    for (const std::string cia : {"$dc", "$dd"}) {
        const test_folder folder;
        const machine_result result = run_as_kernal(folder, "timer = " + cia + R"(00
        lda #7
        sta timer+4
        lda #0
        sta timer+5
        tax
        lda #$81
        sta timer+13
        cli
        lda #$09
        sta timer+14
        .dsb 20,$e8
irq     stx $10
        STOP
nmi     stx $11
        STOP
        )");
        // The underflow comes 8 cycles after the write, the line falls one later, and the CPU needs two more.
        EXPECT_EQ(result.ram[cia == "$dc" ? 0x10 : 0x11], 6) << cia;
    }
}

TEST(c64, an_nmi_takes_over_a_brk_or_irq_sequence_until_it_chooses_its_vector)
{
    // CIA2's one-shot timer pulls NMI `due` cycles after the start of the sequence: the line falls L + 2 cycles after
    // the store that starts the timer, and four cycles of code follow that store. Until the sequence's fourth cycle
    // the NMI takes it over, and the frame on the stack is the sequence's own; later it waits for the handler's first
    // instruction at least.
    const struct {
        const char *sequence;
        int due;
        int handler_instructions;
        bool taken_over;
    } cases[] = {
        {"brk", 0, 0, true},  {"brk", 1, 0, true},  {"brk", 2, 0, true},  {"brk", 3, 0, true},
        {"brk", 4, 1, false}, {"brk", 5, 1, false}, {"brk", 6, 1, false}, {"brk", 7, 1, false},
        {"brk", 8, 2, false}, {"brk", 9, 2, false}, {"irq", 3, 0, true},  {"irq", 4, 1, false},
    };
    const std::string lead_in[] = {"nop\n nop\n brk\n nop", "cli\n nop"};
    for (const auto &c : cases) {
        const bool brk = c.sequence == std::string("brk");
        const test_folder folder;
        const machine_result result = run_as_kernal(folder, "latch = " + std::to_string(c.due + 2) + R"(
        lda #$81
        sta $dc0d
        sta $dd0d
        lda #1
        sta $dc04
        lda #latch
        sta $dd04
        lda #0
        sta $dc05
        sta $dd05
        lda #$09
        sta $dc0e
        tsx
        stx $13
        ldx #0
        lda #$09
        sta $dd0e
        )" + lead_in[brk ? 0 : 1] + R"(
irq     .dsb 20,$e8
        STOP
nmi     stx $10
        tsx
        stx $11
        lda $0101,x
        sta $12
        STOP
        )");
        const std::string what = std::string(c.sequence) + " +" + std::to_string(c.due);
        EXPECT_EQ(result.ram[0x10], c.handler_instructions) << what;
        EXPECT_EQ(result.ram[0x13] - result.ram[0x11], c.taken_over ? 3 : 6) << what;
        EXPECT_EQ(result.ram[0x12] & 0x10, c.taken_over && brk ? 0x10 : 0) << what;
    }
}

// A store that starts a timer sets an alarm nearer than the loop's next event, which must come forward with it. The
// interrupt comes the same number of cycles after the store wherever in a raster line that falls: 256 rounds of a
// loop whose length does not divide the line's, with the screen off for exact timing.
TEST(c64, a_timer_that_a_store_starts_interrupts_on_time_wherever_the_line_stands)
{
    const test_folder folder;
    const machine_result result = run_as_kernal(folder, R"(
        lda #$0b
        sta $d011
        lda #$81
        sta $dc0d
        ldy #0
round   lda #7
        sta $dc04
        lda #0
        sta $dc05
        tax
        cli
        lda #$09
        sta $dc0e
    )" + count_until_interrupt("$1000", "$dc0d"));
    EXPECT_THAT(result.bytes(0x1000, 256), testing::Each(6));
}

// CLI, SEI and PLP change I in their last cycle, after the CPU has polled its lines for the next instruction. An IRQ
// that waits behind I across CLI : SEI is so taken once, right after the SEI, with I set in the pushed status; after
// CLI and one more instruction it comes before the SEI, with I clear.
TEST(c64, an_irq_waiting_behind_i_goes_by_the_flag_as_the_cpu_polled_it)
{
    const struct {
        const char *sequence;
        const char *returns_to;
        uint8_t pushed_status; // N V - B D I Z C: Z from LDX #0, and bit 5 always
        int entries;
    } cases[] = {
        {"cli\n sei", "after", 0x26, 1},
        {"cli\n nop\n sei", "last", 0x22, 1},
        {"lda #$02\n pha\n plp\n sei", "after", 0x26, 1},
        {"sei\n sei", "after", 0, 0},
    };
    for (const auto &c : cases) {
        const test_folder folder;
        const machine_result result = run_as_kernal(folder, "returns_to = " + std::string(c.returns_to) + R"(
        lda #<returns_to
        sta $13
        lda #>returns_to
        sta $14
        lda #$81
        sta $dc0d
        lda #1
        sta $dc04
        lda #0
        sta $dc05
        lda #$09
        sta $dc0e
        .dsb 20,$ea
        clc
        clv
        ldx #0
        )" + c.sequence + R"(
after   nop
        nop
        STOP
last    = after - 1
irq     inc $10
        tsx
        lda $0101,x
        sta $11
        lda $0102,x
        sta $15
        lda $0103,x
        sta $16
        lda $dc0d
        rti
        )");
        std::string what = c.sequence;
        std::ranges::replace(what, '\n', ':');
        EXPECT_EQ(result.ram[0x10], c.entries) << what;
        if (c.entries == 0)
            continue;
        EXPECT_EQ(result.ram[0x11], c.pushed_status) << what;
        EXPECT_EQ(result.word(0x15), result.word(0x13)) << what;
    }
}

// An instruction is fetched from host memory only where all of its bytes lie in one run of pages with the same read
// handler. A jump in the last bytes of RAM before I/O finds its target's high byte in the VIC-II's registers, not in
// the RAM under them, which stores reach while the character ROM is in view. Each page of handlers slides into one that
// notes the page.
TEST(c64, an_instruction_whose_bytes_run_into_io_reads_them_there)
{
    const struct {
        unsigned at;
        const char *instruction; // its bytes up to $CFFF; $D000 holds $E2 and $D001 $E3, the RAM under them $E4
        uint8_t lands_on;
    } cases[] = {
        {0xcffe, "$4c, $00", 0xe2},
        {0xcfff, "$4c", 0xe3},
    };
    std::string pages;
    for (const char *page : {"e2", "e3", "e4"})
        pages += " .dsb $" + std::string(page) + "f0 - *, $ea\n lda #$" + page + "\n sta $10\n STOP\n";
    for (const auto &c : cases) {
        const test_folder folder;
        const machine_result result = run_as_kernal(folder, "at = " + std::to_string(c.at) + R"(
        ldx #0
copy    lda code,x
        sta at,x
        inx
        cpx #code_end - code
        bne copy
        lda #$e2
        sta $d000
        lda #$e3
        sta $d001
        lda #$33
        sta $01
        lda #$e4
        sta $d000
        sta $d001
        lda #$37
        sta $01
        jmp at
code    .byte )" + c.instruction + "\ncode_end\n" + pages);
        EXPECT_EQ(result.ram[0x10], c.lands_on) << std::hex << c.at;
    }
}

TEST(c64, the_time_of_day_counts_five_or_six_pulses_of_the_power_line_to_the_tenth)
{
    // PAL machines ran on 50 Hz, NTSC machines on 60 Hz; CRA bit 7 says 50 Hz. The other CIA's timers, cascaded,
    // count the cycles from one tenth to the tenth that is `minutes` later on the clock.
    constexpr double pal_hz = 985248, ntsc_hz = 1022730;
    const struct {
        const char *standard;
        const char *cia;
        const char *other;
        int cra;
        int minutes;
        double seconds; // that the clock takes for them
        double cpu_hz;
    } cases[] = {
        {"-pal", "$dc", "$dd", 0x80, 10, 600, pal_hz},           {"-ntsc", "$dd", "$dc", 0x00, 10, 600, ntsc_hz},
        {"-ntscold", "$dc", "$dd", 0x00, 1, 60, ntsc_hz},        {"-pal", "$dd", "$dc", 0x00, 1, 60 * 6 / 5.0, pal_hz},
        {"-ntsc", "$dc", "$dd", 0x80, 1, 60 * 5 / 6.0, ntsc_hz},
    };
    for (const auto &c : cases) {
        const test_folder folder;
        const std::string program = "cia = " + std::string(c.cia) + "00\ntimer = " + c.other + "00\nminutes = $" +
                                    std::to_string(c.minutes) + "\ncra = " + std::to_string(c.cra) + R"(
        lda #cra
        sta cia+14
        lda #1
        sta cia+11
        lda #0
        sta cia+10
        sta cia+9
        sta cia+8
        lda #$ff
        ldx #3
latch   sta timer+4,x
        dex
        bpl latch
first   lda cia+8
        beq first
        lda #$51
        sta timer+15
        lda #$11
        sta timer+14
wait    lda cia+10
        cmp #minutes
        bne wait
tenth   lda cia+8
        beq tenth
        lda #0
        sta timer+14
        ldx #3
copy    lda timer+4,x
        eor #$ff
        sta $10,x
        dex
        bpl copy
        STOP
        )";
        const machine_result result = run_as_kernal(folder, program, {.options = {c.standard}});
        const double cycles = result.word(0x12) * 65536.0 + result.word(0x10);
        EXPECT_NEAR(cycles, c.seconds * c.cpu_hz, 40) << c.standard << " " << c.cia << " " << c.cra;
    }
}

TEST(c64, a_reset_keeps_ram_and_registers_and_a_hard_reset_only_the_registers)
{
    const std::string program = R"(
        sty $11
        ldy #$77
        STOP
    )";
    const test_folder folder;
    EXPECT_THAT(run_as_kernal(folder, program, {.commands = "> 10 42\nreset 0\n"}).bytes(0x10, 2),
                ElementsAre(0x42, 0x77));
    EXPECT_THAT(run_as_kernal(folder, program, {.commands = "> 10 42\nreset 1\n"}).bytes(0x10, 2),
                ElementsAre(0x00, 0x77));
}

TEST(c64, a_rom_that_fails_to_load_leaves_the_old_name_and_image)
{
    const test_folder folder;
    folder.write("short", byte_vector(100, 0x55));
    const std::string commands = "resset \"ChargenName\" \"./short\"\nresget \"ChargenName\"\n";
    const machine_result result = run_as_kernal(folder, "STOP", {.commands = commands + commands});
    EXPECT_THAT(result.out, Not(HasSubstr("ChargenName=\"./short\"")));
    EXPECT_THAT(result.out,
                HasSubstr("`ChargenName' takes the name of a ROM image that can be read, not \"./short\".\n"));
    const std::string error = "Couldn't load character ROM `./short'.";
    EXPECT_NE(result.err.find(error), result.err.rfind(error));

    EXPECT_NE(run_zyn(folder, {"-basic", "missing"}).status, 0);
}

TEST(c64, kernal_revisions_are_patched_in_from_a_dump_or_not_at_all)
{
    const std::string program = R"(
        lda $ff80
        sta $10
        lda $e4ac
        sta $11
        lda $e4ad
        sta $12
        STOP
    )";
    const test_folder folder;
    byte_vector dump(0x2000, 0x5a);
    dump[0x1f80] = 67;
    folder.write("kernal-rev67", dump);
    const auto run = [&](const char *revision) {
        return run_as_kernal(folder, program,
                             {.options = {"-directory", folder.path() + ";$$", "-kernalrev", revision}});
    };

    const machine_result patched = run("sx");
    EXPECT_THAT(patched.bytes(0x10, 3), ElementsAre(67, 0x5a, 0xff));
    EXPECT_THAT(patched.err, HasSubstr("E477 (54 bytes)"));
    for (const auto &[revision, message] : {std::pair{"3", "no dump of it"},
                                            {"2", "Cannot patch ROM to revision #2."},
                                            {"3a", "Invalid ROM revision `3a'."}}) {
        const machine_result refused = run(revision);
        EXPECT_THAT(refused.bytes(0x10, 3), ElementsAre(0xff, 0xff, 0xff));
        EXPECT_THAT(refused.err, HasSubstr(message));
    }
}

} // namespace
