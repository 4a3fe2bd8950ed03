// The VIC-II in the whole machine.
#include "pictures.h"

#include "support/machine.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <set>

namespace
{

// Blue colour RAM and background, in a light blue border.
const std::string blue_in_light_blue = R"(
        ldx #0
colour  lda #6
        sta $d800,x
        sta $d900,x
        sta $da00,x
        sta $db00,x
        inx
        bne colour
        sta $d021
        lda #14
        sta $d020
)";

// An empty blue screen in a light blue border, with the sprites of the mask side by side. Two frames have passed.
std::string empty_screen(int control_1 = 0x1b, int sprites = 0)
{
    return "control = " + std::to_string(control_1) + "\nsprites = " + std::to_string(sprites) + blue_in_light_blue +
           R"(
        ldx #15
        lda #100
place   sta $d000,x
        dex
        bpl place
        lda #sprites
        sta $d015
        lda #control
        sta $d011
        lda #8
        sta $d016
        jsr wait
        jsr wait
        jsr wait
        jmp done
wait    bit $d011
        bpl wait
below   bit $d011
        bmi below
        rts
done
)";
}

machine_setup with(argument_list options, std::string commands = {})
{
    machine_setup setup;
    setup.options = std::move(options);
    setup.commands = std::move(commands);
    return setup;
}

// Takes pictures in the middle of a frame that warp would not show.
machine_setup picturing(argument_list options, std::string commands)
{
    machine_setup setup = with(std::move(options), std::move(commands));
    setup.every_frame_drawn = true;
    return setup;
}

TEST(video_machine, screenshot_shows_the_screen_within_its_border_in_every_format)
{
    test_folder folder;
    std::string commands;
    for (int format = 0; format < 5; format++)
        commands += "screenshot \"shot\" " + std::to_string(format) + "\n";
    const machine_result result = run_as_kernal(folder, empty_screen() + " STOP\n", picturing({}, commands));

    const picture shot = read_picture(folder, "shot.png");
    picture expected{384, 271, std::vector<uint32_t>(384 * 271, 0x7c70daU)};
    for (int y = 35; y <= 234; y++)
        std::fill_n(&expected.pixels[y * 384 + 32], 320, 0x3e31a2U);
    EXPECT_TRUE(shot == expected);
    for (const char *name : {"shot.bmp", "shot.iff", "shot.pcx"})
        EXPECT_TRUE(read_picture(folder, name) == shot) << name;
}

TEST(video_machine, screenshot_size_follows_standard_and_borders)
{
    struct size_case {
        argument_list options;
        unsigned width, height, left, top;
    };
    const size_case cases[] = {
        {{"-VICIIborders", "full"}, 404, 292, 48, 43},
        {{"-VICIIborders", "2"}, 504, 311, 136, 51},
        {{"-ntsc"}, 384, 246, 32, 23},
        {{"-VICIIborders", "debug", "-ntscold"}, 512, 261, 136, 31},
        // Any other word gives the normal borders.
        {{"-VICIIborders", "debug", "-VICIIborders", "Full"}, 384, 271, 32, 35},
    };
    for (const size_case &row : cases) {
        test_folder folder;
        run_as_kernal(folder, empty_screen() + " STOP\n", picturing(row.options, "screenshot \"shot\"\n"));
        const picture shot = read_picture(folder, "shot.bmp");
        ASSERT_EQ(std::pair(shot.width, shot.height), std::pair(row.width, row.height));
        EXPECT_EQ(std::ranges::count(shot.pixels, shot.pixels[0]), row.width * row.height - 320 * 200);
        EXPECT_EQ(std::ranges::find(shot.pixels, 0x3e31a2U) - shot.pixels.begin(), row.top * row.width + row.left);
    }
}

TEST(video_machine, screenshot_that_cannot_be_written_fails)
{
    test_folder folder;
    std::filesystem::create_symlink("/dev/full", folder.path("full.bmp"));
    const machine_result result = run_as_kernal(folder, " STOP\n", with({}, "screenshot \"full\"\n"));
    EXPECT_THAT(result.out, testing::HasSubstr("Cannot write `full': No space left on device.\n"));
}

