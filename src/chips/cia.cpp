#include "chips/cia.h"

#include <algorithm>
#include <utility>

namespace {

enum timer_index { timer_a, timer_b };
constexpr timer_index both_timers[] = {timer_a, timer_b};

enum tod_index { tenths, seconds, minutes, hours };

constexpr uint8_t icr_timer_a = 0x01;
constexpr uint8_t icr_timer_b = 0x02;
constexpr uint8_t icr_tod = 0x04;
constexpr uint8_t icr_serial = 0x08;
constexpr uint8_t icr_flag = 0x10;
constexpr uint8_t icr_sources = 0x7f;
constexpr uint8_t icr_asserted = 0x80;  // when read
constexpr uint8_t icr_set_mask = 0x80;  // when written

constexpr uint8_t control_start = 0x01;
constexpr uint8_t control_port_output = 0x02;
constexpr uint8_t control_toggle = 0x04;
constexpr uint8_t control_oneshot = 0x08;
constexpr uint8_t control_force_load = 0x10;
constexpr uint8_t control_count_cnt = 0x20; // nothing drives the CNT pin
constexpr uint8_t cra_serial_output = 0x40;
constexpr uint8_t crb_count_timer_a = 0x40;
constexpr uint8_t crb_set_alarm = 0x80;

constexpr uint8_t port_b_timer_a = 0x40;

constexpr uint8_t hours_pm = 0x80;
constexpr uint8_t hours_digits = 0x1f;
constexpr cpu_clock tod_tick_period = 100000;

constexpr uint8_t underflows_per_serial_byte = 14;

template <class hook_type, class... argument_types>
void call_hook(hook_type hook, argument_types &&...arguments)
{
    if (hook)
        hook(arguments...);
}

uint8_t control_of(const cia_context &cia, timer_index index)
{
    return cia.registers[cia_cra + unsigned(index)];
}

bool is_unmasked(const cia_context &cia, uint8_t sources)
{
    return cia.registers[cia_icr] & sources;
}

// The interrupt output

void set_interrupt(cia_context &cia, bool asserted, cpu_clock clock)
{
    cia.interrupt_line = asserted && cia.kind != interrupt_kind::none;
    if (cia.kind == interrupt_kind::nmi)
        interrupt_set_nmi(*cia.interrupts, cia.source, cia.interrupt_line, clock);
    else
        interrupt_set_irq(*cia.interrupts, cia.source, cia.interrupt_line, clock);
}

void restore_interrupt(cia_context &cia)
{
    if (cia.kind == interrupt_kind::nmi)
        interrupt_set_nmi_without_clock(*cia.interrupts, cia.source, cia.interrupt_line);
    else
        interrupt_set_irq_without_clock(*cia.interrupts, cia.source, cia.interrupt_line);
}

// The output follows an event by one cycle. A read of the ICR at that moment holds it back, and on IRQ also one in the
// cycle before.
void cia_raise_interrupt(cia_context &cia, cpu_clock clock)
{
    if (cia.icr_read_clock == clock || (cia.icr_read_clock + 1 == clock && cia.kind != interrupt_kind::nmi))
        return;
    if (!is_unmasked(cia, cia.interrupt_flags & icr_sources))
        return;
    cia.interrupt_flags |= icr_asserted;
    set_interrupt(cia, true, clock + 1);
}

void signal_at_once(cia_context &cia, uint8_t source, cpu_clock clock)
{
    cia.interrupt_flags |= source;
    if (!is_unmasked(cia, source))
        return;
    cia.interrupt_flags |= icr_asserted;
    set_interrupt(cia, true, clock);
}

// Timers

void note_underflows(cia_context &cia, timer_index index, uint32_t count)
{
    if (count == 0)
        return;
    cia.interrupt_flags |= icr_timer_a << index;
    cia.toggles[index] ^= count & 1;
}

bool is_cascaded(const cia_context &cia)
{
    return (cia.registers[cia_crb] & control_start) && (cia.registers[cia_crb] & crb_count_timer_a);
}

bool counts_cycles_for_ever(uint8_t control)
{
    return (control & (control_start | control_oneshot | control_count_cnt)) == control_start;
}

void cia_ta_alarm(cia_context &cia);
void cia_tb_alarm(cia_context &cia);

void run_timer(cia_context &cia, timer_index index, cpu_clock clock)
{
    if (index == timer_b && is_cascaded(cia))
        run_timer(cia, timer_a, clock);
    cia_timer &timer = cia.timers[index];
    while (timer.alarm_clock <= clock)
        index == timer_a ? cia_ta_alarm(cia) : cia_tb_alarm(cia);
    note_underflows(cia, index, cia_timer_update(timer, clock));
}

void run_timers(cia_context &cia, cpu_clock clock)
{
    for (const timer_index index : both_timers)
        run_timer(cia, index, clock);
}

void schedule_timers(cia_context &cia)
{
    for (cia_timer &timer : cia.timers)
        cia_timer_schedule(timer);
}

// Underflows that only set a flag need no alarm: they are found when the flag is read.
void keep_alarm_if(cia_timer &timer, bool needed)
{
    if (needed)
        cia_timer_schedule(timer);
    else
        cia_timer_unschedule(timer);
}

void shift_out(cia_context &cia)
{
    if (cia.shift_count != 0 && --cia.shift_count == 0) {
        cia.interrupt_flags |= icr_serial;
        call_hook(cia.hooks.serial_byte_sent, cia, cia.shift_register);
    }
    if (cia.shift_count == 0 && cia.sdr_pending) {
        cia.shift_register = cia.registers[cia_sdr];
        cia.sdr_pending = false;
        cia.shift_count = underflows_per_serial_byte;
    }
}

void cia_tb_step(cia_context &cia, cpu_clock clock)
{
    run_timer(cia, timer_b, clock);
    cia_timer &timer = cia.timers[timer_b];
    if (timer.state & timer_start) {
        timer.state |= timer_step;
        cia_timer_schedule(timer);
    }
}

void cia_ta_alarm(cia_context &cia)
{
    cia_timer &timer = cia.timers[timer_a];
    const cpu_clock clock = timer.alarm_clock;
    const uint8_t control = cia.registers[cia_cra];
    note_underflows(cia, timer_a, cia_timer_update(timer, clock));

    const bool may_interrupt = is_unmasked(cia, icr_timer_a) && !(cia.interrupt_flags & icr_asserted);
    const bool drives_something =
        (control & (control_port_output | cra_serial_output)) || (cia.registers[cia_crb] & crb_count_timer_a);
    keep_alarm_if(timer, counts_cycles_for_ever(control) && (may_interrupt || drives_something));

    if (control & cra_serial_output)
        shift_out(cia);
    if (is_cascaded(cia))
        cia_tb_step(cia, clock);
    cia_raise_interrupt(cia, clock);
}

void cia_tb_alarm(cia_context &cia)
{
    cia_timer &timer = cia.timers[timer_b];
    const cpu_clock clock = timer.alarm_clock;
    const uint8_t control = cia.registers[cia_crb];

    // A flaw of the 6526: a read of the ICR in the cycle before swallows timer B's underflow.
    const uint32_t underflows = cia_timer_update(timer, clock);
    if (cia.icr_read_clock + 1 != clock)
        note_underflows(cia, timer_b, underflows);

    keep_alarm_if(timer,
                  counts_cycles_for_ever(control) && !(control & crb_count_timer_a) && is_unmasked(cia, icr_timer_b));
    cia_raise_interrupt(cia, clock);
}

// The control register's start, one-shot and load bits have the same places in the state word.
uint16_t timer_inputs(timer_index index, uint8_t control)
{
    const uint8_t other_sources = index == timer_a ? control_count_cnt : control_count_cnt | crb_count_timer_a;
    return (control & (control_start | control_oneshot | control_force_load)) |
           ((control & other_sources) ? 0 : timer_phi2_input);
}

void store_control(cia_context &cia, timer_index index, uint8_t value, cpu_clock clock)
{
    run_timer(cia, timer_a, clock);
    if (index == timer_b) {
        run_timer(cia, timer_b, clock);
        if (value & crb_count_timer_a)
            cia_timer_schedule(cia.timers[timer_a]);
    }
    cia_timer &timer = cia.timers[index];
    if ((value & control_start) && !(timer.state & timer_start))
        cia.toggles[index] = true;
    timer.state &= ~(timer_start | timer_oneshot | timer_force_load | timer_phi2_input);
    timer.state |= timer_inputs(index, value);
    cia_timer_schedule(timer);
    cia.registers[cia_cra + unsigned(index)] = value & ~control_force_load;
}

void store_latch(cia_context &cia, timer_index index, bool high_byte, uint8_t value, cpu_clock clock)
{
    run_timer(cia, index, clock);
    cia_timer &timer = cia.timers[index];
    if (high_byte) {
        timer.latch = (timer.latch & 0x00ff) | value << 8;
        if ((timer.state & timer_load) || !(timer.state & timer_start))
            timer.counter = timer.latch;
    } else {
        timer.latch = (timer.latch & 0xff00) | value;
        if (timer.state & timer_load)
            timer.counter = (timer.counter & 0xff00) | value;
    }
    cia_timer_schedule(timer);
}

void store_interrupt_mask(cia_context &cia, uint8_t value, cpu_clock clock)
{
    run_timers(cia, clock - 1);
    if (value & icr_set_mask)
        cia.registers[cia_icr] |= value & icr_sources;
    else
        cia.registers[cia_icr] &= ~value;
    cia_raise_interrupt(cia, clock);
    if (is_unmasked(cia, icr_timer_a))
        cia_timer_schedule(cia.timers[timer_a]);
    if (is_unmasked(cia, icr_timer_b))
        cia_timer_schedule(cia.timers[timer_b]);
}

uint8_t take_interrupt_flags(cia_context &cia, cpu_clock clock)
{
    cia.icr_read_clock = clock;
    run_timers(cia, clock);
    call_hook(cia.hooks.icr_read_hook, cia);
    schedule_timers(cia);
    set_interrupt(cia, false, clock + 1);
    return std::exchange(cia.interrupt_flags, 0);
}

// Ports

uint8_t pin_levels(const cia_context &cia, cia_register data, cia_register direction)
{
    return cia.registers[data] | ~cia.registers[direction];
}

// PB6 and PB7 can show the timers: a pulse at each underflow, or a level that each underflow flips.
uint8_t with_timer_outputs(cia_context &cia, uint8_t value, cpu_clock clock)
{
    for (const timer_index index : both_timers) {
        const uint8_t control = control_of(cia, index);
        if (!(control & control_port_output))
            continue;
        run_timer(cia, index, clock);
        const bool high = (control & control_toggle) ? cia.toggles[index] : (cia.timers[index].state & timer_out) != 0;
        const uint8_t pin = port_b_timer_a << index;
        value = high ? value | pin : value & ~pin;
    }
    return value;
}

void update_port_a(cia_context &cia, cpu_clock clock)
{
    const uint8_t levels = pin_levels(cia, cia_pra, cia_ddra);
    if (levels != cia.old_port_a)
        call_hook(cia.hooks.store_port_a, cia, clock, levels);
    cia.old_port_a = levels;
}

void update_port_b(cia_context &cia, cpu_clock clock)
{
    const uint8_t levels = with_timer_outputs(cia, pin_levels(cia, cia_prb, cia_ddrb), clock - 1);
    if (levels != cia.old_port_b)
        call_hook(cia.hooks.store_port_b, cia, clock, levels);
    cia.old_port_b = levels;
}

// Time of day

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
    case 0x09:
        return half | 0x10;
    case 0x11:
        return (half ^ hours_pm) | 0x12;
    case 0x12:
        return half | 0x01;
    default:
        return half | ((value + 1) & hours_digits);
    }
}

