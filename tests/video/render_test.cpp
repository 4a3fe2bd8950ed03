// The renderers, the computed colours and palette files.
#include "bench.h"

#include "core/resources.h"
#include "core/system_file.h"
#include "support/programs.h"
#include "video/color.h"

#include <cstring>

namespace
{

class video_render : public vicii_bench
{
protected:
    static constexpr int origin = 100; // of the test pictures in the draw buffer, both ways

    static video_canvas &canvas() { return vicii.raster.canvas; }

    // Clears the whole buffer, then writes the strings to successive lines from origin on. A
    // character's distance from '0' becomes the colour index, so '3' stores 3, and the strings
    // must hold digits.
    static void paint(std::initializer_list<std::string_view> lines)
    {
        std::ranges::fill(canvas().draw_buffer.storage, 0);
        for (int y = origin; std::string_view line : lines)
            std::ranges::transform(line, canvas().draw_buffer.buffer + y++ * canvas().draw_buffer.width + origin,
                                   [](char digit) { return digit - '0'; });
    }

    // The pixels of an image of 8 by 8, row by row.
    static std::vector<uint32_t> render(int depth, video_area area)
    {
        const int bytes = depth / 8;
        byte_vector memory(64 * bytes);
        video_canvas_render(canvas(), {memory.data(), 8, 8, 8 * bytes, depth}, area);
        std::vector<uint32_t> pixels(64);
        // Copies 1 to 4 bytes into a zeroed 32-bit value. On a little-endian host they are its low
        // bytes, so pixels of different depths can be compared as numbers.
        for (size_t i = 0; i < pixels.size(); i++)
            std::memcpy(&pixels[i], &memory[i * bytes], bytes);
        return pixels;
    }

    // The top left corner as digits for the colours and dots for what was not written; the same at every depth.
    static std::string render_digits(int x, int y, int width, int height)
    {
        std::vector<std::string> results;
        for (int depth : {8, 16, 24, 32}) {
            // Repeats the digit's character code in all four bytes, so colour 3 is 0x33333333 and
            // still reads as '3' however many bytes the depth keeps. None of the colours is 0,
            // which stands for an unwritten pixel.
            for (int color = 0; color < 10; color++)
                video_render_set_physical_color(canvas().render_config, color, ('0' + color) * 0x01010101u, depth);
            const std::vector<uint32_t> pixels = render(depth, {origin, origin, x, y, width, height});
            std::string &digits = results.emplace_back();
            for (int row = 0; row < y + height; row++) {
                // Goes one column past the area, so that a write beyond its right edge shows up.
                // The image is 8 wide, so x + width may be at most 7.
                for (int column = 0; column <= x + width; column++) {
                    const uint32_t pixel = pixels[8 * row + column];
                    // Shifted down to the depth, '3' must give 0x3333 at 16 bits; a pixel written
                    // in part fails here.
                    EXPECT_EQ(pixel, (pixel & 0xff) * 0x01010101u >> (32 - depth));
                    digits += pixel ? char(pixel) : '.';
                }
                digits += ' ';
            }
            EXPECT_EQ(digits, results.front()) << depth;
        }
        return results.front();
    }

    static uint32_t palette_color(int index)
    {
        const palette_entry &color = canvas().palette.entries[index];
        return color.red << 16 | color.green << 8 | color.blue;
    }

