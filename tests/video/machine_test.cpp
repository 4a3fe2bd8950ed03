// The VIC-II in the whole machine.
#include "pictures.h"

#include "support/machine.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <set>

namespace
{

// An empty blue screen in a light blue border, with the sprites of the mask side by side. Two frames have passed.
std::string empty_screen(int control_1 = 0x1b, int sprites = 0)
{
    return "control = " + std::to_string(control_1) + "\nsprites = " + std::to_string(sprites) + R"(
        ldx #0
clear   lda #6
        sta $d800,x
        sta $d900,x
        sta $da00,x
        sta $db00,x
        inx
        bne clear
        sta $d021
        lda #14
        sta $d020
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
    EXPECT_THAT(result.out, testing::HasSubstr("Failed."));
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

TEST(video_machine, showcase_is_the_same_with_and_without_the_line_cache)
{
    const std::string commands = "screenshot \"early\"\ng 0300\nscreenshot \"late\"\n";
    test_folder cached_folder;
    test_folder drawn_folder;
    const std::string source = test_source("video/showcase.s");
    const machine_result cached = run_as_kernal(cached_folder, source, with({"-VICIIvcache"}, commands));
    const machine_result drawn = run_as_kernal(drawn_folder, source, with({"+VICIIvcache"}, commands));

    for (const char *name : {"early.bmp", "late.bmp"})
        EXPECT_TRUE(read_picture(cached_folder, name) == read_picture(drawn_folder, name)) << name;
    EXPECT_FALSE(read_picture(cached_folder, "early.bmp") == read_picture(cached_folder, "late.bmp"));
    const byte_vector with_sprites = cached.bytes(0xc000, 40);
    const byte_vector with_graphics = cached.bytes(0xc100, 40);
    EXPECT_EQ(with_sprites, drawn.bytes(0xc000, 40));
    EXPECT_EQ(with_graphics, drawn.bytes(0xc100, 40));
    EXPECT_GT(std::set(with_sprites.begin(), with_sprites.end()).size(), 1u);
    EXPECT_NE(with_graphics.back(), 0);
}

} // namespace
