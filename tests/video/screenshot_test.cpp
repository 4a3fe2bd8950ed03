/*
 * Checks that saved screenshots read back pixel for pixel, that failed saves return -1 and leave
 * existing files alone, and that a recording driver gets its calls in order. The format test
 * builds its own screenshot_info and calls the drivers directly; the others go through save, which
 * hands canvas 0 to screenshot_save. The files land in the fixture's folder, from which
 * read_picture turns them back into pixels.
 */
#include "bench.h"
#include "pictures.h"

#include "core/resources.h"
#include "core/util.h"
#include "video/gfxoutput.h"

#include <filesystem>

using namespace std::string_literals;

namespace
{

class screenshots : public vicii_bench
{
protected:
    int save(const std::string &driver, const std::string &name)
    {
        return screenshot_save(driver, folder.path(name), video_canvas_by_number(0));
    }

    test_folder folder;
};

// Long runs, single pixels and the highest indices.
unsigned test_color(unsigned x, unsigned y, size_t colors)
{
    // The first 130 pixels of a row are equal, more than the 63 that one PCX run can count; after
    // them the index moves by 7 from pixel to pixel.
    return unsigned((x < 130 ? y : x * 7 + y) % colors);
}

TEST_F(screenshots, every_format_keeps_the_pixels_of_any_palette_and_width)
{
    on_bench([&] {
        // 257 is one colour more than a byte can index, so a format has to store full colours or
        // refuse.
        for (size_t count : {2, 16, 256, 257}) {
            palette colors = palette_create(count);
            // The channels wrap at 8 bits, yet no two entries match: entry 256 is 0, 1, 72 and
            // entry 0 is 0, 1, 200.
            for (unsigned i = 0; i < count; i++)
                colors.entries[i] = {"", uint8_t(i), uint8_t(i * 3 + 1), uint8_t(200 - i / 2), 0};

            // The width is odd, so rows need padding in the formats that align them.
            picture expected{203, 5, {}};
            for (unsigned i = 0; i < expected.width * expected.height; i++) {
                const palette_entry &color = colors.entries[test_color(i % expected.width, i / expected.width, count)];
                expected.pixels.push_back(color.red << 16 | color.green << 8 | color.blue);
            }

            screenshot_info info;
            info.palette = &colors;
            info.width = expected.width;
            info.height = expected.height;
            info.convert_line = [&](const screenshot_info &, std::span<uint8_t> line, unsigned y,
                                    screenshot_line_mode mode) {
                // The mode decides the bytes per pixel. A single byte takes the palette index;
                // otherwise 0x123456 is shifted out as 0x12, 0x34, 0x56 and, with four bytes, a
                // final 0.
                const size_t size = screenshot_pixel_size(mode);
                for (unsigned x = 0; x < info.width; x++)
                    for (size_t i = 0; i < size; i++)
                        line[x * size + i] =
                            uint8_t(size == 1 ? test_color(x, y, count)
                                              : expected.pixels[y * info.width + x] << 8 >> (24 - 8 * i));
            };

            for (const gfxoutput_driver *driver : gfxoutput_drivers()) {
                const std::string extension = driver->default_extension;
                SCOPED_TRACE(extension + " with " + std::to_string(count));
                const bool refuses = count > 256 && (extension == "iff" || extension == "pcx");
                ASSERT_EQ(driver->save(info, folder.path("picture")), refuses ? -1 : 0);
                EXPECT_TRUE(refuses || read_picture(folder, "picture." + extension) == expected);
            }
        }
    });
}

TEST_F(screenshots, pal_emulation_leaves_their_colours_alone)
{
    on_bench([&] {
        ASSERT_EQ(save("PNG screenshot", "plain"), 0);
        resources_set_int("PALEmulation", 1);
        ASSERT_EQ(save("BMP", "pal.bmp"), 0);
        EXPECT_TRUE(read_picture(folder, "pal.bmp") == read_picture(folder, "plain.png"));
    });
}

TEST_F(screenshots, failures_are_reported)
{
    on_bench([&] {
        EXPECT_EQ(save("png", "shot"), -1);
        EXPECT_EQ(screenshot_save("PNG", folder.path("shot"), video_canvas_by_number(1)), -1);
        for (const gfxoutput_driver *driver : gfxoutput_drivers()) {
            // /dev/full can be opened but fails writes for want of space, so the error comes up
            // after the file was opened.
            std::filesystem::create_symlink("/dev/full", folder.path("full.") + driver->default_extension);
            EXPECT_EQ(save(driver->name, "full"), -1) << driver->name;
            EXPECT_EQ(save(driver->name, "no/folder"), -1) << driver->name;

            // A device is written as it is named, and no file with the extension comes beside it.
            EXPECT_EQ(screenshot_save(driver->name, "/dev/full", video_canvas_by_number(0)), -1) << driver->name;
            EXPECT_FALSE(std::filesystem::remove(std::string("/dev/full.") + driver->default_extension))
                << driver->name;
        }
    });
}

// Every format writes the whole picture in place of an old one, or leaves it as it was.
TEST_F(screenshots, that_find_a_full_disk_leave_the_old_file_and_no_new_one)
{
    const byte_vector old = test_pattern(5000);
    std::vector<std::string> names;
    for (const gfxoutput_driver *driver : gfxoutput_drivers())
        names.push_back(util_split_path(folder.write("old."s + driver->default_extension, old)).name);
    std::ranges::sort(names);
    {
        // The limit holds until the end of the block, so the old files of 5000 bytes are written
        // before it and read back after it.
        const file_size_limit full_disk{100};
        for (const gfxoutput_driver *driver : gfxoutput_drivers()) {
            EXPECT_EQ(save(driver->name, "old"), -1) << driver->name;
            EXPECT_EQ(save(driver->name, "new"), -1) << driver->name;
        }
    }
    EXPECT_EQ(folder.names(), names);
    for (const std::string &name : names)
        EXPECT_EQ(folder.read(name), old) << name;
}

TEST_F(screenshots, recording_driver_gets_every_frame_and_is_reopened_after_an_interruption)
{
    on_bench([&] {
        // Static, because the driver's function pointers take lambdas without captures, which can
        // still reach static variables.
        static std::string calls;
        static constexpr auto note = [](char call) {
            calls += call;
            return 0;
        };
        static constexpr gfxoutput_driver film{
            .name = "FILM",
            .display_name = "Film",
            .default_extension = "film",
            .open = nullptr,
            .close = [](screenshot_info &) { return note(')'); },
            .write_line = nullptr,
            .save = [](screenshot_info &, const std::string &) { return note('('); },
            .record = [](screenshot_info &info) { return note(info.width == 384 ? '.' : '?'); },
        };
        gfxoutput_register_driver(film);

        ASSERT_EQ(save("FILM", "take"), 0);
        // A recording is under way, so a second one is refused before the driver's save runs;
        // otherwise calls would hold another opening bracket.
        EXPECT_EQ(save("FILM", "second"), -1);
        screenshot_record();
        EXPECT_TRUE(screenshot_prepare_reopen());
        screenshot_stop_recording();
        screenshot_record();
        screenshot_try_reopen();
        screenshot_record();
        screenshot_stop_recording();
        screenshot_try_reopen();
        // The save gives the opening bracket, the frame a dot, and the interruption the closing
        // one. The frame recorded while stopped adds nothing. Reopening starts the second group,
        // and after the last stop screenshot_try_reopen has nothing left to reopen.
        EXPECT_EQ(calls, "(.)(.)");
    });
}

} // namespace
