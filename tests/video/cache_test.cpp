// The line cache and the update area must never show: not in the picture, not in the window and not in collisions.
#include "bench.h"

#include "arch/os2/canvas.h"
#include "c64/timing.h"
#include "core/resources.h"
#include "core/shortcuts.h"
#include "support/files.h"

#include <random>

namespace
{

class raster_cache : public vicii_bench
{
protected:
    static video_canvas &canvas() { return vicii.raster.canvas; }
    static int line_after_picture() { return std::max(vicii.last_displayed_line + 1 - vicii.screen_height, 0); }

    static void store_at_random(std::mt19937 &random)
    {
        const auto value = uint8_t(random());
        const int index = int(random() % 60);
        if (index == reg_control_1)
            set(index, value | control_1_display_enable);
        else if (index < reg_first_unused)
            set(index, value);
        else if (index < 52)
            vicii_ram_store(uint16_t(random() % video_bank_size), value);
        else if (index < 55)
            vicii_ram_store_3fff(idle_address, value);
        else if (index < 58)
            set(reg_control_2, vicii_peek(reg_control_2) ^ control_2_40_columns);
        else
            c64_color_ram[random() % 1000] = value & color_mask;
    }

    // The whole picture drawn at once, into an image of its own.
    static std::vector<uint32_t> drawn_afresh()
    {
        const std::lock_guard lock{canvas().mutex};
        video_image image = canvas().window->image;
        std::vector<uint32_t> pixels(image.width * image.height, 0xff000000);
        image.pixels = reinterpret_cast<uint8_t *>(pixels.data());
        const video_viewport &viewport = canvas().viewport;
        const int scale = canvas().render_config.double_size ? 2 : 1; // in the window
        video_canvas_render(canvas(), image,
                            {
                                .source_x = canvas().geometry.extra_offscreen_left + viewport.first_x,
                                .source_y = viewport.first_line,
                                .target_x = scale * viewport.x_offset,
                                .target_y = scale * viewport.y_offset,
                                .width = scale * std::min(canvas().draw_buffer.canvas_width,
                                                          canvas().geometry.screen_width - viewport.first_x),
                                .height = scale * std::min(canvas().draw_buffer.canvas_height,
                                                           viewport.last_line - viewport.first_line + 1),
                            });
        return pixels;
    }

    struct frame_result {
        size_t picture;   // a hash, 0 for a frame that was not shown
        size_t in_window; // a hash, 0 for a frame that the window did not take
        unsigned irq_flags;
        unsigned collisions;

        bool operator==(const frame_result &) const = default;
    };

