// The VIC-II's interrupts, its DMA and the state it keeps in snapshots.
#include "bench.h"

#include "c64/maincpu.h"
#include "c64/timing.h"
#include "core/snapshot.h"
#include "support/files.h"

namespace
{

using vicii_timing_test = vicii_bench;

bool irq_line_low()
{
    return maincpu_interrupt_status.irq_count > 0;
}

// Runs on to the next DMA. Gives the first cycle that it takes from the CPU and the one in which the CPU has the bus
// again, both counted from 1 at the first cycle with the new line in $D012.
std::pair<int, int> next_dma_cycles()
{
    // Steps one cycle at a time until a step reports stolen cycles, so there must be a DMA ahead
    // or the loop does not end. before is then the last clock the CPU had; 1 more reaches the lost
    // cycle and another 1 counts from 1, which turns cycle 53 into 55.
    cpu_clock before = 0;
    do {
        before = maincpu_clock;
    } while (bench_run_until(maincpu_clock + 1) == 0);
    return {vicii_cycle_at(before + 1) + 1, vicii_cycle_at(maincpu_clock) + 1};
}

TEST_F(vicii_timing_test, raster_interrupt_comes_in_cycle_0_but_in_cycle_1_of_line_0)
{
    on_bench([&] {
        set(reg_irq_mask, irq_raster);
        for (auto [line, cycle] : {std::pair{100, 0}, {0, 1}, {300, 0}}) {
            set(reg_control_1, uint8_t(0x0b | (line >> 8) << 7));
            set(reg_raster, uint8_t(line));
            set(reg_irq_flags, irq_raster);
            run_to(vicii_previous_line(line), 62 + cycle);
            EXPECT_FALSE(irq_line_low()) << line;
            run_to(line, cycle);
            EXPECT_TRUE(irq_line_low()) << line;
            // Bit 7 reports an enabled interrupt, bit 0 the raster, and the unused bits 4 to 6
            // read as 1.
            EXPECT_EQ(vicii_read(reg_irq_flags), 0xf1);
        }
    });
}

TEST_F(vicii_timing_test, raster_counter_wraps_one_cycle_late)
{
    on_bench([&] {
        run_to(0, 0);
        EXPECT_EQ(vicii_read(reg_raster) | (vicii_read(reg_control_1) & 0x80) << 1, 311);
        run_to(0, 1);
        EXPECT_EQ(vicii_read(reg_raster) | (vicii_read(reg_control_1) & 0x80) << 1, 0);
    });
}

TEST_F(vicii_timing_test, comparing_with_the_current_line_interrupts_at_once_and_inc_acknowledges)
{
    on_bench([&] {
        set(reg_irq_flags, irq_raster);
        set(reg_irq_mask, irq_raster);
        store_at(100, 30, reg_raster, 100);
        EXPECT_TRUE(irq_line_low());

        const uint8_t flags = vicii_read(reg_irq_flags);
        // Makes the register write act like that of INC, which first writes back the old value.
        // 0xf1 clears bit 0 that way; the final 0xf2 alone would not, since its own bit 0 is
        // clear.
        maincpu_rmw_flag = true;
        set(reg_irq_flags, flags + 1);
        EXPECT_FALSE(irq_line_low());
    });
}

TEST_F(vicii_timing_test, acknowledge_races_with_an_interrupt_that_falls_due_in_its_instruction)
{
    on_bench([&] {
        struct race_case {
            bool modifies;
            uint8_t value;
            int end_cycle;
            bool flag_stays;
        };
        // The flag rises in cycle 0. A write in that cycle or later clears it, and so does the first write of an
        // instruction that modifies, but only in that very cycle: it read the register before the flag rose.
        constexpr race_case cases[] = {{false, 1, 0, true}, {false, 1, 1, false}, {false, 1, 2, false},
                                       {false, 0, 1, true}, {true, 0, 1, true},   {true, 0, 2, false}};
        set(reg_irq_mask, irq_raster);
        set(reg_raster, 20);
        for (const race_case &row : cases) {
            run_to(19, 62);
            set(reg_irq_flags, irq_raster);
            vicii_read(reg_irq_flags);
            maincpu_clock += 1 + row.end_cycle;
            maincpu_rmw_flag = row.modifies;
            set(reg_irq_flags, row.value);
            maincpu_rmw_flag = false;
            run_to(21);
            EXPECT_EQ(irq_line_low(), row.flag_stays) << row.modifies << " " << +row.value << " " << row.end_cycle;
        }
    });
}

TEST_F(vicii_timing_test, modifying_the_compare_line_first_writes_back_the_current_one)
{
    on_bench([&] {
        set(reg_irq_mask, irq_raster);
        for (bool modifies : {false, true}) {
            set(reg_raster, 200);
            run_to(100, 30);
            set(reg_irq_flags, irq_raster);
            // The modifying instruction read the current line, 100, and writes it back before 101.
            // That brief match raises the interrupt; a plain store of 101 does not.
            maincpu_rmw_flag = modifies;
            set(reg_raster, 101);
            maincpu_rmw_flag = false;
            EXPECT_EQ(irq_line_low(), modifies);
        }
    });
}

TEST_F(vicii_timing_test, fetch_sees_a_store_of_its_own_cycle_but_no_later_one)
{
    on_bench([&] {
        for (auto [write_cycle, fetched] : {std::pair{10, 7}, {11, 7}, {12, 0}}) {
            c64_ram[bench_screen] = 0;
            run_to(bench_top, 9);
            // Moves the clock to one past the cycle of the write without letting the chip run.
            // Stores in cycles 10 and 11 reach the matrix fetch, one in cycle 12 does not.
            maincpu_clock += write_cycle + 1 - 9;
            vicii_ram_store(bench_screen, 7);
            run_to(bench_top + 1);
            EXPECT_EQ(vicii.matrix_buffer[0], fetched) << write_cycle;
        }
    });
}

TEST_F(vicii_timing_test, scrolling_away_from_each_bad_line_holds_back_the_first_row)
{
    on_bench([&] {
        c64_ram[bench_screen] = 1;
        c64_ram[bench_graphics + 8] = 0xf0;
        c64_color_ram[0] = 1;
        // A line is bad when its low three bits equal the scroll value. Each store picks the value
        // of the line after next, so the next line misses it. The last store, on bench_top + 8,
        // has no successor and makes bench_top + 10 bad.
        for (int line = bench_top - 1; line < bench_top + 9; line++)
            store_at(line, 30, reg_control_1, uint8_t(0x18 | ((line + 2) & 7)));
        run_to(1);
        for (int line = bench_top; line < bench_top + 10; line++)
            EXPECT_EQ(pixels(line, bench_left, 8), "66666666") << line;
        EXPECT_EQ(pixels(bench_top + 10, bench_left, 8), "11116666");
    });
}

TEST_F(vicii_timing_test, line_beyond_the_frame_never_interrupts_even_after_the_clock_is_pulled_back)
{
    on_bench([&] {
        set(reg_raster, 0xff);
        set(reg_control_1, 0x9b);
        set(reg_irq_flags, irq_raster);
        run_frame();
        // 19656 is one PAL frame, 312 lines of 63 cycles. The callbacks pull stored clocks back by
        // it, but clock_never has to stay as it is, or the interrupt would come due.
        for (const clock_guard_callback &callback : maincpu_clock_guard.callbacks)
            callback.function(19656, callback.data);
        EXPECT_EQ(vicii.raster_irq_clock, clock_never);
        EXPECT_EQ(vicii_peek(reg_irq_flags), 0x70);
    });
}

TEST_F(vicii_timing_test, light_pen_latches_once_a_frame)
{
    on_bench([&] {
        run_to(100, 30);
        vicii_latch_light_pen(maincpu_clock);
        run_to(120, 5);
        vicii_latch_light_pen(maincpu_clock);
        EXPECT_EQ(vicii_read(reg_light_pen_x), 70);
        EXPECT_EQ(vicii_read(reg_light_pen_y), 100);
        EXPECT_TRUE(vicii_read(reg_irq_flags) & irq_light_pen);

        run_frame();
        vicii_latch_light_pen(maincpu_clock);
        // The register holds half the position: 70 is pixel 140 in cycle 30. Cycle 5 lies 25 * 8 =
        // 200 pixels earlier, at -60, which wraps to 444 in a line of 504 and halves to 222.
        EXPECT_EQ(vicii_read(reg_light_pen_x), 222);
        EXPECT_EQ(vicii_read(reg_light_pen_y), 120);
    });
}

TEST_F(vicii_timing_test, display_enable_counts_only_in_the_first_dma_line)
{
    on_bench([&] {
        struct enable_case {
            uint8_t before, after;
            int line, cycle;
            bool bad_lines;
        };
        constexpr enable_case cases[] = {{0x0b, 0x1b, 48, 40, true},
                                         {0x0b, 0x1b, 49, 0, true},
                                         {0x0b, 0x1b, 49, 1, false},
                                         {0x1b, 0x0b, 48, 0, false},
                                         {0x1b, 0x0b, 48, 1, true}};
        for (const enable_case &row : cases) {
            set(reg_control_1, row.before);
            store_at(row.line, row.cycle, reg_control_1, row.after);
            // run_to returns the cycles taken from the CPU: 25 bad lines of 43, or none.
            EXPECT_EQ(run_to(1), row.bad_lines ? 25 * 43 : 0) << row.line << "." << row.cycle;
        }
    });
}

TEST_F(vicii_timing_test, neighbouring_sprites_share_one_request_for_the_bus)
{
    on_bench([&] {
        set(reg_control_1, 0x0b);
        for (int number = 0; number < 8; number++)
            show_sprite(number, 100, 100);
        // A request costs 3 cycles of lead and 2 per sprite, so one sprite takes 5. Sprites 0 and
        // 2 keep the bus over the gap: 3 + 3 * 2 = 9. Sprites 0, 3 and 6 lie far enough apart for
        // three requests of 5, and eight in a row need 3 + 16 = 19.
        for (auto [mask, cycles] : {std::pair{0x01, 5}, {0x05, 9}, {0x81, 10}, {0x49, 15}, {0xff, 19}}) {
            set(reg_sprite_enable, uint8_t(mask));
            EXPECT_EQ(run_frame(), 21 * cycles) << mask;
        }
        set(reg_sprite_y_expand, 0xff);
        EXPECT_EQ(run_frame(), 42 * 19);
    });
}

TEST_F(vicii_timing_test, a_sprite_takes_the_bus_at_the_cycles_of_its_chip)
{
    on_bench([&] {
        // The NTSC chips have their extra cycles before the fetch of sprite 0, so from sprite 3 on the fetches keep
        // their places.
        const struct {
            int standard;
            int sprite;
            int first_cycle; // that the CPU loses
            int back;        // the cycle in which it has the bus again
        } cases[] = {
            {video_standard_pal, 0, 55, 60}, {video_standard_pal, 7, 6, 11},       {video_standard_ntsc, 0, 57, 62},
            {video_standard_ntsc, 7, 6, 11}, {video_standard_ntsc_old, 0, 56, 61}, {video_standard_ntsc_old, 7, 6, 11},
        };
        for (const auto &c : cases) {
            ASSERT_EQ(machine_restore_video_standard(c.standard), 0);
            power_on();
            set(reg_control_1, 0x0b);
            show_sprite(c.sprite, 100, 100);
            // The middle of a line on which the sprite is active, so the next DMA is its own; the
            // display is off, so no bad line can come first.
            run_to(110, 30);
            EXPECT_EQ(next_dma_cycles(), std::pair(c.first_cycle, c.back)) << c.standard << " " << c.sprite;
        }
        ASSERT_EQ(machine_restore_video_standard(video_standard_pal), 0);
    });
}

TEST_F(vicii_timing_test, cpu_finishes_its_writes_before_a_bad_line_stops_it)
{
    on_bench([&] {
        struct write_case {
            uint8_t opcode;
            int end_cycle;
            int stolen;
        };
        // LDA, STA, PHA, INC, DCP (zp),Y, NOOP #, JSR and an interrupt.
        constexpr write_case cases[] = {{0xad, 12, 43}, {0x8d, 12, 42}, {0x8d, 13, 43}, {0x48, 12, 42}, {0xee, 13, 41},
                                        {0xd3, 12, 42}, {0x89, 12, 43}, {0x20, 14, 41}, {0x00, 16, 40}};
        // The bad line takes 43 cycles from cycle 11 on. STA ending at 12 wrote in cycle 11 and
        // loses 42; ending at 13 it was stopped before its write and loses all 43. INC ending at
        // 13 has its writes in 11 and 12, which leaves 41, and an interrupt's three pushes leave
        // 40.
        for (const write_case &row : cases) {
            run_to(bench_top, 10);
            maincpu_last_opcode_info = row.opcode;
            maincpu_clock += row.end_cycle - 10;
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clock);
            EXPECT_EQ(vicii_cycle_at(maincpu_clock) - row.end_cycle, row.stolen) << +row.opcode;
        }
    });
}

