/*
 * Drives the alarms, the clock guard, the interrupt lines and the frame pacer directly, with
 * clocks made up by the tests, so no real time passes. Their state is plain data that the tests
 * read after each step or sequence. The alarm test compares it with a simple model, and the others
 * use worked sequences in which the order of the calls matters.
 */
#include "core/control/pacer.h"
#include "core/machine_state.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

TEST(alarms, the_earliest_is_always_next)
{
    alarm_context context;
    std::vector<alarm_entry *> alarms;
    for (int i = 0; i < 12; i++)
        alarms.push_back(alarm_new(context, "Test", nullptr));

    std::map<alarm_entry *, cpu_clock> model;
    // Seeded by default, so the same steps come in each run and a failure can be repeated.
    std::mt19937 random;
    for (int step = 0; step < 20000; step++) {
        alarm_entry *alarm = alarms[random() % alarms.size()];
        if (random() % 2) {
            // Twelve alarms share 20 clock values, so equal clocks are common, and an alarm that
            // is already pending is often set again. The branch below likewise unsets alarms that
            // are not pending.
            alarm_set(alarm, model[alarm] = random() % 20);
        } else {
            alarm_unset(alarm);
            model.erase(alarm);
        }
        cpu_clock earliest = clock_never;
        for (const auto &[pending, clock] : model)
            earliest = std::min(earliest, clock);
        ASSERT_EQ(context.next_pending_clock, earliest);
        if (!model.empty()) {
            // Compares clocks, not alarms, because among equal ones either may lead. An index that
            // led to an alarm not pending would make at() throw.
            ASSERT_EQ(model.at(context.pending[context.next_pending_index].alarm), earliest);
        }
    }
}

TEST(alarms, among_equal_clocks_the_first_set_leads_and_then_the_last_slot)
{
    alarm_context context;
    std::string order;
    for (const char *name : {"a", "b", "c"})
        alarm_set(alarm_new(context, name, nullptr), 5);
    // If c fills the slot that a leaves, the slots read c, b; the last one gives b next and then
    // c, hence "abc".
    while (context.next_pending_clock == 5) {
        alarm_entry *next = context.pending[context.next_pending_index].alarm;
        order += next->name;
        alarm_unset(next);
    }
    EXPECT_EQ(order, "abc");

    // With nothing pending, the shift must leave clock_never as it is and not take 1000 from it.
    alarm_context_shift_clocks(context, 1000, -1);
    EXPECT_EQ(context.next_pending_clock, clock_never);
}

TEST(clock_guard, pulls_back_by_whole_frames_at_the_limit)
{
    cpu_clock clock = clock_guard_cpu_limit - 1;
    cpu_clock told = 0;
    clock_guard guard;
    EXPECT_EQ(clock_guard_init(guard, clock, 0x2ffffc), -1);
    ASSERT_EQ(clock_guard_init(guard, clock, clock_guard_cpu_limit), 0);
    clock_guard_set_base(guard, 19656);
    clock_guard_add_callback(
        guard, [](cpu_clock amount, void *sum) { *static_cast<cpu_clock *>(sum) += amount; }, &told);

    EXPECT_EQ(clock_guard_prevent_overflow(guard), 0U);
    clock++;
    // 0xffdfb438 is 4292850744, which is 218399 times the base of 19656, so the position within a
    // frame is kept. The guard watches the variable given at its start: it sees the increment and
    // lowers the clock itself.
    EXPECT_EQ(clock_guard_prevent_overflow(guard), 0xffdfb438);
    EXPECT_EQ(told, 0xffdfb438);
    EXPECT_EQ(clock, clock_guard_cpu_limit - 0xffdfb438);
}

