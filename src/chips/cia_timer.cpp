#include "chips/cia_timer.h"

#include <array>

namespace
{

constexpr uint16_t state_bits = 0x1fff;
constexpr uint16_t oneshot_bits = timer_oneshot | timer_oneshot0 | timer_oneshot1;
constexpr uint16_t load_bits = timer_force_load | timer_load1 | timer_load;
constexpr uint16_t count_bits = timer_count2 | timer_count3 | timer_counted;
constexpr uint16_t steady_counting = timer_start | timer_phi2_input | count_bits;

// A continuous timer in the cycle of an underflow.
constexpr uint16_t reloading = timer_start | timer_phi2_input | timer_count2 | timer_load | timer_out;

constexpr bool has_all(uint16_t state, uint16_t bits)
{
    return (state & bits) == bits;
}

// Every pipeline moves on by one stage; the strobes last a single cycle.
constexpr uint16_t next_state(uint16_t state)
{
    uint16_t next = state & (timer_start | timer_oneshot | timer_phi2_input);
    const auto pass = [&](uint16_t from, uint16_t to) {
        if (has_all(state, from))
            next |= to;
    };
    pass(timer_start | timer_phi2_input, timer_count2);
    pass(timer_count2, timer_count3);
    pass(timer_start | timer_step, timer_count3);
    pass(timer_count3, timer_counted);
    pass(timer_force_load, timer_load1);
    pass(timer_load1, timer_load);
    pass(timer_oneshot, timer_oneshot0);
    pass(timer_oneshot0, timer_oneshot1);
    return next;
}

const auto cia_timer_transition_table = [] {
    std::array<uint16_t, state_bits + 1> table{};
    for (size_t state = 0; state < table.size(); state++)
        table[state] = next_state(state);
    return table;
}();

bool oneshot_is_settled(uint16_t state)
{
    return has_all(state, oneshot_bits) || !(state & oneshot_bits);
}

// The timer counts every cycle and nothing else is under way.
bool is_steady(uint16_t state)
{
    return (state & (steady_counting | load_bits | timer_step)) == steady_counting && oneshot_is_settled(state);
}

// The timer will not count again without a new input.
bool is_frozen(uint16_t state)
{
    const bool has_input = (state & timer_start) && (state & (timer_step | timer_phi2_input));
    return !(state & count_bits) && !has_input && oneshot_is_settled(state);
}

void step_one_cycle(cia_timer &timer)
{
    if (timer.counter != 0 && (timer.state & timer_count3))
        timer.counter--;
    timer.state = cia_timer_transition_table[timer.state];
    timer.clock++;
}

// What the cycle that was just reached does beyond counting. Returns whether that is an underflow.
bool finish_cycle(cia_timer &timer)
{
    const bool underflow = timer.counter == 0 && (timer.state & timer_count3);
    if (underflow)
        timer.state |= timer_out | timer_load;
    if (timer.state & timer_load) {
        timer.counter = timer.latch;
        timer.state &= ~timer_count3;
    }
    if ((timer.state & timer_out) && (timer.state & (timer_oneshot0 | timer_oneshot1)))
        timer.state &= ~(timer_start | timer_count2);
    return underflow;
}

// From one underflow to the last one before the target. Returns the number of periods skipped.
uint32_t skip_periods(cia_timer &timer, cpu_clock target)
{
    const cpu_clock period = timer.latch + 1;
    const uint32_t periods = (target - timer.clock) / period;
    timer.clock += periods * period;
    return periods;
}

// With a latch of 0 or 1 the next underflow comes before the pipeline has filled, so the timer never gets steady.
bool repeats_short_period(const cia_timer &timer)
{
    return timer.latch <= 1 && timer.counter == timer.latch &&
           timer.state == (timer.latch == 0 ? reloading : reloading | timer_counted);
}

} // namespace

void cia_timer_init(cia_timer &timer, cpu_clock clock, alarm_entry *alarm)
{
    timer = {.clock = clock, .alarm = alarm};
}

void cia_timer_reset(cia_timer &timer, cpu_clock clock)
{
    alarm_unset(timer.alarm);
    cia_timer_init(timer, clock, timer.alarm);
}

uint32_t cia_timer_update(cia_timer &timer, cpu_clock target)
{
    uint32_t underflows = 0;
    while (timer.clock < target) {
        const cpu_clock distance = target - timer.clock;
        if (is_steady(timer.state)) {
            const cpu_clock cycles = distance < timer.counter ? distance : timer.counter;
            timer.counter -= cycles;
            timer.clock += cycles;
            if (timer.counter == 0 && !(timer.state & oneshot_bits))
                underflows += skip_periods(timer, target);
        } else if (is_frozen(timer.state) && !(timer.state & (load_bits | timer_step))) {
            timer.clock = target;
        } else if (repeats_short_period(timer) && distance > timer.latch) {
            underflows += skip_periods(timer, target);
        } else {
            step_one_cycle(timer);
        }
        underflows += finish_cycle(timer);
    }
    return underflows;
}

cpu_clock cia_timer_next_underflow(const cia_timer &timer)
{
    cia_timer trial = timer;
    while (!is_steady(trial.state)) {
        if (is_frozen(trial.state))
            return clock_never;
        step_one_cycle(trial);
        if (finish_cycle(trial))
            return trial.clock;
    }
    return trial.clock + trial.counter;
}

void cia_timer_schedule(cia_timer &timer)
{
    timer.alarm_clock = cia_timer_next_underflow(timer);
    if (timer.alarm_clock == clock_never)
        alarm_unset(timer.alarm);
    else
        alarm_set(timer.alarm, timer.alarm_clock);
}

void cia_timer_unschedule(cia_timer &timer)
{
    timer.alarm_clock = clock_never;
    alarm_unset(timer.alarm);
}

void cia_timer_clock_overflow(cia_timer &timer, cpu_clock amount)
{
    timer.clock -= amount;
    if (timer.alarm_clock != clock_never)
        timer.alarm_clock -= amount;
}

void cia_timer_restore(cia_timer &timer, cpu_clock clock, uint16_t counter, uint16_t latch, uint16_t state)
{
    timer.clock = clock;
    timer.counter = counter;
    timer.latch = latch;
    timer.state = state & state_bits;

    // No timer rests at zero while it counts; one that did would underflow again and again at the same clock.
    if (timer.counter == 0 && (timer.state & timer_count3))
        finish_cycle(timer);
    cia_timer_schedule(timer);
}