TEST_F(vicii_timing_test, bus_holds_what_the_chip_read_in_the_first_half_of_the_cycle)
{
    on_bench([&] {
        c64_ram[idle_address] = 0x11;
        c64_ram[bench_screen + 0x3f8] = 0x20;
        c64_ram[bench_screen + 0x3fb] = 0x23;
        c64_ram[bench_screen + 0x3ff] = 0x27;
        // The low byte of the refresh address counts down by 5 a line: 253 - 260 is -7, or 0xf9 in
        // 8 bits, so the byte lies at $3FF9.
        c64_ram[0x3f00 + uint8_t(253 - 5 * 52)] = 0x33;
        c64_ram[bench_screen + 5] = 2;
        c64_ram[bench_graphics + 2 * 8 + 1] = 0x44;
        // Sprite pointers come two cycles apart, that of sprite 3 in cycle 0 and that of sprite 7
        // in 8, while sprite 0 has cycle 57. Cycle 12 is a refresh, and 20 reads the graphics of
        // column 5.
        for (auto [cycle, value] :
             {std::pair{0, 0x23}, {1, 0x11}, {8, 0x27}, {12, 0x33}, {20, 0x44}, {55, 0x11}, {57, 0x20}, {62, 0x11}}) {
            run_to(52, cycle);
            EXPECT_EQ(vicii_read_phi1(), value) << cycle;
        }
    });
}

