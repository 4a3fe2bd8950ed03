// Alarms: how chips schedule their work on a CPU's clock. The CPU serves those that are due between two instructions.
#pragma once

#include "core/types.h"

#include <array>
#include <memory>

struct alarm_context;

// The offset says how many cycles late the call comes. A callback must set its alarm again or unset it.
using alarm_callback = void (*)(cpu_clock offset, void *data);

struct alarm_entry {
    std::string name;
    alarm_context *context;
    alarm_callback callback;
    void *data;
    int pending_index = -1;
};

constexpr int alarm_max_pending = 256;

struct alarm_context {
    struct pending_alarm {
        alarm_entry *alarm;
        cpu_clock clock;
    };

    cpu_clock next_pending_clock = clock_never;
    int next_pending_index = -1;
    int pending_count = 0;
    std::array<pending_alarm, alarm_max_pending> pending{}; // unsorted: setting and unsetting stay cheap
    std::string name;
    std::vector<std::unique_ptr<alarm_entry>> alarms;
};

void alarm_context_init(alarm_context &context, std::string name);

// Adds the amount to every pending clock for a positive direction, subtracts it for a negative one.
void alarm_context_shift_clocks(alarm_context &context, cpu_clock amount, int direction);

// The context owns the alarm.
alarm_entry *alarm_new(alarm_context &context, std::string name, alarm_callback callback, void *data = nullptr);
void alarm_unset(alarm_entry *alarm);
void alarm_set_report_too_many();

// Among equal clocks the entry with the highest index comes first.
inline void alarm_context_find_next(alarm_context &context)
{
    cpu_clock earliest = clock_never;
    int earliest_index = -1;
    // Selects rather than branches: which alarm comes first is hard to foretell.
    for (int i = 0; i < context.pending_count; i++) {
        const cpu_clock clock = context.pending[i].clock;
        const bool earlier = clock <= earliest;
        earliest = earlier ? clock : earliest;
        earliest_index = earlier ? i : earliest_index;
    }
    context.next_pending_clock = earliest;
    context.next_pending_index = earliest_index;
}

// Makes the alarm due at the clock, or moves it there.
inline void alarm_set(alarm_entry *alarm, cpu_clock clock)
{
    alarm_context &context = *alarm->context;
    if (alarm->pending_index >= 0) {
        context.pending[alarm->pending_index].clock = clock;
        if (clock < context.next_pending_clock || alarm->pending_index == context.next_pending_index)
            alarm_context_find_next(context);
        return;
    }
    if (context.pending_count == alarm_max_pending) [[unlikely]] {
        alarm_set_report_too_many();
        return;
    }
    alarm->pending_index = context.pending_count++;
    context.pending[alarm->pending_index] = {alarm, clock};
    if (clock < context.next_pending_clock) {
        context.next_pending_clock = clock;
        context.next_pending_index = alarm->pending_index;
    }
}

// Runs the earliest alarm, which must be due. CPUs call this while clock >= next_pending_clock.
inline void alarm_context_dispatch(alarm_context &context, cpu_clock clock)
{
    const alarm_entry &alarm = *context.pending[context.next_pending_index].alarm;
    alarm.callback(clock - context.next_pending_clock, alarm.data);
}