    // Returns the largest gap of the three channels: 0x102030 and 0x112a30 differ by 1, 10 and 0,
    // which gives 10. The casts to int allow negative differences.
    static int distance(uint32_t a, uint32_t b)
    {
        int largest = 0;
        for (int shift : {0, 8, 16})
            largest = std::max(largest, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
        return largest;
    }

    // Makes the palette files in a directory findable. The resources are registered before
    // Directory is set. A failed ASSERT_EQ leaves just this helper, and the calling test goes on.
    void search_in(const std::string &directory)
    {
        system_file_init(machine_name);
        ASSERT_EQ(system_file_resources_init(), 0);
        resources_set_string("Directory", directory);
    }

    test_folder folder;
};

TEST_F(video_render, plain_renderers_fill_just_their_area_at_every_depth)
{
    on_bench([&] {
        paint({"123", "456"});
        EXPECT_EQ(render_digits(1, 0, 3, 2), ".123. .456. ");
        resources_set_int("VICIIDoubleSize", 1);
        EXPECT_EQ(render_digits(0, 0, 5, 3), "11223. 11223. 44556. ");
        // Odd target coordinates start halfway through a doubled pixel: column 1 shows the second
        // half of the 1, and row 1 the second copy of the first line.
        EXPECT_EQ(render_digits(1, 1, 4, 2), "...... .1223. .4556. ");
        resources_set_int("VICIIDoubleScan", 0);
        // Without double scan the even rows are filled with colour 0 rather than skipped, hence
        // zeros and not dots; the picture's lines land on rows 1 and 3.
        EXPECT_EQ(render_digits(1, 0, 3, 4), ".000. .122. .000. .455. ");
        resources_set_int("VICIIDoubleScan", 1);
        resources_set_int("PALScanLineShade", 0);
        EXPECT_EQ(render_digits(0, 0, 2, 2), "00. 11. ");
    });
}

TEST_F(video_render, scale2x_smooths_a_diagonal_but_not_a_dot)
{
    on_bench([&] {
        resources_set_int("VICIIDoubleSize", 1);
        resources_set_int("VICIIScale2x", 1);
        paint({"10", "01"});
        // The 0 at the top right has a 1 to its left and a 1 below, so its lower left quarter
        // turns into 1 and the second row becomes 1110. The 0 at the bottom left gains its upper
        // right quarter likewise.
        EXPECT_EQ(render_digits(0, 0, 4, 4), "1100. 1110. 0111. 0011. ");
        paint({"10", "00"});
        EXPECT_EQ(render_digits(0, 0, 4, 4), "1100. 1100. 0000. 0000. ");
    });
}

TEST_F(video_render, computed_colours_follow_the_settings)
{
    on_bench([&] {
        EXPECT_EQ(palette_color(0), 0x000000u);
        EXPECT_EQ(palette_color(1), 0xffffffu);
        EXPECT_EQ(palette_color(12), 0x808080u); // 255 * (117 / 255) ^ 0.88
        resources_set_int("VICIINewLuminances", 0);
        // The same curve with a luminance of 128: 255 * (128 / 255) ^ 0.88 is about 139, or 0x8b.
        EXPECT_EQ(palette_color(12), 0x8b8b8bu);
        resources_set_int("ColorSaturation", -5);
        EXPECT_EQ(resources_get_int("ColorSaturation"), 0);
        EXPECT_EQ(palette_color(5), 0x8b8b8bu);
        resources_set_int("ColorBrightness", 0);
        EXPECT_EQ(palette_color(5), 0x000000u);
    });
}

TEST_F(video_render, pal_emulation_keeps_flat_colours_and_darkens_scan_lines)
{
    on_bench([&] {
        // Taken before the emulation is switched on, since palette_color reads whatever palette
        // the canvas has at that moment.
        std::vector<uint32_t> pure;
        for (int color = 0; color < 16; color++)
            pure.push_back(palette_color(color));
        resources_set_int("PALEmulation", 1);
        resources_set_int("PALOddLinePhase", 1000);
        resources_set_int("PALOddLineOffset", 1000);

        for (int color = 0; color < 16; color++) {
            std::ranges::fill(canvas().draw_buffer.storage, color);
            for (int top : {origin, origin + 1})
                for (uint32_t pixel : render(32, {origin, top, 0, 0, 8, 8}))
                    ASSERT_LE(distance(pixel, pure[color]), 3) << color;
        }

        resources_set_int("VICIIDoubleSize", 1);
        std::ranges::fill(canvas().draw_buffer.storage, 12);
        const std::vector<uint32_t> doubled = render(24, {origin, 0, 0, 0, 8, 8});
        // i / 8 is the row. Odd rows are darkened to about two thirds of the full grey, from 0x80
        // to 0x55.
        for (size_t i = 0; i < doubled.size(); i++)
            EXPECT_EQ(doubled[i], i / 8 % 2 ? 0x555555u : 0x808080u) << i;
    });
}

TEST_F(video_render, extreme_settings_and_areas_at_the_edge_stay_within_the_buffers)
{
    on_bench([&] {
        for (const char *name : {"ColorSaturation", "ColorTint", "PALOddLineOffset", "VICIIScale2x"})
            resources_set_int(name, 2000);
        for (size_t i = 0; uint8_t & pixel : canvas().draw_buffer.storage)
            pixel = uint8_t(i++ / 5 % 16);
        for (int variant = 0; variant < 4; variant++) {
            resources_set_int("VICIIDoubleSize", variant & 1);
            resources_set_int("PALEmulation", variant & 2);
            // The areas are larger than the 8 by 8 image, and one starts left of the buffer, so
            // both sides need clipping. The target begins at (1, 1), so pixel 0 must stay
            // unwritten.
            for (auto [x, y] : {std::pair{0, 0}, {502, 310}, {504, 312}, {-1, 0}})
                EXPECT_EQ(render(16, {x, y, 1, 1, 20, 20})[0], 0u);
        }
    });
}

TEST_F(video_render, shipped_palette_is_the_computed_one_and_works_on_odd_lines)
{
    on_bench([&] {
        search_in(built_program("C64"));
        const palette computed = canvas().palette;
        // Moves the computed colours away from the copy, so that a palette still computed would
        // not match it below.
        resources_set_int("ColorGamma", 1000);
        resources_set_int("PALOddLinePhase", 1000);
        resources_set_int("PALOddLineOffset", 1000);
        ASSERT_EQ(resources_set_int("VICIIExternalPalette", 1), 0);
        for (int i = 0; const palette_entry &color : computed.entries)
            EXPECT_EQ(palette_color(i++), uint32_t(color.red << 16 | color.green << 8 | color.blue));

        resources_set_int("PALEmulation", 1);
        std::ranges::fill(canvas().draw_buffer.storage, 2);
        // With the emulation on the palette has 256 entries; 2 * 17 is 0x22, the one with colour 2
        // in both halves of the index.
        for (uint32_t pixel : render(32, {origin, origin, 0, 0, 8, 8}))
            ASSERT_LE(distance(pixel, palette_color(2 * 17)), 3);

        // Both changes fail and must leave the emulation and its 256 entries as they were.
        EXPECT_EQ(resources_set_string("VICIIPaletteFile", "missing"), -1);
        EXPECT_EQ(resources_set_int("PALEmulation", 0), -1);
        EXPECT_EQ(resources_get_int("PALEmulation"), 1);
        EXPECT_EQ(canvas().palette.entries.size(), 256u);
    });
}

TEST_F(video_render, palette_file_must_hold_just_the_right_numbers)
{
    on_bench([&] {
        search_in(folder.path());
        palette colors = palette_create(2, std::array{"ink", "paper"});
        // Comments, blank lines, extra spaces, CR LF and hex digits in either case are accepted,
        // and the name may be given without its extension when loading.
        folder.write("two.opl", "# comment\n\n  1 2 3 4 \r\nfF 0 a0 F\n");
        ASSERT_EQ(palette_load("two", colors), 0);

        // No entry, one, three, a missing value, a dither of 0x10, a red of 0x100, a negative
        // number and trailing text.
        for (const char *text :
             {"", "0 0 0 0\n", "0 0 0 0\n0 0 0 0\n0 0 0 0\n", "0 0 0 0\n0 0 0\n", "0 0 0 0\n0 0 0 10\n",
              "0 0 0 0\n100 0 0 0\n", "0 0 0 0\n-1 0 0 0\n", "0 0 0 0\n0 0 0 0 x\n"}) {
            folder.write("bad.opl", text);
            EXPECT_EQ(palette_load("bad.opl", colors), -1) << text;
        }
        // Still the values of two.opl, so the refused files changed nothing in the target. The
        // name comes from palette_create, as the file holds just numbers.
        const auto &[name, red, green, blue, dither] = colors.entries[1];
        EXPECT_EQ(std::tuple(name, red, green, blue, dither), std::tuple("paper", 0xff, 0, 0xa0, 0xf));
        EXPECT_EQ(colors.entries[0].red, 1);
    });
}

} // namespace