TEST_F(vicii_timing_test, ntsc_bus_holds_the_sprite_pointers_after_the_extra_cycles)
{
    on_bench([&] {
        // The extra cycles come just before the pointer of sprite 0; from sprite 3 on the pointers keep their cycles.
        const struct {
            int standard;
            int cycle; // counted from 0
            uint8_t value;
        } cases[] = {
            {video_standard_ntsc, 56, 0x11},     {video_standard_ntsc, 57, 0x40},
            {video_standard_ntsc, 58, 0x40},     {video_standard_ntsc, 59, 0x20},
            {video_standard_ntsc, 60, 0x11},     {video_standard_ntsc, 63, 0x22},
            {video_standard_ntsc, 64, 0x11},     {video_standard_ntsc, 0, 0x23},
            {video_standard_ntsc, 8, 0x27},      {video_standard_ntsc_old, 56, 0x11},
            {video_standard_ntsc_old, 57, 0x40}, {video_standard_ntsc_old, 58, 0x20},
            {video_standard_ntsc_old, 62, 0x22}, {video_standard_ntsc_old, 63, 0x11},
            {video_standard_ntsc_old, 0, 0x23},
        };
        for (const auto &c : cases) {
            ASSERT_EQ(machine_restore_video_standard(c.standard), 0);
            power_on();
            c64_ram[idle_address] = 0x11;
            // The low digit names the sprite, so the value on the bus tells whose cycle it is:
            // sprite 0 comes in 59 on NTSC and in 58 on the old one, sprite 3 in 0 on both.
            for (unsigned number = 0; number < 8; number++)
                c64_ram[bench_screen + 0x3f8 + number] = uint8_t(0x20 + number);
            run_to(52, c.cycle);
            EXPECT_EQ(vicii_read_phi1(), c.value) << c.standard << " " << c.cycle;
        }
        ASSERT_EQ(machine_restore_video_standard(video_standard_pal), 0);
    });
}