    // The picture and the collisions of each frame. Busy frames and nearly still ones take turns. A window takes four
    // pictures in five, and each must be whole. The shortcuts may be turned on and off every few frames.
    static std::vector<frame_result> play(unsigned seed, bool turning_shortcuts = false)
    {
        std::shared_ptr<const canvas_picture> in_window;
        std::ranges::copy(test_pattern(c64_ram.size(), seed), c64_ram.begin());
        c64_color_ram.fill(9);
        // The PAL filter reaches a little beyond the screen, into pixels that the last play may have left.
        std::ranges::fill(canvas().draw_buffer.storage, 0);
        raster_force_repaint(vicii.raster);
        power_on();
        std::mt19937 random{seed};
        std::vector<frame_result> results;
        for (int frame = 0; frame < 24; frame++) {
            if (turning_shortcuts && frame % 4 == 2)
                resources_set_int("Shortcuts", !shortcuts_enabled());
            const bool seen = !vicii.raster.skip_frame;
            const int stores = frame % 6 == 0 ? 1500 : frame % 3;
            for (int i = 0; i < stores; i++) {
                bench_run_until(maincpu_clock + random() % (16000 / stores));
                maincpu_clock += 2;
                store_at_random(random);
            }
            run_to(line_after_picture());
            std::string picture;
            for (int line = vicii.first_displayed_line; line <= vicii.last_displayed_line; line++) {
                const uint8_t *start = canvas().draw_buffer.buffer + line * canvas().draw_buffer.width;
                picture +=
                    text_of({start + canvas().geometry.extra_offscreen_left, size_t(canvas().geometry.screen_width)});
            }
            frame_result &result = results.emplace_back(frame_result{
                .picture = seen ? std::hash<std::string>{}(picture) : 0,
                .in_window = 0,
                .irq_flags = vicii_read(reg_irq_flags),
                .collisions = unsigned(vicii_read(reg_sprite_sprite) << 8 | vicii_read(reg_sprite_background)),
            });

            if (frame % 5 == 4)
                continue;
            video_os2_take_picture(in_window);
            EXPECT_TRUE(in_window->pixels == drawn_afresh()) << "stale pixels in the window, frame " << frame;
            const std::vector<uint32_t> &pixels = in_window->pixels;
            result.in_window = std::hash<std::string_view>{}(
                {reinterpret_cast<const char *>(pixels.data()), pixels.size() * sizeof pixels[0]});
        }
        resources_set_int("Shortcuts", 1);
        return results;
    }
};

// The shortcuts' long way, all of it or now and then, draws the cache's frames too, and the same window pictures.
TEST_F(raster_cache, random_stores_give_the_same_frames_with_and_without_it_or_the_shortcuts)
{
    on_bench([&] {
        ASSERT_EQ(machine_timing_resources_init(), 0);
        ASSERT_EQ(shortcuts_resources_init(), 0);
        unsigned seed = 1;
        for (int standard : {video_standard_pal, video_standard_ntsc, video_standard_ntsc_old}) {
            for (int borders : {vicii_normal_borders, vicii_full_borders, vicii_debug_borders}) {
                SCOPED_TRACE(testing::Message() << "standard " << standard << ", borders " << borders);
                ASSERT_EQ(machine_restore_video_standard(standard), 0);
                vicii_change_timing(borders);
                resources_set_int("PALEmulation", borders != vicii_normal_borders);
                resources_set_int("VICIIDoubleSize", borders == vicii_debug_borders);
                resources_set_int("VICIIVideoCache", 0);
                const std::vector<frame_result> drawn = play(seed);
                resources_set_int("VICIIVideoCache", 1);
                EXPECT_TRUE(play(seed) == drawn) << "with the cache";
                resources_set_int("Shortcuts", 0);
                EXPECT_TRUE(play(seed) == drawn) << "the long way";
                EXPECT_TRUE(play(seed++, true) == drawn) << "now and then the long way";
            }
        }
    });
}

TEST_F(raster_cache, random_stores_give_the_same_frames_with_and_without_the_shortcuts)
{
    on_bench([&] {
        ASSERT_EQ(shortcuts_resources_init(), 0);
        for (int cache : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "cache " << cache);
            resources_set_int("VICIIVideoCache", cache);
            resources_set_int("Shortcuts", 0);
            const std::vector<frame_result> long_way = play(200 + cache);
            resources_set_int("Shortcuts", 1);
            EXPECT_TRUE(play(200 + cache) == long_way);
        }
    });
}

// A frame that is not shown need not be drawn, but its collisions count, and so does all that the next frame starts
// from: the first one shown again must be the same to the pixel.
TEST_F(raster_cache, skipped_frames_leave_the_same_collisions_and_shown_frames)
{
    on_bench([&] {
        ASSERT_EQ(machine_timing_resources_init(), 0);
        unsigned seed = 100;
        for (int standard : {video_standard_pal, video_standard_ntsc}) {
            for (int cache : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "standard " << standard << ", cache " << cache);
                ASSERT_EQ(machine_restore_video_standard(standard), 0);
                vicii_change_timing(vicii_normal_borders);
                resources_set_int("VICIIVideoCache", cache);
                std::vector<frame_result> drawn = play(seed);
                resources_set_int("RefreshRate", 3);
                std::vector<frame_result> skipping = play(seed++);
                resources_set_int("RefreshRate", 1);

                ASSERT_EQ(skipping.size(), drawn.size());
                // The window shows the last frame that was.
                for (size_t frame = 0; frame < drawn.size(); frame++)
                    if (!skipping[frame].picture)
                        drawn[frame].picture = drawn[frame].in_window = skipping[frame].in_window = 0;
                EXPECT_EQ(std::ranges::count(skipping, size_t{0}, &frame_result::picture), 16);
                EXPECT_TRUE(skipping == drawn);
            }
        }
    });
}

