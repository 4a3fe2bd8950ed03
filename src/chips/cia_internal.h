// What the files of the 6526 share: the bits of its registers, and how its parts reach each other.
#pragma once

#include "chips/cia.h"

enum cia_timer_index { timer_a, timer_b };
constexpr cia_timer_index both_timers[] = {timer_a, timer_b};

constexpr uint8_t icr_timer_a = 0x01;
constexpr uint8_t icr_timer_b = 0x02;
constexpr uint8_t icr_tod = 0x04;
constexpr uint8_t icr_serial = 0x08;
constexpr uint8_t icr_flag = 0x10;
constexpr uint8_t icr_sources = 0x7f;
constexpr uint8_t icr_asserted = 0x80; // when read
constexpr uint8_t icr_set_mask = 0x80; // when written

constexpr uint8_t control_start = 0x01;
constexpr uint8_t control_port_output = 0x02;
constexpr uint8_t control_toggle = 0x04;
constexpr uint8_t control_oneshot = 0x08;
constexpr uint8_t control_force_load = 0x10;
constexpr uint8_t control_count_cnt = 0x20; // nothing drives the CNT pin
constexpr uint8_t cra_serial_output = 0x40;
constexpr uint8_t cra_tod_50hz = 0x80; // five pulses of the TOD pin to the tenth, else six
constexpr uint8_t crb_count_timer_a = 0x40;
constexpr uint8_t crb_set_alarm = 0x80;

template <class hook_type, class... argument_types>
void cia_call_hook(hook_type hook, argument_types &&...arguments)
{
    if (hook)
        hook(arguments...);
}

inline uint8_t cia_control_of(const cia_context &cia, cia_timer_index index)
{
    return cia.registers[cia_cra + unsigned(index)];
}

inline uint8_t cia_pin_levels(const cia_context &cia, cia_register data, cia_register direction)
{
    return cia.registers[data] | ~cia.registers[direction];
}

// The control register's start, one-shot and load bits have the same places in the state word.
inline uint16_t cia_timer_inputs(cia_timer_index index, uint8_t control)
{
    const uint8_t other_sources = index == timer_a ? control_count_cnt : control_count_cnt | crb_count_timer_a;
    return (control & (control_start | control_oneshot | control_force_load)) |
           ((control & other_sources) ? 0 : timer_phi2_input);
}

// Sets a flag of the ICR and, unless it is masked, asserts the output without the timers' delay.
void cia_signal_at_once(cia_context &cia, uint8_t source, cpu_clock clock);

// Brings both timers up to the clock and gives the ICR's flags, which stay set.
uint8_t cia_update_flags(cia_context &cia, cpu_clock clock);

// The time of day. An index counts from the tenths.
void cia_tod_reset(cia_context &cia);
void cia_tod_schedule_tick(cia_context &cia, cpu_clock distance);
void cia_tod_tick(cia_context &cia);
void cia_tod_store(cia_context &cia, unsigned index, uint8_t value, cpu_clock clock);
uint8_t cia_tod_read(cia_context &cia, unsigned index);
