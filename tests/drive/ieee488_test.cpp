// The computer, through its interface cartridge, with true and virtual devices on the IEEE-488 bus.
#include "true_drive.h"

#include <gtest/gtest.h>

namespace
{

// The programs call talk, listen, send and receive and read control, none of which they define;
// these names come from the appended source. A program must therefore end in STOP or a jump, or it
// would run on into those routines.
std::string with_controller(const std::string &source)
{
    return source + test_source("drive/firmware/ieee488_controller.s");
}

TEST(ieee488, a_drive_holds_the_bus_on_atn_and_echoes_a_byte)
{
    // The data lines are active low, so the drive reads $5b as $a4; dex makes that $a3, which the
    // computer takes as $5c.
    const std::string firmware_2031 = R"(
        lda #$02
        sta $1800
        lda #$17
        sta $1802
valid   bit $1800
        bvs valid
        ldx $1801
        lda #$04
        sta $1800
gone    bit $1800
        bvc gone

        lda #$58
        sta $1800
        lda #$59
        sta $1802
        dex
        stx $1801
        lda #$ff
        sta $1803
ready   lda $1800
        and #$06
        cmp #$02
        bne ready
        lda #$10                ; DAV and EOI
        sta $1800
taken   lda $1800
        and #$04
        beq taken
        lda #$58
        sta $1800
        jmp *
)";
    const std::string firmware_riots = R"(
        lda #$ff
        sta $0202
        sta $0203
        lda #$1e
        sta $0280
        lda #$1f
        sta $0281
valid   bit $0280
        bvs valid
        ldx $0200
        lda #$18
        sta $0280
gone    bit $0280
        bvc gone

        lda #$1c
        sta $0280
        dex
        stx $0202
ready   lda $0282
        and #$c0
        cmp #$80
        bne ready
        lda #$04                ; DAV and EOI
        sta $0280
taken   bit $0282
        bvc taken
        lda #$1c
        sta $0280
        jmp *
)";
    // talk takes the level of ATN in A: 0 asserts it and $08 releases it. As sta leaves the carry
    // alone, rol $13 still catches the one that receive returned for EOI.
    const std::string computer = with_controller(R"(
        ldx #0
settle  dex
        bne settle
        lda #0
        jsr talk
        lda control
        and #$c0
        sta $10
        lda #$08
        jsr talk
        lda control
        and #$c0
        sta $11
        lda #$5b
        jsr send
        jsr listen
        jsr receive
        sta $12
        rol $13
        STOP
)");
    for (const int type : {2031, 4040, 8050}) {
        const test_folder folder;
        const drive_result run = run_drive(folder, {type, type == 2031 ? firmware_2031 : firmware_riots, computer});
        // Under ATN both handshake lines read low. After its release one goes high, and the other
        // stays low until the drive is ready for a byte.
        EXPECT_EQ(run.bytes(0x10, 3), (byte_vector{0x00, 0x80, 0x5c})) << type;
        EXPECT_EQ(run.ram[0x13] & 1, 1) << type;
    }
}

TEST(ieee488, the_virtual_drive_opens_a_file_and_sends_it)
{
    // receive sets the carry with the last byte, and neither sta nor inx touches it, so X ends as
    // the count. command leaves ATN asserted, which is why the name needs a talk with $08 first.
    const std::string computer = with_controller(R"(
        lda #$28                ; LISTEN 8, OPEN 0
        ldy #$f0
        jsr command
        lda #$08
        jsr talk
        lda #'*'
        jsr send
        lda #0
        jsr talk
        lda #$3f                ; UNLISTEN
        jsr send
        lda #$48                ; TALK 8, channel 0
        ldy #$60
        jsr command
        jsr listen
        ldx #0
next    jsr receive
        sta $1000,x
        inx
        bcc next
        stx $10
        STOP

command pha
        lda #0
        jsr talk
        pla
        jsr send
        tya
        jmp send
)");
    const test_folder folder;
    // X can count no more than 255 bytes; a file of 256 would leave 0 in $10.
    const byte_vector file = test_pattern(255);
    format_disk(folder, "disk.d64");
    folder.write("file", file);
    ASSERT_EQ(run_tarvo(folder, {"disk.d64", "-write", "file"}).status, 0);

    // The cartridge's ROM is blank, as the program works the bus with its own routines.
    const argument_list options{"-cartieee488", folder.write("ieee488", byte_vector(0x1000)), "-8", "disk.d64"};
    const machine_result run = run_as_kernal(folder, computer, {.options = options, .time_limit_seconds = 20});
    EXPECT_EQ(run.bytes(0x1000, run.ram[0x10]), file);
}

} // namespace
