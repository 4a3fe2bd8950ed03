#include "bench.h"

#include "c64/timing.h"
#include "core/resources.h"

namespace
{

class vicii_sprites : public vicii_bench
{
protected:
    // The lines of the frame on which a pixel has a colour.
    static int count_lines(int x, const std::string &color)
    {
        int count = 0;
        for (int line = 16; line < 288; line++)
            count += pixels(line, x, 1) == color;
        return count;
    }

    // Selects 38 columns after that width's right edge has passed and before the edge for 40
    // columns, so the border does not close. The right side of this line and the left side of the
    // next stay open; the second store brings back 40 columns.
    static void open_side_border(int line)
    {
        store_at(line, 56, reg_control_2, 0x00);
        store_at(line + 1, 12, reg_control_2, 0x08);
    }
};

TEST_F(vicii_sprites, are_expanded_and_coloured)
{
    on_bench([&] {
        // 0x1b is 00011011, so the first eight pixels read 66611611. Taken as the pairs 00, 01,
        // 10, 11 it gives 66771188 in multicolour. The final 1 bit marks the last pixel.
        show_sprite(0, 92, 100, 0x1b0001);
        set(reg_multicolor_0, 7);
        set(reg_multicolor_1, 8);
        const auto start_and_end = [](int width) {
            run_frame();
            return pixels(101, 100, width / 3) + " " + pixels(101, 100 + width - 5, 6);
        };

        EXPECT_EQ(start_and_end(24), "66611611 666616");
        EXPECT_EQ(count_lines(103, "1"), 21);
        set(reg_sprite_multicolor, 1);
        EXPECT_EQ(start_and_end(24), "66771188 666776");
        set(reg_sprite_x_expand, 1);
        set(reg_sprite_y_expand, 1);
        EXPECT_EQ(start_and_end(48), "6666777711118888 677776");
        EXPECT_EQ(count_lines(108, "1"), 42);
    });
}

TEST_F(vicii_sprites, one_behind_the_graphics_still_hides_those_behind_it)
{
    on_bench([&] {
        std::fill_n(&c64_ram[bench_graphics], 8, 0xcc);
        show_sprite(0, 24, 100, 0xf00000);
        show_sprite(1, 24, 100, 0xff0000);
        set(reg_sprite_priority, 1);
        run_frame();
        // 0xcc sets graphics on pixels 0, 1, 4 and 5. On the first two, sprite 0 wins over sprite
        // 1 but lies behind the graphics, so colour 0 shows; on 4 and 5 sprite 0 is transparent
        // and sprite 1 stands in front.
        EXPECT_EQ(pixels(110, bench_left, 8), "00112222");
        EXPECT_EQ(vicii_read(reg_sprite_sprite), 3);
        EXPECT_EQ(vicii_read(reg_sprite_background), 3);
        EXPECT_EQ(vicii_read(reg_sprite_sprite), 0);
    });
}

TEST_F(vicii_sprites, collide_on_cached_lines_under_the_border_and_beyond_the_picture)
{
    on_bench([&] {
        for (auto [x, y] : {std::pair{100, 100}, {100, 20}, {450, 100}}) {
            show_sprite(2, x, y);
            // Sprites are 24 pixels wide, so 23 to the right leaves one shared column.
            show_sprite(5, x + 23, y);
            // The later frames redraw unchanged lines, and the collision must come back each time
            // although the register was emptied.
            for (int frame = 0; frame < 3; frame++) {
                run_to(60 + y);
                EXPECT_TRUE(vicii_peek(reg_irq_flags) & irq_sprite_sprite);
                EXPECT_EQ(vicii_read(reg_sprite_sprite), 0x24) << x << " " << y;
                // Reading the collision register is expected to drop the interrupt flag too.
                EXPECT_FALSE(vicii_peek(reg_irq_flags) & irq_sprite_sprite);
            }
            run_to(1);
        }
        // A low Y matches a second time below the picture.
        show_sprite(2, 100, 35);
        show_sprite(5, 100, 35);
        run_to(290);
        vicii_read(reg_sprite_sprite);
        run_to(300);
        EXPECT_EQ(vicii_peek(reg_sprite_sprite), 0x24);
        resources_set_int("VICIICheckSsColl", 0);
        EXPECT_EQ(vicii_read(reg_sprite_sprite), 0);
        EXPECT_EQ(vicii_peek(reg_sprite_sprite), 0);
    });
}

TEST_F(vicii_sprites, one_moved_behind_the_beam_is_missing_from_that_line)
{
    on_bench([&] {
        show_sprite(0, 250, 90);
        store_at(100, 30, reg_sprite_x, 50);
        store_at(102, 15, reg_sprite_x, 200);
        run_to(1);
        EXPECT_EQ(pixels(99, 0, 384).find('1'), 258u);
        EXPECT_EQ(pixels(100, 0, 384).find('1'), std::string::npos);
        EXPECT_EQ(pixels(101, 0, 384).find('1'), 58u);
        EXPECT_EQ(pixels(102, 0, 384).find('1'), 208u);
    });
}

TEST_F(vicii_sprites, colour_and_width_change_in_the_middle)
{
    on_bench([&] {
        show_sprite(0, 120, 90, 0xaaaaaa);
        store_at(100, 30, reg_sprite_color, 2);
        store_at(101, 30, reg_sprite_x_expand, 1);
        run_to(1);
        EXPECT_EQ(pixels(100, 128, 16), "1616161616262626");
        // The colour changes at column 138 but the width four pixels later: 14 bits are drawn
        // single up to column 141 and the remaining 10 double, which takes 20 pixels.
        EXPECT_EQ(pixels(101, 138, 28), "2626226622662266226622666666");
    });
}

TEST_F(vicii_sprites, switch_to_multicolour_pairs_the_bits_by_the_parity_of_the_start)
{
    on_bench([&] {
        set(reg_multicolor_0, 3);
        // The bits run 1010. From an even X the pairs are 10, the sprite's own colour 1; from an
        // odd X they are 01, multicolour 3.
        for (auto [x, tail] : {std::pair{100, "1111"}, {101, "3333"}}) {
            set(reg_sprite_multicolor, 0);
            show_sprite(0, x, 95, 0xaaaaaa);
            store_at(100, 27, reg_sprite_multicolor, 1);
            run_to(1);
            EXPECT_EQ(pixels(100, bench_sprite_x0 + x, 4), "1616") << x;
            EXPECT_EQ(pixels(100, bench_sprite_x0 + x + 16, 4), tail) << x;
        }
    });
}

TEST_F(vicii_sprites, crunch_makes_one_miss_its_end)
{
    on_bench([&] {
        show_sprite(0, 100, 100);
        set(reg_sprite_y_expand, 1);
        // The pointer goes from 0 to 1 instead of 3, and so reaches 63 only in its third round.
        store_at(101, 15, reg_sprite_y_expand, 0);
        run_to(1);
        // After the first line the pointer stands at 1 and grows by 3 a line within 6 bits. 1 + 42
        // * 3 is 127, which is 63 modulo 64, so 42 lines follow the first.
        EXPECT_EQ(count_lines(110, "1"), 43);
    });
}

TEST_F(vicii_sprites, one_switched_on_in_the_second_check_cycle_still_starts)
{
    on_bench([&] {
        show_sprite(0, 100, 100);
        // Counted from 0: a store in 55 is still seen, while one in 56 comes too late and leaves
        // the sprite out altogether.
        for (int cycle : {55, 56}) {
            set(reg_sprite_enable, 0);
            store_at(100, cycle, reg_sprite_enable, 1);
            run_to(1);
            EXPECT_EQ(count_lines(110, "1"), cycle == 55 ? 21 : 0);
        }
    });
}

TEST_F(vicii_sprites, wrap_into_the_open_left_border)
{
    on_bench([&] {
        show_sprite(7, 490, 90);
        open_side_border(100);
        run_to(1);
        EXPECT_EQ(pixels(101, 0, 20), std::string(18, '8') + "66");
    });
}

TEST_F(vicii_sprites, one_right_of_the_line_end_starts_with_the_idle_byte)
{
    on_bench([&] {
        c64_ram[idle_address] = 0x5a;
        show_sprite(7, 356, 100, 0);
        open_side_border(100);
        run_to(1);
        // 0x5a is 01011010, the 68688686 in the middle. The sprite's own data is 0, so the 8s
        // around it show that none of that data is on this line yet.
        EXPECT_EQ(pixels(100, 364, 20), "88888888686886868888");
    });
}

TEST_F(vicii_sprites, fetch_cuts_one_short_and_repeats_its_last_pixel)
{
    on_bench([&] {
        show_sprite(1, 362, 90, 0xaaaaaa);
        open_side_border(100);
        run_to(1);
        // Nine pixels of the pattern come out before the fetch; the ninth is a 2, which then
        // repeats.
        EXPECT_EQ(pixels(100, 370, 14), "26262626222222");
    });
}

TEST_F(vicii_sprites, fetch_sees_stores_to_pointer_and_data_up_to_the_cycle_it_takes_the_bus)
{
    on_bench([&] {
        // The first cycle in which the CPU loses the bus for the sprite, counted from 1 at the first cycle with the new
        // line in $D012: a store in it still lands before the fetch, one in the next does not.
        const struct {
            int standard;
            int sprite;
            int last_seen;
        } cases[] = {
            {video_standard_pal, 0, 55}, {video_standard_ntsc, 0, 57}, {video_standard_ntsc_old, 0, 56},
            {video_standard_pal, 7, 6},  {video_standard_ntsc, 7, 6},  {video_standard_ntsc_old, 7, 6},
        };
        constexpr unsigned blank_block = bench_sprite_data + 64 * 8;
        for (const auto &c : cases) {
            for (bool to_pointer : {true, false}) {
                for (int cycle : {c.last_seen, c.last_seen + 1}) {
                    ASSERT_EQ(machine_restore_video_standard(c.standard), 0);
                    power_on();
                    std::fill_n(&c64_ram[blank_block], 64, 0);
                    show_sprite(c.sprite, 100, 100);
                    // Line 110 fetches bytes 30 to 32 for line 111, those of sprite 7 early in line 111.
                    const int line = c.sprite < 3 ? 110 : 111;
                    run_to(line, c.sprite < 3 ? 50 : 2);
                    // Sets the clock straight to the end of the store's cycle without running the
                    // chip, so the store has to find out by itself whether the fetch came first.
                    maincpu_clock = vicii_line_start(maincpu_clock) + cycle;
                    if (to_pointer)
                        vicii_ram_store(uint16_t(bench_screen + sprite_pointers_offset + c.sprite), blank_block / 64);
                    else
                        vicii_ram_store(uint16_t(bench_sprite_data + 64 * c.sprite + 30), 0);
                    run_to(113);
                    const std::string color(1, char('1' + c.sprite));
                    const std::string shown = cycle == c.last_seen ? "66666666" : std::string(8, color[0]);
                    EXPECT_EQ(pixels(111, 108, 8), shown) << c.standard << " sprite " << c.sprite << " cycle " << cycle
                                                          << (to_pointer ? " pointer" : " data");
                    EXPECT_EQ(pixels(112, 108, 8), to_pointer ? "66666666" : std::string(8, color[0]));
                }
            }
        }
        ASSERT_EQ(machine_restore_video_standard(video_standard_pal), 0);
    });
}

TEST_F(vicii_sprites, one_starting_before_its_fetch_shows_the_idle_byte_of_its_pointer_cycle)
{
    on_bench([&] {
        // The chip reads $3FFF in the first half of the cycle in which it reads the sprite's pointer, before the CPU's
        // store of that cycle; the NTSC chips read the pointer of sprite 1 as many cycles later as their lines are
        // longer. On PAL the fetch point cuts the sprite after its fifteenth pixel.
        const struct {
            int standard;
            int store_cycle; // counted from 0
            const char *pixels;
        } cases[] = {
            {video_standard_pal, 58, "22222222662222666666"},
            {video_standard_pal, 59, "22222222626226222222"},
            {video_standard_ntsc, 60, "22222222662222662222"},
            {video_standard_ntsc, 61, "22222222626226262222"},
            {video_standard_ntsc_old, 59, "22222222662222662222"},
            {video_standard_ntsc_old, 60, "22222222626226262222"},
        };
        for (const auto &c : cases) {
            ASSERT_EQ(machine_restore_video_standard(c.standard), 0);
            power_on();
            show_sprite(1, 356, 101, 0);
            // In line 100 the sprite has no DMA yet, so nothing stops the CPU.
            run_to(100, 57);
            maincpu_clock++;
            vicii_ram_store_3fff(idle_address, 0x5a);
            run_to(100, c.store_cycle);
            maincpu_clock++;
            vicii_ram_store_3fff(idle_address, 0x3c);
            open_side_border(101);
            run_to(1);
            // After eight 2s, 0x3c gives 66222266 and 0x5a gives 62622626. On PAL the fifteenth
            // pixel repeats, so the first ends in 6s and the second in 2s.
            EXPECT_EQ(pixels(101, 364, 20), c.pixels) << c.standard << " " << c.store_cycle;
        }
        ASSERT_EQ(machine_restore_video_standard(video_standard_pal), 0);
    });
}

TEST_F(vicii_sprites, ntsc_one_shows_its_old_data_until_the_later_fetch)
{
    on_bench([&] {
        // PAL fetches sprite 0 two cycles earlier, and from there on would show the new line's data, here none.
        ASSERT_EQ(machine_restore_video_standard(video_standard_ntsc), 0);
        power_on();
        show_sprite(0, 368, 100, 0);
        open_side_border(100);
        run_to(1);
        // The new line's data is 0 and would show as background, so the 1s are bits held from
        // before the fetch.
        EXPECT_EQ(pixels(100, 376, 8), "11111111");
        ASSERT_EQ(machine_restore_video_standard(video_standard_pal), 0);
    });
}

} // namespace