void check_tod_alarm(cia_context &cia, cpu_clock clock)
{
    if (!cia.tod_stopped && cia.tod == cia.tod_alarm_time)
        signal_at_once(cia, icr_tod, clock);
}

void schedule_tod_tick(cia_context &cia, cpu_clock distance)
{
    cia.tod_tick_clock = *cia.clock + distance;
    alarm_set(cia.tod_alarm, cia.tod_tick_clock);
}

void tod_tick(cia_context &cia)
{
    schedule_tod_tick(cia, tod_tick_period);
    if (cia.tod_stopped)
        return;
    if (count_bcd(cia.tod[tenths], 10) && count_bcd(cia.tod[seconds], 60) && count_bcd(cia.tod[minutes], 60))
        cia.tod[hours] = next_hour(cia.tod[hours]);
    check_tod_alarm(cia, *cia.clock);
}

// The clock stands from the write of the hours to that of the tenths, so that it can be set in one piece.
void store_tod(cia_context &cia, unsigned index, uint8_t value, cpu_clock clock)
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
uint8_t read_tod(cia_context &cia, unsigned index)
{
    if (!cia.tod_latched)
        cia.tod_latch = cia.tod;
    if (index == hours || index == tenths)
        cia.tod_latched = index == hours;
    return cia.tod_latch[index];
}

