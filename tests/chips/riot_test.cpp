/*
 * Checks the RIOT's timer, its PA7 edge input and its snapshot. The bench puts the chip on the
 * clock and alarms of chip_bench. Tests store a count, let cycles pass in run() and compare the
 * count, the flags or the interrupt line; register accesses themselves take no time.
 */
#include "chips/riot.h"

#include "chip_bench.h"

namespace
{

constexpr uint16_t read_timer = 0x04, read_flags = 0x05, with_interrupt = 0x08;
constexpr uint16_t timer_by_1 = 0x14, timer_by_8 = 0x15, timer_by_1024 = 0x17;
constexpr uint16_t interrupt_on_rising_pa7 = 0x07;

struct riot_bench : chip_bench {
    riot_context riot;

    explicit riot_bench(cpu_clock start = 100)
    {
        clock = start;
        riot.name = "RIOT";
        riot.clock = &clock;
        riot.rmw_flag = &rmw_flag;
        riot_init(riot, alarms, guard);
        riot_reset(riot);
    }

    unsigned count_after(cpu_clock cycles)
    {
        run(cycles);
        return riot_read(riot, read_timer);
    }
};

TEST(riot, the_timer_interrupts_when_it_reaches_zero_and_a_read_acknowledges)
{
    riot_bench bench;
    // The count drops at once and then every eighth cycle, so after n cycles it is 9 - n / 8,
    // which reaches 0 at 72.
    riot_store(bench.riot, timer_by_8 | with_interrupt, 10);
    bench.run(71);
    EXPECT_FALSE(bench.riot.interrupt_line);
    bench.run(1);
    EXPECT_TRUE(bench.riot.interrupt_line);
    EXPECT_EQ(bench.count_after(1), 0u);
    EXPECT_FALSE(bench.riot.interrupt_line);

    riot_store(bench.riot, timer_by_1 | with_interrupt, 0);
    EXPECT_EQ(riot_read(bench.riot, read_flags), 0x80);
}

TEST(riot, past_zero_the_timer_counts_every_cycle_in_rounds_of_256)
{
    riot_bench bench;
    riot_store(bench.riot, timer_by_8, 10);
    EXPECT_EQ(bench.count_after(8), 8u);
    const unsigned count = bench.count_after(100);
    EXPECT_EQ(bench.count_after(5), count - 5);
    for (int round = 0; round < 3; round++)
        EXPECT_EQ(bench.count_after(256), count - 5);
}

TEST(riot, a_prescaled_count_is_not_disturbed_by_reads_or_by_pulling_the_clock_back)
{
    // The clock starts 5000 cycles short of the limit, and 6 * 1024 cycles carry it past before
    // rebase() pulls it back. The next step must still come exactly 1024 cycles after the last.
    riot_bench bench{clock_guard_cpu_limit - 5000};
    riot_store(bench.riot, timer_by_1024, 101);
    EXPECT_EQ(bench.count_after(3 * 1024), 97u);
    EXPECT_EQ(bench.count_after(3 * 1024), 94u);
    bench.rebase();
    EXPECT_EQ(bench.count_after(1023), 94u);
    EXPECT_EQ(bench.count_after(1), 93u);
}

TEST(riot, the_chosen_edge_of_pa7_interrupts_until_the_flags_are_read)
{
    riot_bench bench;
    riot_store(bench.riot, interrupt_on_rising_pa7, 0);
    riot_signal_pa7(bench.riot, false);
    EXPECT_FALSE(bench.riot.interrupt_line);
    riot_signal_pa7(bench.riot, true);
    EXPECT_TRUE(bench.riot.interrupt_line);
    EXPECT_EQ(riot_read(bench.riot, read_flags), 0x40);
    EXPECT_FALSE(bench.riot.interrupt_line);
}

TEST(riot, a_snapshot_keeps_the_prescalers_phase_and_cannot_bring_a_divider_of_zero)
{
    riot_bench saved, loaded{5555};
    // Overwrites the fifth byte from the end, where the module holds the divider, before the chip
    // reads it; a new module layout has to move this offset. A refused 0 must leave the loaded
    // divider at 8.
    const auto transfer = [&](cpu_clock divider) {
        const auto write = [&](snapshot &file) { return riot_write_snapshot_module(saved.riot, file); };
        return through_snapshot(write, [&](snapshot &file) {
            *(file.modules.end() - 5) = divider;
            return riot_read_snapshot_module(loaded.riot, file);
        });
    };
    riot_store(saved.riot, timer_by_8, 50);
    // This is two steps of 8 and 5 cycles more, so the next step is due 3 cycles after loading.
    saved.run(21);
    ASSERT_EQ(transfer(8), 0);
    EXPECT_EQ(loaded.count_after(2), 47u);
    EXPECT_EQ(loaded.count_after(1), 46u);
    EXPECT_LT(transfer(0), 0);
    EXPECT_EQ(loaded.riot.divider, 8u);
}

} // namespace
