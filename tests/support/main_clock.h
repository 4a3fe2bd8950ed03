// The main clock for tests that run parts of the machine in their own process.
#pragma once

#include "core/machine_state.h"

constexpr cpu_clock pal_frame_cycles = 63 * 312;

// Moves the clock on, and each alarm that falls due rings at its own clock, as in the machine.
inline void pass_main_cycles(cpu_clock cycles)
{
    const cpu_clock end = maincpu_clock + cycles;
    while (maincpu_alarm_context.next_pending_clock <= end) {
        maincpu_clock = maincpu_alarm_context.next_pending_clock;
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clock);
    }
    maincpu_clock = end;
}