// Registers

bool is_tod_register(unsigned reg)
{
    return reg >= cia_tod_tenths && reg <= cia_tod_hours;
}

timer_index timer_of_counter(unsigned reg)
{
    return reg < cia_tb_low ? timer_a : timer_b;
}

timer_index timer_of_control(unsigned reg)
{
    return reg == cia_cra ? timer_a : timer_b;
}

// The CPU counts a cycle before it stores in it, so for the timers the write happens at the clock before.
void cia_store_internal(cia_context &cia, unsigned reg, uint8_t value, cpu_clock clock)
{
    switch (reg) {
    case cia_pra:
    case cia_ddra:
        cia.registers[reg] = value;
        update_port_a(cia, clock);
        break;
    case cia_prb:
    case cia_ddrb:
        cia.registers[reg] = value;
        update_port_b(cia, clock);
        if (reg == cia_prb)
            call_hook(cia.hooks.port_b_access, cia, clock - 1);
        break;
    case cia_ta_low:
    case cia_ta_high:
    case cia_tb_low:
    case cia_tb_high:
        store_latch(cia, timer_of_counter(reg), reg & 1, value, clock - 1);
        break;
    case cia_sdr:
        cia.registers[reg] = value;
        if (cia.registers[cia_cra] & cra_serial_output) {
            cia.sdr_pending = true;
            run_timer(cia, timer_a, clock - 1);
            cia_timer_schedule(cia.timers[timer_a]);
        }
        break;
    case cia_icr:
        store_interrupt_mask(cia, value, clock);
        break;
    case cia_cra:
    case cia_crb:
        store_control(cia, timer_of_control(reg), value, clock - 1);
        break;
    default:
        store_tod(cia, reg - cia_tod_tenths, value, clock);
    }
}