TEST(video_machine, cia_measures_the_length_of_a_frame)
{
    // The polling loop is late by up to seven cycles, which 32 frames average out.
    const std::string source = empty_screen(0x0b) + R"(
        lda #$ff
        sta $dc04
        sta $dc05
        sta $dc06
        lda #$51
        sta $dc0f
        jsr wait
        lda #$11
        sta $dc0e
        ldx #32
frames  jsr wait
        dex
        bne frames
        stx $dc0e
        ldx #2
copy    lda $dc04,x
        eor #$ff
        sta $10,x
        dex
        bpl copy
        STOP
)";
    for (auto [option, cycles] : {std::pair{"-pal", 19656u}, {"-ntsc", 17095u}, {"-ntscold", 16768u}}) {
        test_folder folder;
        const machine_result result = run_as_kernal(folder, source, with({option}));
        EXPECT_EQ((result.word(0x10) + (result.ram[0x12] << 16) + 16) / 32, cycles);
    }
}

TEST(video_machine, cia_measures_the_cycles_that_display_and_sprites_steal)
{
    // A loop without writes, from line 0 to beyond the end of the display.
    const auto measure = [](int control_1, int sprites) {
        test_folder folder;
        const std::string source = empty_screen(control_1, sprites) + R"(
        lda #$ff
        sta $dc04
        sta $dc05
        lda #$11
        sta $dc0e
        ldy #13
delay   dex
        bne delay
        dey
        bne delay
        sty $dc0e
        lda $dc04
        sta $10
        lda $dc05
        sta $11
        STOP
)";
        return 0xffff - run_as_kernal(folder, source).word(0x10);
    };
    const unsigned blanked = measure(0x0b, 0);
    EXPECT_EQ(measure(0x1b, 0) - blanked, 25 * 43u);
    EXPECT_EQ(measure(0x1b, 0xff) - blanked, 25 * 43 + 21 * 19u);
}

// Warp shows one frame in eleven and draws little of the others, but what a program can read must not change: the
// collisions, their interrupts to the cycle, and the light pen.
TEST(video_machine, frames_that_warp_does_not_show_collide_as_drawn_ones_do)
{
    const std::string source = R"(
frames = 30
sprite_sprite = $c000 ; for each frame
sprite_background = $c020
pen_x = $c040
pen_y = $c060
interrupts = $c100    ; for each $d019, the line and the low byte of timer A of CIA 1
        ldx #0
        txa
clear   sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $0700,x
        sta $2000,x
        sta $c000,x
        sta $c100,x
        inx
        bne clear
        lda #$ff
        ldx #62
shape   sta $0340,x
        cpx #8
        bcs next
        sta $2008,x           ; character 1 is solid
next    dex
        bpl shape
        lda #1
        ldx #39
row     sta $0400+7*40,x      ; on lines 107 to 114
        dex
        bpl row
        lda #$0340/64
        sta $07f8
        sta $07f9
        lda #100              ; sprites 0 and 1 on lines 101 to 121
        sta $d000
        sta $d001
        sta $d002
        sta $d003
        lda #3
        sta $d015
        lda #$18
        sta $d018
        lda #$1b
        sta $d011
        lda #$08
        sta $d016
        lda #$7f
        sta $dc0d
        lda #$ff
        sta $dc04
        sta $dc05
        lda #$11
        sta $dc0e
        lda #$10              ; the light pen's line is an output
        sta $dc03
        lda #$ff
        sta $dc01
        lda #$06
        sta $d01a
        ldy #0
        ldx #0
        cli
frame   lda #250
leave   cmp $d012
        beq leave
reach   cmp $d012
        bne reach
        lda $d01e
        sta sprite_sprite,x
        lda $d01f
        sta sprite_background,x
        lda #$ef
        sta $dc01
        lda #$ff
        sta $dc01
        lda $d013
        sta pen_x,x
        lda $d014
        sta pen_y,x
        txa                   ; sprite 1 meets sprite 0 in every other frame
        and #1
        beq near
        lda #200
        bne place
near    lda #100
place   sta $d002
        inx
        cpx #frames
        bne frame
        sei
        STOP

irq     pha
        lda $d019
        sta interrupts,y
        lda $d012
        sta interrupts+1,y
        lda $dc04
        sta interrupts+2,y
        iny
        iny
        iny
        lda #$0f
        sta $d019
        pla
        rti
)";
    test_folder warp_folder;
    test_folder drawn_folder;
    const machine_result warp = run_as_kernal(warp_folder, source);
    machine_setup every_frame;
    every_frame.every_frame_drawn = true;
    const machine_result drawn = run_as_kernal(drawn_folder, source, every_frame);

    for (int frame = 1; frame < 30; frame++) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(warp.ram[0xc000 + frame], frame % 2 ? 3 : 0);
        EXPECT_EQ(warp.ram[0xc020 + frame], 3);
        EXPECT_EQ(warp.ram[0xc060 + frame], 250);
    }
    // One interrupt for each kind in each frame: the first collision after the program has read the register.
    const byte_vector interrupts = warp.bytes(0xc100, 256);
    const auto interrupts_for = [&](uint8_t flag) {
        int count = 0;
        for (size_t i = 0; i < interrupts.size(); i += 3)
            count += (interrupts[i] & flag) != 0;
        return count;
    };
    EXPECT_GE(interrupts_for(0x04), 14);
    EXPECT_GE(interrupts_for(0x02), 28);
    EXPECT_EQ(warp.bytes(0xc000, 128), drawn.bytes(0xc000, 128));
    EXPECT_EQ(interrupts, drawn.bytes(0xc100, 256));
}

