// What the VIC-II draws: its modes, its borders and the effect of stores in mid-line.
#include "bench.h"

#include "c64/roms.h"
#include "cartridge/memory.h"

namespace
{

using vicii_display = vicii_bench;

// With $1b as graphics and $5 in colour RAM, a multicolour text cell stays at one bit per pixel
// and gives 66655655. $d sets bit 3, so the pairs 00 01 10 11 give 6, 3, 4 and $d & 7 = 5. Of the
// pairs, only 10 and 11 are foreground and hide the sprite.
TEST_F(vicii_display, every_mode_decodes_a_cell_and_its_foreground)
{
    on_bench([&] {
        struct mode_case {
            uint8_t control_1, control_2, color;
            const char *cell;
            const char *before_sprite; // with a sprite of colour 1 behind the graphics
        };
        // The graphics byte is 00 01 10 11 and the code $82.
        constexpr mode_case cases[] = {
            {0x1b, 0x08, 0xd, "666dd6dd", "111dd1dd"}, {0x1b, 0x18, 0x5, "66655655", "11155155"},
            {0x1b, 0x18, 0xd, "66334455", "11114455"}, {0x3b, 0x08, 0xd, "22288288", "11188188"},
            {0x3b, 0x18, 0xd, "668822dd", "111122dd"}, {0x5b, 0x08, 0xd, "444dd4dd", "111dd1dd"},
            {0x5b, 0x18, 0x5, "00000000", "11100100"}, {0x5b, 0x18, 0xd, "00000000", "11110000"},
            {0x7b, 0x08, 0xd, "00000000", "11100100"}, {0x7b, 0x18, 0x5, "00000000", "11110000"},
        };
        c64_ram[bench_screen] = 0x82;
        // Each mode finds the same byte: bitmaps at 0, text at $82 * 8 = $410, and extended
        // colour, which keeps only the low six bits of the code, at 2 * 8 = $10.
        for (unsigned offset : {0x000, 0x010, 0x410})
            std::fill_n(&c64_ram[bench_graphics + offset], 8, 0x1b);
        set(reg_background_0 + 1, 3);
        set(reg_background_0 + 2, 4);
        show_sprite(0, 24, bench_top + 1);
        set(reg_sprite_priority, 1);

        for (const mode_case &mode : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << +mode.control_1 << " " << +mode.control_2);
            c64_color_ram[0] = mode.color;
            set(reg_control_1, mode.control_1);
            set(reg_control_2, mode.control_2);
            // A store in mid-line has that line drawn in two passes, which must give the same.
            for (int line : {bench_top + 1, bench_top + 3})
                store_at(line, 30, reg_border_color, vicii_peek(reg_border_color) ^ 1);
            run_to(1);
            // A sprite begins on the line after its Y position, so these two lines show the bare
            // cell.
            for (int line : {0, 1})
                EXPECT_EQ(pixels(bench_top + line, bench_left, 8), mode.cell);
            for (int line : {2, 3})
                EXPECT_EQ(pixels(bench_top + line, bench_left, 8), mode.before_sprite);
            // Reading this register clears it, so the sprite has to collide anew in each mode,
            // even where the graphics come out black.
            EXPECT_EQ(vicii_read(reg_sprite_background), 1);
        }
    });
}

TEST_F(vicii_display, rom_and_ultimax_cartridge_show_through_the_video_bank)
{
    on_bench([&] {
        c64_color_ram[0] = 1;
        c64_chargen_rom[0x800] = 0xf0;
        c64_ram[0x5800] = 0x0f;
        cartridge_memory.romh_banks[5 * cartridge_bank_size + 0x1800] = 0xaa;
        // With $16 in the memory register, characters are fetched from $1800, which is $1000 under
        // the mask $7000 and so in the ROM window. In bank 1 the address is $5800, which gives
        // $5000 and reads RAM.
        vicii_set_chargen_window(0x7000, 0x1000);
        const auto first_cell = [] {
            run_frame();
            return pixels(bench_top, bench_left, 8);
        };

        set(reg_memory, 0x16);
        EXPECT_EQ(first_cell(), "11116666");
        vicii_set_video_bank(1);
        EXPECT_EQ(first_cell(), "66661111");
        // $1e moves the characters to $3800 of the bank. The cartridge supplies the top 4K of the
        // bank from the upper half of ROMH, hence the offset $1800 above.
        cartridge_config.ultimax_phi1 = true;
        cartridge_config.romh_bank = 5;
        set(reg_memory, 0x1e);
        EXPECT_EQ(first_cell(), "16161616");
    });
}

TEST_F(vicii_display, stores_split_a_line_where_the_beam_is)
{
    on_bench([&] {
        std::fill_n(&c64_ram[0x3000], 8, 0xff);
        store_at(30, 20, reg_border_color, 2);
        store_at(100, 30, reg_background_0, 5);
        // A colour stored in cycle 30 shows from column 13, but a new character base only from
        // column 15, because the cells before it are already fetched.
        store_at(101, 30, reg_memory, 0x1c);
        store_at(102, 62, reg_border_color, 7);
        run_to(1);

        EXPECT_EQ(pixels(30, bench_left + 3 * 8 - 2, 4), "ee22");
        EXPECT_EQ(pixels(100, bench_left + 13 * 8 - 2, 4), "6655");
        EXPECT_EQ(pixels(101, bench_left + 15 * 8 - 2, 4), "5500");
        EXPECT_EQ(pixels(102, 383, 1) + pixels(103, 0, 1), "27");
    });
}