// A register's value without the side effects of a read.
uint8_t look_at(cia_context &cia, unsigned reg, cpu_clock clock)
{
    switch (reg) {
    case cia_pra:
        return cia.hooks.read_port_a(cia);
    case cia_prb:
        return with_timer_outputs(cia, cia.hooks.read_port_b(cia), clock);
    case cia_ta_low:
    case cia_ta_high:
    case cia_tb_low:
    case cia_tb_high:
        run_timer(cia, timer_of_counter(reg), clock);
        return cia.timers[timer_of_counter(reg)].counter >> (reg & 1 ? 8 : 0);
    case cia_icr:
        run_timers(cia, clock);
        schedule_timers(cia);
        return cia.interrupt_flags;
    case cia_cra:
    case cia_crb:
        run_timer(cia, timer_of_control(reg), clock);
        return (cia.registers[reg] & ~control_start) | (cia.timers[timer_of_control(reg)].state & timer_start);
    default:
        return is_tod_register(reg) ? cia.tod[reg - cia_tod_tenths] : cia.registers[reg];
    }
}

uint8_t read_register(cia_context &cia, unsigned reg, cpu_clock clock)
{
    if (reg == cia_icr)
        return take_interrupt_flags(cia, clock);
    if (is_tod_register(reg))
        return read_tod(cia, reg - cia_tod_tenths);
    if (reg == cia_sdr)
        call_hook(cia.hooks.sdr_read_hook, cia);
    const uint8_t value = look_at(cia, reg, clock);
    if (reg == cia_prb)
        call_hook(cia.hooks.port_b_access, cia, clock);
    return value;
}