TEST(interrupts, irq_is_a_level_and_nmi_an_edge)
{
    interrupt_status status;
    const unsigned a = interrupt_register_source(status, "a");
    const unsigned b = interrupt_register_source(status, "b");

    // Source a is raised twice but lowered once below. That b's release then clears pending_irq
    // shows that a source counts once, however often it is raised.
    for (const unsigned source : {a, a, b})
        interrupt_set_irq(status, source, true, 10);
    interrupt_set_irq(status, a, false, 11);
    EXPECT_EQ(status.pending, pending_irq | pending_irq_due);
    interrupt_set_irq(status, b, false, 12);
    EXPECT_EQ(status.pending, pending_irq_due);

    interrupt_set_nmi(status, a, true, 20);
    status.pending = 0; // taken
    // Source a still holds the line, so b makes no new edge. Both have to let go before the raise
    // at 24 counts, and that one stays pending after its release at 25.
    interrupt_set_nmi(status, b, true, 21);
    EXPECT_EQ(status.pending, 0U);
    interrupt_set_nmi(status, a, false, 22);
    interrupt_set_nmi(status, b, false, 23);
    interrupt_set_nmi(status, b, true, 24);
    interrupt_set_nmi(status, b, false, 25);
    EXPECT_EQ(status.pending, pending_nmi);
    EXPECT_EQ(status.nmi_clock, 24U);
}

TEST(interrupts, a_line_raised_during_dma_counts_from_its_end_unless_the_instruction_had_cycles_left)
{
    // The line rises at 120, before the steal ends at 143. At offset 1 the flag alone moves the
    // result from 141 to 143, the same as at offset 0.
    const std::tuple<cpu_clock, unsigned, cpu_clock> cases[] = {
        {0, 0, 143}, {1, 0, 141}, {1, opcode_info_delays_interrupt, 143}, {2, opcode_info_delays_interrupt, 140}};
    for (const auto &[offset, opcode_info, expected] : cases) {
        interrupt_status status;
        interrupt_status_init(status, &opcode_info);
        interrupt_record_steal(status, offset, 100);
        status.last_steal_clock = 143;
        interrupt_set_irq(status, interrupt_register_source(status, "a"), true, 120);
        EXPECT_EQ(status.irq_clock, expected) << offset;
    }
}

namespace
{

// Runs frames on a host that takes the given time for each, and returns which were drawn ("#") and skipped (".").
std::string pace(frame_pacer &pacer, int frames, uint32_t frame_cost, int refresh_rate, bool warp,
                 double sound_delay = 0)
{
    uint32_t now = UINT32_MAX - 50000; // the timer wraps on the way
    pacer_restart(pacer, now);
    std::string pattern;
    for (int frame = 0; frame < frames; frame++) {
        const int32_t lateness = pacer_begin_frame_end(pacer, now);
        pattern += pacer_skips_next_frame(pacer, lateness, refresh_rate, warp) ? '.' : '#';
        pacer_finish_frame_end(pacer, now, lateness, sound_delay);
        // Plays the host's sleep and work: a frame that is 19000 ticks early and costs 1000 moves
        // the timer by 20000. A late frame does not sleep.
        now += uint32_t(std::max(-lateness, 0)) + frame_cost;
    }
    return pattern;
}

frame_pacer pacer_at(int percent)
{
    frame_pacer pacer{.ticks_per_second = 1'000'000};
    pacer_set_speed(pacer, 50, percent);
    return pacer;
}

} // namespace

TEST(pacer, chooses_the_frames_to_draw)
{
    // A speed of 0 gives the same pattern as warp. At a cost of 40000 a frame takes twice its
    // period of 20000, and skipped frames cost as much here, so the host never catches up; a
    // refresh rate of 1 draws them all the same.
    const std::tuple<int, uint32_t, int, bool, const char *> cases[] = {
        {100, 1000, 0, false, "############"},  {100, 1000, 3, false, "..#..#..#..#"},
        {100, 1000, 1, true, "..........#."},   {0, 1000, 0, false, "..........#."},
        {100, 40000, 0, false, "####........"}, {100, 40000, 1, false, "############"},
    };
    for (const auto &[percent, frame_cost, refresh_rate, warp, expected] : cases) {
        frame_pacer pacer = pacer_at(percent);
        EXPECT_EQ(pace(pacer, 12, frame_cost, refresh_rate, warp), expected);
    }
}

TEST(pacer, follows_the_sound_by_at_most_a_hundredth_per_second)
{
    EXPECT_EQ(pacer_at(200).period, 10000);
    frame_pacer pacer = pacer_at(100);
    // Sixty frames at 50 per second last 1.2 s, so one full second passes. Half a second of sound
    // delay still shortens the period by no more than 200 of its 20000 ticks.
    pace(pacer, 60, 1000, 0, false, 0.5);
    EXPECT_EQ(pacer.period, 19800);
}
