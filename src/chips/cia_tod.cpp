// The 6526's time-of-day clock and its alarm.
#include "chips/cia_internal.h"

namespace
{

enum tod_index { tenths, seconds, minutes, hours };

constexpr uint8_t hours_pm = 0x80;
constexpr uint8_t hours_digits = 0x1f;
constexpr cpu_clock tod_fixed_period = 100000;
constexpr uint32_t pulses_per_tenth_50hz = 5;
constexpr uint32_t pulses_per_tenth_60hz = 6;

// The cycles to the next tenth, with the part of a cycle that is left over carried to the one after, so that the
// clock keeps time over hours.
cpu_clock next_tick_distance(cia_context &cia)
{
    if (cia.tod_pulses_per_second == 0 || cia.tod_cycles_per_second == 0)
        return tod_fixed_period;
    const uint32_t pulses = (cia.registers[cia_cra] & cra_tod_50hz) ? pulses_per_tenth_50hz : pulses_per_tenth_60hz;
    const uint64_t parts = uint64_t(cia.tod_cycles_per_second) * pulses + cia.tod_tick_remainder;
    cia.tod_tick_remainder = uint32_t(parts % cia.tod_pulses_per_second);
    return cpu_clock(parts / cia.tod_pulses_per_second);
}

// Returns the carry.
bool count_bcd(uint8_t &digits, unsigned modulus)
{
    const unsigned next = (digits >> 4) * 10 + (digits & 0x0f) + 1;
    digits = (next % modulus / 10) << 4 | next % 10;
    return next >= modulus;
}

// The hours run from 1 to 12, and the half of the day changes on the way to 12.
uint8_t next_hour(uint8_t value)
{
    const uint8_t half = value & hours_pm;
    switch (value & hours_digits) {
    case 0x09: return half | 0x10;
    case 0x11: return (half ^ hours_pm) | 0x12;
    case 0x12: return half | 0x01;
    default: return half | ((value + 1) & hours_digits);
    }
}

void check_tod_alarm(cia_context &cia, cpu_clock clock)
{
    if (!cia.tod_stopped && cia.tod == cia.tod_alarm_time)
        cia_signal_at_once(cia, icr_tod, clock);
}

} // namespace

void cia_tod_reset(cia_context &cia)
{
    cia.tod = {0, 0, 0, 1};
    cia.tod_alarm_time = {};
    cia.tod_latch = {};
    cia.tod_stopped = true;
    cia.tod_latched = false;
    cia.tod_tick_remainder = 0;
    cia_tod_schedule_tick(cia, next_tick_distance(cia));
}

void cia_tod_schedule_tick(cia_context &cia, cpu_clock distance)
{
    cia.tod_tick_clock = *cia.clock + distance;
    alarm_set(cia.tod_alarm, cia.tod_tick_clock);
}

// The next tenth counts from this one, however late the alarm is served.
void cia_tod_tick(cia_context &cia)
{
    cia.tod_tick_clock += next_tick_distance(cia);
    alarm_set(cia.tod_alarm, cia.tod_tick_clock);
    if (cia.tod_stopped)
        return;
    if (count_bcd(cia.tod[tenths], 10) && count_bcd(cia.tod[seconds], 60) && count_bcd(cia.tod[minutes], 60))
        cia.tod[hours] = next_hour(cia.tod[hours]);
    check_tod_alarm(cia, *cia.clock);
}

// The clock stands from the write of the hours to that of the tenths, so that it can be set in one piece.
void cia_tod_store(cia_context &cia, unsigned index, uint8_t value, cpu_clock clock)
{
    if (index == hours)
        value &= hours_pm | hours_digits;
    if (cia.registers[cia_crb] & crb_set_alarm) {
        cia.tod_alarm_time[index] = value;
    } else {
        if (index == hours && (value & hours_digits) == 0x12)
            value ^= hours_pm;
        cia.tod[index] = value;
        if (index == hours || index == tenths)
            cia.tod_stopped = index == hours;
    }
    check_tod_alarm(cia, clock);
}

// Likewise, reading the hours freezes what is read until the tenths have been.
uint8_t cia_tod_read(cia_context &cia, unsigned index)
{
    if (!cia.tod_latched)
        cia.tod_latch = cia.tod;
    if (index == hours || index == tenths)
        cia.tod_latched = index == hours;
    return cia.tod_latch[index];
}