// The bus carries one read per cycle, so those that come at the same clock are taken to follow each other.
cpu_clock next_read_clock(cia_context &cia)
{
    if (*cia.clock > cia.read_clock) {
        cia.read_clock = *cia.clock;
        cia.read_offset = 0;
    } else {
        cia.read_offset++;
    }
    return cia.read_clock + cia.read_offset;
}

void cia_clock_overflow(cia_context &cia, cpu_clock amount)
{
    if (!cia.enabled)
        return;
    run_timers(cia, *cia.clock + amount);
    for (cia_timer &timer : cia.timers)
        cia_timer_clock_overflow(timer, amount);
    cia.icr_read_clock -= std::min(cia.icr_read_clock, amount);
    cia.read_clock -= std::min(cia.read_clock, amount);
    cia.tod_tick_clock -= amount;
}

template <void (*handler)(cia_context &)>
void serve_alarm(cpu_clock, void *cia)
{
    handler(*static_cast<cia_context *>(cia));
}

// Snapshots

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 2;

constexpr uint8_t saved_timer_a_out = 0x04; // timer B's are one bit higher
constexpr uint8_t saved_timer_a_toggle = 0x40;
constexpr uint8_t saved_tod_latched = 0x01;
constexpr uint8_t saved_tod_stopped = 0x02;
constexpr int saved_icr_read_bias = 128;
constexpr int saved_icr_read_max_age = 120;

std::span<uint8_t> port_registers(cia_context &cia)
{
    return std::span(cia.registers).subspan(cia_pra, 4);
}

std::span<uint8_t> control_registers(cia_context &cia)
{
    return std::span(cia.registers).subspan(cia_sdr, 4);
}

uint8_t saved_timer_outputs(const cia_context &cia)
{
    uint8_t outputs = 0;
    for (const timer_index index : both_timers) {
        if (cia.toggles[index])
            outputs |= saved_timer_a_toggle << index;
        if (cia.timers[index].state & timer_out)
            outputs |= saved_timer_a_out << index;
    }
    return outputs;
}

uint8_t saved_icr_read(const cia_context &cia)
{
    const int64_t age = int64_t(*cia.clock) - cia.icr_read_clock;
    return cia.icr_read_clock == 0 || age > saved_icr_read_max_age ? 0 : saved_icr_read_bias + age;
}

// Version 1.0 has no state words; its timers are taken to be doing what their control registers say.
uint16_t settled_state(timer_index index, uint8_t control)
{
    uint16_t state = timer_inputs(index, control & ~control_force_load);
    if ((state & timer_start) && (state & timer_phi2_input))
        state |= timer_count2 | timer_count3 | timer_counted;
    if (state & timer_oneshot)
        state |= timer_oneshot0 | timer_oneshot1;
    return state;
}