// An unseen line still goes through its changes as a drawn one does. Here a wider scroll on line 60 leaves a flag for
// the sprites, which the rest of its line clears; left set, it would hide the graphics from the collision on line 100.
TEST_F(raster_cache, skipped_lines_leave_their_changes_as_drawn_ones_do)
{
    on_bench([&] {
        std::fill_n(&c64_ram[bench_screen], 1000, 0);
        std::fill_n(&c64_ram[bench_screen + 6 * raster_columns], raster_columns, 1);
        std::fill_n(&c64_ram[bench_graphics], 16, 0);
        c64_ram[bench_graphics + 8 + 1] = 0xff; // the only graphics are on line 100
        show_sprite(0, 100, 90);
        for (bool skipped : {false, true}) {
            run_to(0);
            vicii.raster.skip_frame = skipped;
            vicii_read(reg_sprite_background);
            store_at(60, 30, reg_control_2, 0x09);
            store_at(100, 50, reg_border_color, 1); // so that line 100 is drawn in segments
            run_to(200);
            EXPECT_EQ(vicii_read(reg_sprite_background), 1) << "skipped " << skipped;
            set(reg_control_2, 0x08);
            set(reg_border_color, 14);
        }
    });
}

TEST_F(raster_cache, repaint_asked_for_in_a_skipped_frame_is_done_in_the_next_one_shown)
{
    on_bench([&] {
        constexpr uint8_t no_color = 0xff;
        run_to(line_after_picture());
        vicii.raster.skip_frame = true;
        std::ranges::fill(canvas().draw_buffer.storage, no_color);
        raster_force_repaint(vicii.raster);
        run_to(line_after_picture());
        EXPECT_FALSE(vicii.raster.skip_frame);
        run_to(line_after_picture());

        const video_draw_buffer &buffer = canvas().draw_buffer;
        for (int line = vicii.first_displayed_line; line <= vicii.last_displayed_line; line++) {
            const uint8_t *start = buffer.buffer + line * buffer.width + canvas().geometry.extra_offscreen_left;
            EXPECT_EQ(std::count(start, start + canvas().geometry.screen_width, no_color), 0) << "line " << line;
        }
    });
}

TEST_F(raster_cache, only_changed_cells_are_drawn_and_shown)
{
    on_bench([&] {
        show_sprite(0, 100, 100);
        c64_ram[bench_graphics + 8] = 0xff;
        run_frame();
        run_frame();
        std::ranges::fill(canvas().draw_buffer.storage, 15);
        run_to(300);
        EXPECT_FALSE(vicii.raster.update_area);
        EXPECT_EQ(std::ranges::count(canvas().draw_buffer.storage, 15), std::ssize(canvas().draw_buffer.storage));

        c64_ram[bench_screen + 3] = 1;
        run_frame();
        ASSERT_TRUE(vicii.raster.update_area);
        const auto [first_x, first_y, last_x, last_y] = *vicii.raster.update_area;
        EXPECT_EQ(std::tuple(first_x, first_y, last_x, last_y), std::tuple(56, bench_top, 63, bench_top));
    });
}

// The long way keeps no cache and draws every line afresh. So a cell that changes and changes back meanwhile is drawn
// again when the shortcuts are back.
TEST_F(raster_cache, takes_up_again_after_the_long_way_with_what_it_changed)
{
    on_bench([&] {
        ASSERT_EQ(shortcuts_resources_init(), 0);
        c64_ram[bench_graphics + 8] = 0xff; // the top row of character 1
        c64_color_ram[0] = 1;
        const auto first_cell = [](int shortcuts, uint8_t code) {
            resources_set_int("Shortcuts", shortcuts);
            c64_ram[bench_screen] = code;
            run_frame();
            return pixels(bench_top, bench_left, 8);
        };
        EXPECT_EQ(first_cell(1, 0), "66666666");
        EXPECT_EQ(first_cell(0, 1), "11111111");
        EXPECT_EQ(first_cell(1, 0), "66666666");

        resources_set_int("Shortcuts", 0);
        run_frame();
        std::ranges::fill(canvas().draw_buffer.storage, 15);
        run_frame();
        const video_draw_buffer &buffer = canvas().draw_buffer;
        for (int line = vicii.first_displayed_line; line <= vicii.last_displayed_line; line++) {
            const uint8_t *start = buffer.buffer + line * buffer.width + canvas().geometry.extra_offscreen_left;
            EXPECT_EQ(std::count(start, start + canvas().geometry.screen_width, 15), 0) << "line " << line;
        }
        resources_set_int("Shortcuts", 1);
    });
}

} // namespace