// The VIC-II module is the last in the file, so its bytes are found by counting back from the end.
// A change to the module's layout needs these numbers changed as well.
constexpr size_t module_size = 1229;
constexpr size_t fetch_distance_offset = 1218;

class vicii_snapshot : public vicii_bench
{
protected:
    // Writes the VIC-II module to a snapshot file and returns the file's bytes. The clock is kept
    // in saved_clock, because load has to set it back itself.
    byte_vector save()
    {
        std::optional<snapshot> file = snapshot_create(folder.path("state"), 1, 0, machine_name);
        EXPECT_EQ(vicii_snapshot_write(*file), 0);
        EXPECT_EQ(snapshot_close(*file), 0);
        saved_clock = maincpu_clock;
        return folder.read("state");
    }

    // Gives -1 if the module is refused. The clock must be back at its saved value before the
    // module is read, as the chip's position in the frame has to agree with it.
    int load(const byte_vector &content)
    {
        std::optional<snapshot> file = snapshot_open(folder.write("state", content), machine_name);
        vicii_snapshot_prepare();
        maincpu_clock = saved_clock;
        return vicii_snapshot_read(*file);
    }

    test_folder folder;
    cpu_clock saved_clock = 0;
};

TEST_F(vicii_snapshot, resumes_between_two_sprite_fetches)
{
    on_bench([&] {
        show_sprite(0, 100, 90);
        show_sprite(4, 200, 90);
        set(reg_control_2, 0x1b);
        run_to(100, 60);
        const byte_vector state = save();
        const int stolen = run_to(1);
        const std::string line = pixels(108, 0, 384);

        // Brings the chip into a different state, with another background, so that anything the
        // load leaves out shows in the comparisons.
        power_on();
        set(reg_background_0, 2);
        run_frame();
        ASSERT_EQ(load(state), 0);
        EXPECT_EQ(save(), state);
        EXPECT_EQ(run_to(1), stolen);
        EXPECT_EQ(pixels(108, 0, 384), line);
    });
}