void restore_ports(cia_context &cia, snapshot_module &module)
{
    snapshot_module_read_byte_array(module, port_registers(cia));
    cia.old_port_a = pin_levels(cia, cia_pra, cia_ddra);
    cia.old_port_b = pin_levels(cia, cia_prb, cia_ddrb);
    call_hook(cia.hooks.restore_port_a, cia, *cia.clock, cia.old_port_a);
    call_hook(cia.hooks.restore_port_b, cia, *cia.clock, cia.old_port_b);
}

} // namespace

void cia_init(cia_context &cia, alarm_context &alarms, interrupt_status &interrupts, clock_guard &guard)
{
    cia.log = log_open(cia.name);
    cia_timer_init(cia.timers[timer_a], *cia.clock,
                   alarm_new(alarms, cia.name + "_TA", serve_alarm<cia_ta_alarm>, &cia));
    cia_timer_init(cia.timers[timer_b], *cia.clock,
                   alarm_new(alarms, cia.name + "_TB", serve_alarm<cia_tb_alarm>, &cia));
    cia.tod_alarm = alarm_new(alarms, cia.name + "_TOD", serve_alarm<tod_tick>, &cia);
    cia.interrupts = &interrupts;
    cia.source = interrupt_register_source(interrupts, cia.name);
    clock_guard_add_callback(
        guard, [](cpu_clock amount, void *data) { cia_clock_overflow(*static_cast<cia_context *>(data), amount); },
        &cia);
}

void cia_reset(cia_context &cia)
{
    cia.registers = {};
    cia.old_port_a = 0xff;
    cia.old_port_b = 0xff;
    for (cia_timer &timer : cia.timers)
        cia_timer_reset(timer, *cia.clock);
    cia.icr_read_clock = 0;
    cia.read_clock = 0;
    cia.shift_count = 0;
    cia.sdr_pending = false;

    cia.tod = {0, 0, 0, 1};
    cia.tod_alarm_time = {};
    cia.tod_latch = {};
    cia.tod_stopped = true;
    cia.tod_latched = false;
    schedule_tod_tick(cia, tod_tick_period);

    cia.interrupt_flags = 0;
    set_interrupt(cia, false, *cia.clock);
    call_hook(cia.hooks.reset_hook, cia);
    cia.enabled = true;
}

void cia_disable(cia_context &cia)
{
    for (cia_timer &timer : cia.timers)
        cia_timer_unschedule(timer);
    alarm_unset(cia.tod_alarm);
    cia.enabled = false;
}

uint8_t cia_read(cia_context &cia, uint16_t address)
{
    call_hook(cia.hooks.before_read);
    cia.last_read = read_register(cia, address & 0x0f, next_read_clock(cia));
    return cia.last_read;
}

uint8_t cia_peek(cia_context &cia, uint16_t address)
{
    call_hook(cia.hooks.before_read);
    return look_at(cia, address & 0x0f, *cia.clock);
}

void cia_store(cia_context &cia, uint16_t address, uint8_t value)
{
    call_hook(cia.hooks.before_store);
    if (*cia.rmw_flag)
        cia_store_internal(cia, address & 0x0f, cia.last_read, *cia.clock - 1);
    cia_store_internal(cia, address & 0x0f, value, *cia.clock);
}

void cia_set_sdr(cia_context &cia, uint8_t value)
{
    if (cia.registers[cia_cra] & cra_serial_output)
        return;
    cia.registers[cia_sdr] = value;
    signal_at_once(cia, icr_serial, *cia.clock);
}

void cia_signal_flag(cia_context &cia)
{
    signal_at_once(cia, icr_flag, *cia.clock);
}

