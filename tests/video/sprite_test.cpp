#include "bench.h"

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

    static void open_side_border(int line)
    {
        store_at(line, 56, reg_control_2, 0x00);
        store_at(line + 1, 12, reg_control_2, 0x08);
    }
};

TEST_F(vicii_sprites, are_expanded_and_coloured)
{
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
}

TEST_F(vicii_sprites, one_behind_the_graphics_still_hides_those_behind_it)
{
    std::fill_n(&c64_ram[bench_graphics], 8, 0xcc);
    show_sprite(0, 24, 100, 0xf00000);
    show_sprite(1, 24, 100, 0xff0000);
    set(reg_sprite_priority, 1);
    run_frame();
    EXPECT_EQ(pixels(110, bench_left, 8), "00112222");
    EXPECT_EQ(vicii_read(reg_sprite_sprite), 3);
    EXPECT_EQ(vicii_read(reg_sprite_background), 3);
    EXPECT_EQ(vicii_read(reg_sprite_sprite), 0);
}

TEST_F(vicii_sprites, collide_on_cached_lines_under_the_border_and_beyond_the_picture)
{
    for (auto [x, y] : {std::pair{100, 100}, {100, 20}, {450, 100}}) {
        show_sprite(2, x, y);
        show_sprite(5, x + 23, y);
        for (int frame = 0; frame < 3; frame++) {
            run_to(60 + y);
            EXPECT_TRUE(vicii_peek(reg_irq_flags) & irq_sprite_sprite);
            EXPECT_EQ(vicii_read(reg_sprite_sprite), 0x24) << x << " " << y;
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
}

TEST_F(vicii_sprites, one_moved_behind_the_beam_is_missing_from_that_line)
{
    show_sprite(0, 250, 90);
    store_at(100, 30, reg_sprite_x, 50);
    store_at(102, 15, reg_sprite_x, 200);
    run_to(1);
    EXPECT_EQ(pixels(99, 0, 384).find('1'), 258u);
    EXPECT_EQ(pixels(100, 0, 384).find('1'), std::string::npos);
    EXPECT_EQ(pixels(101, 0, 384).find('1'), 58u);
    EXPECT_EQ(pixels(102, 0, 384).find('1'), 208u);
}

TEST_F(vicii_sprites, colour_and_width_change_in_the_middle)
{
    show_sprite(0, 120, 90, 0xaaaaaa);
    store_at(100, 30, reg_sprite_color, 2);
    store_at(101, 30, reg_sprite_x_expand, 1);
    run_to(1);
    EXPECT_EQ(pixels(100, 128, 16), "1616161616262626");
    EXPECT_EQ(pixels(101, 138, 28), "2626226622662266226622666666");
}

TEST_F(vicii_sprites, switch_to_multicolour_pairs_the_bits_by_the_parity_of_the_start)
{
    set(reg_multicolor_0, 3);
    for (auto [x, tail] : {std::pair{100, "1111"}, {101, "3333"}}) {
        set(reg_sprite_multicolor, 0);
        show_sprite(0, x, 95, 0xaaaaaa);
        store_at(100, 27, reg_sprite_multicolor, 1);
        run_to(1);
        EXPECT_EQ(pixels(100, bench_sprite_x0 + x, 4), "1616") << x;
        EXPECT_EQ(pixels(100, bench_sprite_x0 + x + 16, 4), tail) << x;
    }
}

TEST_F(vicii_sprites, crunch_makes_one_miss_its_end)
{
    show_sprite(0, 100, 100);
    set(reg_sprite_y_expand, 1);
    // The pointer goes from 0 to 1 instead of 3, and so reaches 63 only in its third round.
    store_at(101, 15, reg_sprite_y_expand, 0);
    run_to(1);
    EXPECT_EQ(count_lines(110, "1"), 43);
}

TEST_F(vicii_sprites, one_switched_on_in_the_second_check_cycle_still_starts)
{
    show_sprite(0, 100, 100);
    for (int cycle : {55, 56}) {
        set(reg_sprite_enable, 0);
        store_at(100, cycle, reg_sprite_enable, 1);
        run_to(1);
        EXPECT_EQ(count_lines(110, "1"), cycle == 55 ? 21 : 0);
    }
}

TEST_F(vicii_sprites, wrap_into_the_open_left_border)
{
    show_sprite(7, 490, 90);
    open_side_border(100);
    run_to(1);
    EXPECT_EQ(pixels(101, 0, 20), std::string(18, '8') + "66");
}

TEST_F(vicii_sprites, one_right_of_the_line_end_starts_with_the_idle_byte)
{
    c64_ram[idle_address] = 0x5a;
    show_sprite(7, 356, 100, 0);
    open_side_border(100);
    run_to(1);
    EXPECT_EQ(pixels(100, 364, 20), "88888888686886868888");
}

TEST_F(vicii_sprites, fetch_cuts_one_short_and_repeats_its_last_pixel)
{
    show_sprite(1, 362, 90, 0xaaaaaa);
    open_side_border(100);
    run_to(1);
    EXPECT_EQ(pixels(100, 370, 14), "26262626222222");
}

} // namespace