TEST_F(vicii_snapshot, an_ntsc_one_with_the_sprite_fetch_a_cycle_early_resumes_at_the_chip_s_cycles)
{
    on_bench([&] {
        // Between the fetches of sprites 0 and 4; earlier versions had them one cycle before the NTSC chip does.
        ASSERT_EQ(machine_restore_video_standard(video_standard_ntsc), 0);
        power_on();
        show_sprite(0, 100, 90);
        show_sprite(4, 200, 90);
        run_to(100, 60);
        byte_vector state = save();
        uint8_t &fetch_distance = state[state.size() - module_size + fetch_distance_offset];
        // The decrement changes this byte alone, so a 0 would wrap to 255 and lengthen the
        // distance.
        ASSERT_GT(fetch_distance, 0);
        fetch_distance--;

        power_on();
        run_frame();
        EXPECT_EQ(load(state), 0);
        run_to(101, 30);
        EXPECT_EQ(next_dma_cycles(), std::pair(57, 62));
        ASSERT_EQ(machine_restore_video_standard(video_standard_pal), 0);
    });
}

TEST_F(vicii_snapshot, refuses_impossible_values_and_survives_all_others)
{
    on_bench([&] {
        // The tests below depend on this position: a saved cycle of 21 or a line of 99 contradicts
        // the clock that load sets.
        run_to(100, 20);
        const byte_vector state = save();
        const auto with_byte = [&](size_t offset, uint8_t value) {
            byte_vector changed = state;
            changed[state.size() - module_size + offset] = value;
            return changed;
        };

        // The cycle, the line, the distance to the next fetch, its kind, and a sprite fetch without sprites.
        for (auto [offset, value] : {std::pair{1116, 21}, {1117, 99}, {1221, 0x80}, {1222, 3}, {1222, 2}})
            EXPECT_EQ(load(with_byte(offset, uint8_t(value))), -1) << offset;
        EXPECT_EQ(load({state.begin(), state.end() - 1}), -1);

        // A byte of 0xff may be refused; where it is accepted, the chip has to get through the
        // rest of the frame with it.
        for (size_t offset = 1111; offset < module_size; offset++)
            if (load(with_byte(offset, 0xff)) == 0)
                run_to(1);
        // The refusals and odd states before must not spoil a load of the good state.
        EXPECT_EQ(load(state), 0);
    });
}

} // namespace
