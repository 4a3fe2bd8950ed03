// Everything at work at once: sprites, sound, a true drive, a tape in play and an REU.
#include "support/tapes.h"
#include "true_drive.h"

#include <gtest/gtest.h>

#include <set>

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