// Sprite 0 on lines 101 to 121, its data in page 1 or page 0, and a store into the first byte of its sixth row, which
// the chip fetches late in line 105. The variants store in pairs, each pair in the same cycle: 0 by STA $010F and PHA
// with the stack at $010F, 0 by STA $0F and STA $000F, and the low byte of a return address by STA $010F and JSR, which
// pushes its high byte to $0110 first, where it is already. The store comes at one of as many cycles as there are
// points, the first in line 104, the last at the start of line 107; each point is a frame. The machine stops once the
// frame is shown, and the monitor sends it on to the next point. After the last point of the last variant it stops for
// good.
constexpr int sweep_variants = 6;

std::string sprite_store_sweep(int points)
{
    return "points = " + std::to_string(points) + "\nvariants = " + std::to_string(sweep_variants) + R"(
delay_vector = $82
store_vector = $84
variant = $86
point = $87
value = $88
)" + resumable_start +
           R"(
setup   ldx #0
        lda #$20
clear   sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $0700,x
        inx
        bne clear
)" + blue_in_light_blue +
           R"(
        ldx #$3f
        lda #$ff
shape   sta $0100,x
        sta $00,x
        dex
        cpx #1
        bne shape
        lda #100
        sta $d000
        sta $d001
        lda #1
        sta $d027
        sta $d015
        lda #$1b
        sta $d011
        lda #8
        sta $d016
        lda #$14
        sta $d018
        lda #0
        sta variant
        sta point

start   lda #$ff
        sta $010f
        sta $0f
        lda #>pushed
        sta $0110
        sec
        lda #points-1
        sbc point
        clc
        adc #<sled
        sta delay_vector
        lda #>sled
        adc #0
        sta delay_vector+1
        ldy variant
        lda pointers,y
        sta $07f8
        lda values,y
        sta value
        ldx stacks,y
        txs
        tya
        asl
        tay
        lda stores,y
        sta store_vector
        lda stores+1,y
        sta store_vector+1

; From here on the CPU only reads, so that the VIC-II stops it for as many cycles at every point, up to the store.
top     bit $d011
        bpl top
new     bit $d011
        bmi new
        ldx #10
line10  cpx $d012
        bne line10
)" + cycle_of_line(30, 0x80) +
           R"(
        ldy #8
fixed1  ldx #100
fixed2  dex
        bne fixed2
        dey
        bne fixed1
        ldx #59
fine    dex
        bne fine
        lda value
        jmp (delay_vector)
; Entered after n of these bytes, n + 3 cycles.
sled    .dsb points-1,$c9
        .byte $c5, $ea
        jmp (store_vector)

; Each writes in its sixth cycle.
page_1  nop
        sta $010f
        jmp stored
stack   bit $ea
        pha
        jmp stored
zero_page bit $ea
        sta $0f
        jmp stored
page_0  nop
        .byte $8d, $0f, $00
        jmp stored

; These two write in their seventh cycle.
page_1_late bit $ea
        sta $010f
        jmp stored