int cia_write_snapshot_module(cia_context &cia, snapshot &file)
{
    const uint8_t interrupt_flags = look_at(cia, cia_icr, *cia.clock);

    snapshot_module module = snapshot_module_create(file, cia.name, snapshot_major, snapshot_minor);
    snapshot_module_write_byte_array(module, port_registers(cia));
    for (const cia_timer &timer : cia.timers)
        snapshot_module_write_word(module, timer.counter);
    snapshot_module_write_byte_array(module, cia.tod);
    snapshot_module_write_byte_array(module, control_registers(cia));
    for (const cia_timer &timer : cia.timers)
        snapshot_module_write_word(module, timer.latch);
    snapshot_module_write_byte(module, interrupt_flags);
    snapshot_module_write_byte(module, saved_timer_outputs(cia));
    snapshot_module_write_byte(module, cia.shift_count);
    snapshot_module_write_byte_array(module, cia.tod_alarm_time);
    snapshot_module_write_byte(module, saved_icr_read(cia));
    snapshot_module_write_byte(module,
                               (cia.tod_stopped ? saved_tod_stopped : 0) | (cia.tod_latched ? saved_tod_latched : 0));
    snapshot_module_write_byte_array(module, cia.tod_latch);
    snapshot_module_write_dword(module, cia.tod_tick_clock - *cia.clock);
    for (const cia_timer &timer : cia.timers)
        snapshot_module_write_word(module, timer.state);
    snapshot_module_write_byte(module, cia.shift_register);
    snapshot_module_write_byte(module, cia.sdr_pending);
    snapshot_module_write_byte(module, cia.interrupt_line);
    return snapshot_module_close(module);
}

int cia_read_snapshot_module(cia_context &cia, snapshot &file)
{
    std::optional<snapshot_module> found = snapshot_module_open(file, cia.name);
    if (!found)
        return -1;
    snapshot_module &module = *found;
    if (module.major_version != snapshot_major)
        return snapshot_module_report_version(module, cia.log, snapshot_major, snapshot_minor);

    cia_reset(cia);
    restore_ports(cia, module);
    std::array<uint16_t, 2> counters{};
    std::array<uint16_t, 2> latches{};
    snapshot_module_read_word_array(module, counters);
    snapshot_module_read_byte_array(module, cia.tod);
    snapshot_module_read_byte_array(module, control_registers(cia));
    snapshot_module_read_word_array(module, latches);
    cia.interrupt_flags = snapshot_module_read_byte(module);
    const uint8_t timer_outputs = snapshot_module_read_byte(module);
    cia.shift_count = snapshot_module_read_byte(module);
    snapshot_module_read_byte_array(module, cia.tod_alarm_time);
    if (const uint8_t icr_read = snapshot_module_read_byte(module))
        cia.icr_read_clock = *cia.clock - (icr_read - saved_icr_read_bias);
    const uint8_t tod_flags = snapshot_module_read_byte(module);
    cia.tod_stopped = tod_flags & saved_tod_stopped;
    cia.tod_latched = tod_flags & saved_tod_latched;
    snapshot_module_read_byte_array(module, cia.tod_latch);
    schedule_tod_tick(cia, snapshot_module_read_dword(module));

    for (const timer_index index : both_timers) {
        const uint16_t state = module.minor_version >= 1 ? snapshot_module_read_word(module)
                                                         : settled_state(index, control_of(cia, index));
        cia_timer_restore(cia.timers[index], *cia.clock, counters[index], latches[index], state);
        cia.toggles[index] = timer_outputs & (saved_timer_a_toggle << index);
    }
    if (module.minor_version >= 2) {
        cia.shift_register = snapshot_module_read_byte(module);
        cia.sdr_pending = snapshot_module_read_byte(module);
    }
    cia.interrupt_line = snapshot_module_remaining(module) > 0 ? snapshot_module_read_byte(module)
                                                               : cia.registers[cia_icr] & icr_asserted;
    restore_interrupt(cia);
    return snapshot_module_close(module);
}
