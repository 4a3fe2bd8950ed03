/*
 * Pulls a running clock back by whole frames once it reaches its limit, then passes the same
 * amount to every callback, so that clocks stored elsewhere can shift with it. clock_guard_init
 * comes first, since it replaces the whole guard, callbacks and base included.
 */
#include "core/clock_guard.h"

namespace
{

// What is left on the clock after it was pulled back, so that clocks of the recent past stay positive.
constexpr cpu_clock history_kept = 0xfffff;
constexpr cpu_clock lowest_limit = 3 * history_kept;

} // namespace

int clock_guard_init(clock_guard &guard, cpu_clock &clock, cpu_clock limit)
{
    if (limit < lowest_limit)
        return -1;
    guard = {.clock = &clock, .limit = limit};
    return 0;
}

void clock_guard_set_base(clock_guard &guard, cpu_clock base)
{
    guard.base = base;
}

void clock_guard_add_callback(clock_guard &guard, void (*function)(cpu_clock, void *), void *data)
{
    guard.callbacks.insert(guard.callbacks.begin(), {function, data});
}

cpu_clock clock_guard_overflow_amount(const clock_guard &guard)
{
    const cpu_clock amount = guard.limit - history_kept;
    // With a base of 1000, an amount of 2951425 becomes 2951000. A base of 0 must not reach the
    // remainder.
    return guard.base == 0 ? amount : amount - amount % guard.base;
}

cpu_clock clock_guard_prevent_overflow(clock_guard &guard)
{
    if (*guard.clock < guard.limit)
        return 0;
    const cpu_clock amount = clock_guard_overflow_amount(guard);
    *guard.clock -= amount;
    for (const clock_guard_callback &callback : guard.callbacks)
        callback.function(amount, callback.data);
    return amount;
}