TEST_F(vicii_display, two_cells_keep_the_old_fetch_after_a_change_of_mode)
{
    on_bench([&] {
        std::fill_n(&c64_ram[bench_screen], 1000, 0x41);
        std::fill_n(&c64_ram[bench_graphics + 0x01 * 8], 8, 0x80);
        std::fill_n(&c64_ram[bench_graphics + 0x41 * 8], 8, 0x01);
        set(reg_background_0 + 1, 3);
        set(reg_control_1, 0x5b);
        store_at(100, 26, reg_control_1, 0x1b);
        run_to(1);
        // Cell 9 is still in extended colour. Cells 10 and 11 have background 6 but the old fetch,
        // character $41 & $3f = 1; cell 12 is the first from character $41.
        EXPECT_EQ(pixels(100, bench_left + 9 * 8, 32), "03333333"
                                                       "06666666"
                                                       "06666666"
                                                       "66666660");
    });
}

TEST_F(vicii_display, narrow_window_and_scrolling_move_the_edges)
{
    on_bench([&] {
        std::fill_n(&c64_ram[bench_graphics], 8, 0x80);
        set(reg_control_2, 0x0b);
        run_frame();
        EXPECT_EQ(pixels(100, bench_left - 1, 6), "e66606");

        set(reg_control_1, 0x13);
        set(reg_control_2, 0x00);
        run_frame();
        // The narrow window covers pixels 7 to 310: it loses 7 at the left and 9 at the right.
        EXPECT_EQ(pixels(100, bench_left + 6, 3) + pixels(100, bench_left + 310, 2), "e606e");
        EXPECT_EQ(pixels(54, 100, 1) + pixels(55, 100, 1) + pixels(246, 100, 1) + pixels(247, 100, 1), "e66e");
    });
}

TEST_F(vicii_display, open_lower_border_shows_the_idle_byte)
{
    on_bench([&] {
        c64_ram[idle_address] = 0xf0;
        store_at(249, 20, reg_control_1, 0x13);
        run_to(260, 25);
        vicii_ram_store_3fff(idle_address, 0x0f);
        run_to(40);

        EXPECT_EQ(pixels(255, bench_left - 1, 9), "e00006666");
        EXPECT_EQ(pixels(260, bench_left + 9 * 8, 16), "0000666666660000");
        EXPECT_EQ(pixels(20, bench_left, 8), "66660000");
    });
}

TEST_F(vicii_display, side_border_opens_only_in_its_one_cycle)
{
    on_bench([&] {
        // In cycle 55 the narrow edge is still ahead and closes the border; by 57 the wide edge
        // has closed it.
        for (int cycle : {55, 56, 57}) {
            store_at(100, cycle, reg_control_2, 0x00);
            store_at(101, 5, reg_control_2, 0x08);
            run_to(1);
            EXPECT_EQ(pixels(100, 383, 1) + pixels(101, 0, 1) + pixels(102, 0, 1), cycle == 56 ? "66e" : "eee")
                << cycle;
        }
    });
}

TEST_F(vicii_display, bad_line_forced_in_mid_line_fetches_three_blind_cells)
{
    on_bench([&] {
        std::fill_n(&c64_ram[bench_graphics + 0xff * 8], 8, 0xff);
        c64_ram[0] = 0xa9; // the CPU's next opcode
        EXPECT_EQ(store_at(100, 20, reg_control_1, 0x18 | 100 % 8), 34);
        run_to(101);
        // The blind cells read code $ff, and their colour is the low half of the opcode, 9.
        EXPECT_EQ(pixels(100, bench_left + 6 * 8 - 1, 26), "6" + std::string(24, '9') + "6");
    });
}

TEST_F(vicii_display, bad_line_that_starts_late_in_idle_state_shifts_the_screen)
{
    on_bench([&] {
        c64_ram[bench_screen + 40] = 1;
        std::fill_n(&c64_ram[bench_graphics + 8], 8, 0xff);
        // Only 30 matrix entries are counted in the first row, so the second starts at entry 30
        // and entry 40 lands in column 10.
        store_at(50, 24, reg_control_1, 0x18 | 50 % 8);
        run_to(1);
        // Ten columns were missed, so the second row of the matrix appears ten columns further right.
        EXPECT_EQ(pixels(60, bench_left + 10 * 8 - 1, 10), "6000000006");
    });
}

TEST_F(vicii_display, colours_can_be_set_to_black_after_a_reset)
{
    on_bench([&] {
        set(reg_control_2, 0x0b);
        maincpu_clock = 6;
        vicii_reset();
        set(reg_control_1, 0x1b);
        set(reg_border_color, 0);
        set(reg_background_0, 0);
        std::fill_n(&c64_ram[bench_graphics], 8, 0x80);
        c64_color_ram.fill(1);
        run_to(0);
        // The 1 sits three pixels into the window: the scroll set before the reset still applies.
        EXPECT_EQ(pixels(100, bench_left - 1, 6), "000010");
    });
}

TEST_F(vicii_display, flood_of_stores_in_one_line_ends_on_the_last_value)
{
    on_bench([&] {
        run_to(100, 30);
        for (int i = 0; i < 3000; i++) {
            set(reg_background_0, uint8_t(i));
            set(reg_sprite_x_msb, uint8_t(i));
        }
        run_to(1);
        // The last value is 2999 & $ff = $b7, whose low half is the colour 7.
        EXPECT_EQ(pixels(101, 100, 1), "7");
    });
}

} // namespace