call    nop
        jsr called
pushed = call + 3
called  jmp stored

stored  bit $d011
        bpl stored
frame   bit $d011
        bmi frame
        ldx #20
late    cpx $d012
        bne late
        STOP
next    inc point
        lda point
        cmp #points
        bne again
        lda #0
        sta point
        inc variant
        lda variant
        cmp #variants
        bne again
        STOP
again   jmp start

pointers .byte 4, 4, 0, 0, 4, 4
values  .byte 0, 0, 0, 0, <pushed, <pushed
stacks  .byte $0f, $0f, $0f, $0f, $10, $10
stores  .word page_1, stack, zero_page, page_0, page_1_late, call
)";
}

TEST(video_machine, stores_to_the_stack_and_the_zero_page_meet_a_sprite_fetch_as_absolute_ones_do)
{
    constexpr int points = 140;
    const auto name = [](int variant, int point) { return std::to_string(variant) + "-" + std::to_string(point); };
    test_folder folder;
    const auto shot = [&](int variant, int point) { return read_picture(folder, name(variant, point) + ".png"); };
    std::string commands;
    for (int variant = 0; variant < sweep_variants; variant++) {
        for (int point = 0; point < points; point++)
            commands += "screenshot \"" + name(variant, point) + "\" 2\n" + resume_command;
    }
    run_as_kernal(folder, sprite_store_sweep(points), picturing({}, commands));

    for (int variant : {0, 2, 4})
        EXPECT_FALSE(shot(variant, 0) == shot(variant, points - 1)) << "the first store comes before the fetch";
    for (int point = 0; point < points; point++) {
        EXPECT_TRUE(shot(0, point) == shot(1, point)) << "PHA against STA $010F at point " << point;
        EXPECT_TRUE(shot(2, point) == shot(3, point)) << "STA $0F against STA $000F at point " << point;
        EXPECT_TRUE(shot(4, point) == shot(5, point)) << "JSR against STA $010F at point " << point;
    }
}

// The line cache and the other shortcuts, on or off or turned between two pictures, must not show.
TEST(video_machine, showcase_is_the_same_with_and_without_the_line_cache_and_the_shortcuts)
{
    const auto commands = [](const std::string &between) {
        return "screenshot \"early\"\n" + between + "resourceget \"Shortcuts\"\ng 0300\nscreenshot \"late\"\n";
    };
    const std::string source = test_source("video/showcase.s");
    test_folder cached_folder;
    const machine_result cached = run_as_kernal(cached_folder, source, with({"-VICIIvcache"}, commands("")));
    EXPECT_FALSE(read_picture(cached_folder, "early.bmp") == read_picture(cached_folder, "late.bmp"));
    const byte_vector with_sprites = cached.bytes(0xc000, 40);
    const byte_vector with_graphics = cached.bytes(0xc100, 40);
    EXPECT_GT(std::set(with_sprites.begin(), with_sprites.end()).size(), 1u);
    EXPECT_NE(with_graphics.back(), 0);

    struct variant {
        argument_list options;
        std::string between;
        const char *late_shortcuts;
    };
    const variant others[] = {
        {{"+VICIIvcache"}, "", "Shortcuts=1"},
        {{"-VICIIvcache", "+shortcuts"}, "", "Shortcuts=0"},
        {{"-VICIIvcache", "+shortcuts"}, "resourceset \"Shortcuts\" \"1\"\n", "Shortcuts=1"},
        {{"-VICIIvcache"}, "resourceset \"Shortcuts\" \"0\"\n", "Shortcuts=0"},
    };
    for (const auto &[options, between, late_shortcuts] : others) {
        SCOPED_TRACE(testing::Message() << options.back() << ' ' << between);
        test_folder folder;
        const machine_result other = run_as_kernal(folder, source, with(options, commands(between)));
        EXPECT_THAT(other.out, testing::HasSubstr(late_shortcuts));
        for (const char *name : {"early.bmp", "late.bmp"})
            EXPECT_TRUE(read_picture(folder, name) == read_picture(cached_folder, name)) << name;
        EXPECT_EQ(other.bytes(0xc000, 40), with_sprites);
        EXPECT_EQ(other.bytes(0xc100, 40), with_graphics);
    }
}

} // namespace
