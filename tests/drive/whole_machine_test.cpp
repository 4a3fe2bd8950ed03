// Everything at work at once: sprites, sound, a true drive, a tape in play and an REU.
#include "support/tapes.h"
#include "true_drive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using ::testing::HasSubstr;

namespace
{

// Puts its free-running timer on the bus's DATA and CLK lines.
const std::string firmware = R"(
        lda #$1a
        sta $1802
        lda #$40
        sta $180b
        lda #$c7
        sta $1804
        sta $1805
loop    lda $1804
        and #$0a
        sta $1800
        jmp loop
)";

// Samples five sources into a page each, twice. The REU keeps the first round and hands it back at the end.
const std::string sampler = R"(
        lda #$17        ; the tape's motor on
        sta $01
        lda #$1b
        sta $d011
        lda #$03
        sta $d015
        sta $dd00
        lda #$3f
        sta $dd02
        lda #$40
        ldx #3
place   sta $d000,x
        dex
        bpl place
        lda #$01        ; both sprites show the bytes of $FF at $0040
        sta $07f8
        sta $07f9
        lda #$35
        sta $d40f
        sta $d413
        lda #$21
        sta $d412
        jsr round
        lda #$40
        ldx #$90        ; stash
        jsr transfer
        jsr pause
        jsr round
        lda #$50
        ldx #$91        ; fetch
        jsr transfer
        STOP

round   ldy #0
sample  lda $d01e
        sta $4000,y
        lda $d41b
        sta $4100,y
        lda $dd00
        sta $4200,y
        lda $dc0d
        sta $4300,y
        lda $d012
        sta $4400,y
        ldx #60
wait    dex
        bne wait
        iny
        bne sample
        rts

transfer sta $df03
        lda #0
        sta $df02
        sta $df04
        sta $df05
        sta $df06
        sta $df07
        lda #5
        sta $df08
        stx $df01
        rts
        .dsb $e800-*,0
pause   rts
)";

} // namespace

TEST(whole_machine, goes_on_from_a_snapshot_in_a_new_process_as_the_unbroken_run_does)
{
    const test_folder folder;
    tap_recorder tape{test_pattern(2000)};
    std::erase(tape.pulses, 0); // which would begin a long silence
    folder.write("tape.tap", tape.image());
    folder.write("press-play", "tapectrl 1\nx\n");

    argument_list options = drive_options(folder, 1541, firmware);
    options.insert(options.end(), {"-sound", "-sounddev", "dummy", "+warp", "-sidengine", "1", "-1", "tape.tap"});
    argument_list first = options;
    first.insert(first.end(), {"-reu", "-moncommands", "press-play", "-initbreak", "0xe800"});

    const machine_result unbroken = run_as_kernal(folder, sampler, {first, "dump \"all.osf\"\ndelete 1\nx"});
    options.insert(options.end(), {"-initbreak", "0xe000"});
    const machine_result resumed = run_as_kernal(folder, sampler, {options, "undump \"all.osf\"\ndelete 1\nx"});

    for (const unsigned page : {0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x5100}) {
        const byte_vector samples = unbroken.bytes(page, 0x100);
        EXPECT_GT(std::set(samples.begin() + 1, samples.end()).size(), 1U) << "nothing happened at " << page;
        EXPECT_EQ(resumed.bytes(page, 0x100), samples) << page;
    }
    EXPECT_TRUE(resumed.ram == unbroken.ram);
}

namespace
{

// Turns the motor on and, in windows of about 100 000 cycles, notes whether the write-protect sensor saw light and no
// SYNC passed throughout, one byte a window from $0300, with bit 0 set. It answers no ATN, so the bus finds nobody.
const std::string sensor_sampler = R"(
        lda #$1a
        sta $1802
        lda #$6f
        sta $1c02
        lda #$ee
        sta $1c0c
        lda #$04
        sta $1c00
        ldy #0
window  lda #$ff
        sta $11
        lda #13
        sta $12
        ldx #0
poll    lda $1800       ; ATN acknowledged as it comes, so that nothing pulls DATA
        lsr
        lsr
        lsr
        and #$10
        sta $1800
        lda $1c00
        and $11
        sta $11
        dex
        bne poll
        dec $12
        bne poll
        lda $11
        and #$90
        ora #$01
        sta $0300,y
        iny
        bne window
        jmp *
)";

// About three million cycles.
const std::string three_seconds = R"(
        ldx #6
wait    inc $fb
        bne wait
        inc $fc
        bne wait
        dex
        bne wait
        STOP
)";

constexpr uint8_t settled = 0x11; // light throughout, and a SYNC seen

// The windows that the drive sampled, as one letter each: S for a settled disk, - for a dark sensor or no SYNC.
std::string windows_seen(const byte_vector &windows)
{
    std::string seen;
    for (const uint8_t window : windows) {
        if (window != 0)
            seen += window == settled ? 'S' : '-';
    }
    return seen;
}

} // namespace

// On the free ROM set autostart turns a true drive off, loads through the KERNAL's traps and turns the drive on again.
// The disk has been in it all along, so from then on the drive sees what it would have seen had it run throughout.
TEST(whole_machine, an_autostart_through_the_traps_gives_the_drive_back_its_disk_as_it_was)
{
    const test_folder folder;
    format_disk(folder, "disk.d64");
    folder.write("program", assemble_prg(three_seconds));
    ASSERT_EQ(run_tarvo(folder, {"disk.d64", "-write", "program"}).status, 0);
    const std::string dump = "bsave \"drive-ram\" 0 8:0300 8:03ff\n";

    argument_list autostarted = drive_options(folder, 1541, sensor_sampler);
    autostarted.insert(autostarted.end(), {"-virtualdev", "-autostart", "disk.d64"});
    const machine_result through_traps = run_machine(folder, {.options = autostarted, .commands = dump});
    const byte_vector after_autostart = folder.read("drive-ram");
    ASSERT_THAT(through_traps.err, HasSubstr("Turning true drive emulation on"));

    argument_list attached = drive_options(folder, 1541, sensor_sampler);
    attached.insert(attached.end(), {"-8", "disk.d64"});
    const machine_result started = run_on_free_roms(folder, three_seconds, {.options = attached, .commands = dump});
    const byte_vector without_autostart = folder.read("drive-ram");
    ASSERT_EQ(after_autostart.size(), 256u);
    ASSERT_EQ(without_autostart.size(), 256u);

    // The disk was in the drive from the start, and settled: it is in every window, as in the start without the
    // autostart, and the drive waits for no new disk once it is back on.
    const std::string seen_after_autostart = windows_seen(after_autostart);
    const std::string seen_without = windows_seen(without_autostart);
    EXPECT_GE(seen_after_autostart.size(), 30u);
    EXPECT_GE(seen_without.size(), 30u);
    EXPECT_EQ(seen_after_autostart, std::string(seen_after_autostart.size(), 'S'));
    EXPECT_EQ(seen_without, std::string(seen_without.size(), 'S'));
}
