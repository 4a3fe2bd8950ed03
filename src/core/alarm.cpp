/*
 * Keeps a CPU's pending alarms in an unsorted array beside a cached earliest clock and index.
 * Setting, unsetting and shifting must keep that cache and each entry's pending_index in step with
 * the array.
 */
#include "core/alarm.h"

#include "core/log.h"

void alarm_context_init(alarm_context &context, std::string name)
{
    context = {.name = std::move(name)};
}

void alarm_context_shift_clocks(alarm_context &context, cpu_clock amount, int direction)
{
    // An empty context keeps its "never": lowered, that would one day be due with no alarm behind it.
    if (direction == 0 || context.pending_count == 0)
        return;
    const cpu_clock change = direction > 0 ? amount : 0 - amount;
    for (int i = 0; i < context.pending_count; i++)
        context.pending[i].clock += change;
    // All clocks move alike, so the earliest entry stays the earliest and needs no new search.
    context.next_pending_clock += change;
}

alarm_entry *alarm_new(alarm_context &context, std::string name, alarm_callback callback, void *data)
{
    // Each entry has its own allocation, so pointers to it survive growth of the vector.
    context.alarms.push_back(std::make_unique<alarm_entry>(alarm_entry{std::move(name), &context, callback, data}));
    return context.alarms.back().get();
}

void alarm_unset(alarm_entry *alarm)
{
    const int index = alarm->pending_index;
    if (index < 0)
        return;

    alarm_context &context = *alarm->context;
    // The last entry fills the gap: unsetting index 1 of 4 moves entry 3 to 1.
    const int last = --context.pending_count;
    context.pending[index] = context.pending[last];
    context.pending[index].alarm->pending_index = index;
    // Must follow the line above, which writes this same field when the alarm is itself the last.
    alarm->pending_index = -1;

    if (context.next_pending_index == index)
        alarm_context_find_next(context);
    else if (context.next_pending_index == last)
        context.next_pending_index = index;
}

void alarm_set_report_too_many()
{
    log_error(log_default, "alarm_set(): Too many alarms set!");
}
