// Keeps a 32-bit cycle counter from wrapping: past a limit, whole frames are taken off it and off every stored clock.
#pragma once

#include "core/types.h"

constexpr cpu_clock clock_guard_cpu_limit = 0xfff00000;

struct clock_guard_callback {
    void (*function)(cpu_clock amount, void *data);
    void *data;
};

struct clock_guard {
    cpu_clock *clock = nullptr;
    cpu_clock base = 0; // cycles per frame
    cpu_clock limit = clock_guard_cpu_limit;
    std::vector<clock_guard_callback> callbacks;
};

// Refuses a limit that leaves no room to pull the clock back.
int clock_guard_init(clock_guard &guard, cpu_clock &clock, cpu_clock limit);
void clock_guard_set_base(clock_guard &guard, cpu_clock base);

// The newest callback runs first.
void clock_guard_add_callback(clock_guard &guard, void (*function)(cpu_clock amount, void *data), void *data = nullptr);

cpu_clock clock_guard_overflow_amount(const clock_guard &guard);

// Pulls the clock back if it has reached the limit. Returns the amount, or 0.
cpu_clock clock_guard_prevent_overflow(clock_guard &guard);
