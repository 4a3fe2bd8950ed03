// One interval timer of a 6526 CIA. Starting, loading and stopping pass through short pipelines in the chip, which a
// state word models bit by bit. Nothing runs per cycle: the timer is advanced when somebody needs to look at it.
#pragma once

#include "core/alarm.h"
#include "core/types.h"

enum cia_timer_state : uint16_t {
    timer_start = 0x0001,
    timer_count2 = 0x0002, // first stage of the count pipeline
    timer_step = 0x0004,   // one pulse on the input of a timer that does not count clock cycles
    timer_oneshot = 0x0008,
    timer_force_load = 0x0010,
    timer_phi2_input = 0x0020,
    timer_count3 = 0x0040, // the counter counts in this cycle
    timer_load1 = 0x0080,
    timer_oneshot0 = 0x0100,
    timer_load = 0x0200,    // the counter takes the latch in this cycle
    timer_out = 0x0400,     // the timer underflowed in this cycle
    timer_counted = 0x0800, // the counter counted in the previous cycle
    timer_oneshot1 = 0x1000,
};

struct cia_timer {
    uint16_t state = 0;
    uint16_t latch = 0xffff;
    uint16_t counter = 0xffff;
    cpu_clock alarm_clock = clock_never;
    cpu_clock clock = 0; // how far the timer has been advanced
    alarm_entry *alarm = nullptr;
};

void cia_timer_init(cia_timer &timer, cpu_clock clock, alarm_entry *alarm);
void cia_timer_reset(cia_timer &timer, cpu_clock clock);

// Advances the timer and returns the number of underflows on the way.
uint32_t cia_timer_update(cia_timer &timer, cpu_clock target);

// Gives clock_never when none comes without new input.
cpu_clock cia_timer_next_underflow(const cia_timer &timer);

// Sets the alarm to the next underflow, or takes it away.
void cia_timer_schedule(cia_timer &timer);
void cia_timer_unschedule(cia_timer &timer);

void cia_timer_clock_overflow(cia_timer &timer, cpu_clock amount);

// Takes the values of a snapshot and schedules the timer.
void cia_timer_restore(cia_timer &timer, cpu_clock clock, uint16_t counter, uint16_t latch, uint16_t state);
