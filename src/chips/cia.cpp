/*
 * Emulates the CIA's timers, ports, serial register and interrupt logic lazily: a timer is brought
 * up to a clock when an access or an alarm needs it. Each underflow leaves a flag and a toggle,
 * and timer A's underflows can also shift serial data and step timer B. Register accesses first
 * run the timers concerned, then change or read their state, and reschedule where the next
 * underflow matters again. Flags gather in interrupt_flags whether masked or not, and the mask
 * decides if they reach the CPU's interrupt line.
 */
#include "chips/cia.h"

#include "chips/cia_internal.h"

#include <algorithm>
#include <utility>

namespace
{

// The sixteen registers repeat over whatever range the chip is mapped to.
constexpr uint16_t register_bits = 0x0f;
constexpr uint8_t port_b_timer_a = 0x40;

constexpr uint8_t underflows_per_serial_byte = 14;

// The register array's ICR entry holds the mask; the flags that a program reads there are in
// interrupt_flags.
bool is_unmasked(const cia_context &cia, uint8_t sources)
{
    return cia.registers[cia_icr] & sources;
}

// The interrupt output

void set_interrupt(cia_context &cia, bool asserted, cpu_clock clock)
{
    // A chip of kind none goes through the IRQ branch below with its line released.
    cia.interrupt_line = asserted && cia.kind != interrupt_kind::none;
    if (cia.kind == interrupt_kind::nmi)
        interrupt_set_nmi(*cia.interrupts, cia.source, cia.interrupt_line, clock);
    else
        interrupt_set_irq(*cia.interrupts, cia.source, cia.interrupt_line, clock);
}

// The output follows an event by one cycle. A read of the ICR at that moment holds it back, and on IRQ also one in the
// cycle before.
void cia_raise_interrupt(cia_context &cia, cpu_clock clock)
{
    if (cia.icr_read_clock == clock || (cia.icr_read_clock + 1 == clock && cia.kind != interrupt_kind::nmi))
        return;
    // A masked flag stays set, so a later store to the mask can still raise the interrupt from it.
    if (!is_unmasked(cia, cia.interrupt_flags & icr_sources))
        return;
    cia.interrupt_flags |= icr_asserted;
    set_interrupt(cia, true, clock + 1);
}

// Timers

void note_underflows(cia_context &cia, cia_timer_index index, uint32_t count)
{
    if (count == 0)
        return;
    cia.interrupt_flags |= icr_timer_a << index;
    // A batch flips the level only if its count is odd: three underflows change it, four leave it.
    cia.toggles[index] ^= count & 1;
}

bool is_cascaded(const cia_context &cia)
{
    return (cia.registers[cia_crb] & control_start) && (cia.registers[cia_crb] & crb_count_timer_a);
}

// True for a timer that is started, continuous and fed by the system clock, whose underflows
// therefore recur without further input.
bool counts_cycles_for_ever(uint8_t control)
{
    return (control & (control_start | control_oneshot | control_count_cnt)) == control_start;
}

void cia_ta_alarm(cia_context &cia);
void cia_tb_alarm(cia_context &cia);

// These bring a timer up to the clock, with all that its underflows do on the way.
void cia_run_ta(cia_context &cia, cpu_clock clock)
{
    // Due alarms are served one at a time because their underflows have effects at their own
    // clocks. What remains after the loop needs nothing but its flag and toggle, so it can be
    // counted in one go.
    while (cia.timers[timer_a].alarm_clock <= clock)
        cia_ta_alarm(cia);
    note_underflows(cia, timer_a, cia_timer_update(cia.timers[timer_a], clock));
}

void cia_run_tb(cia_context &cia, cpu_clock clock)
{
    // Timer A's underflows are timer B's input here, so A has to be up to date first.
    if (is_cascaded(cia))
        cia_run_ta(cia, clock);
    while (cia.timers[timer_b].alarm_clock <= clock)
        cia_tb_alarm(cia);
    note_underflows(cia, timer_b, cia_timer_update(cia.timers[timer_b], clock));
}

void run_timer(cia_context &cia, cia_timer_index index, cpu_clock clock)
{
    if (index == timer_a)
        cia_run_ta(cia, clock);
    else
        cia_run_tb(cia, clock);
}

void run_timers(cia_context &cia, cpu_clock clock)
{
    cia_run_ta(cia, clock);
    cia_run_tb(cia, clock);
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
        // The hook gets the shift register, since the SDR may already hold the next byte.
        cia_call_hook(cia.hooks.serial_byte_sent, cia, cia.shift_register);
    }
    // The underflow that ends one byte can load the next. One byte waits at most: another store to
    // the SDR before this point replaces it.
    if (cia.shift_count == 0 && cia.sdr_pending) {
        cia.shift_register = cia.registers[cia_sdr];
        cia.sdr_pending = false;
        cia.shift_count = underflows_per_serial_byte;
    }
}

// Counts one underflow of timer A. Timer B is brought up to the clock before the step is added to
// its state, and its alarm is then worked out anew because the step may bring an underflow nearer.
void cia_tb_step(cia_context &cia, cpu_clock clock)
{
    cia_run_tb(cia, clock);
    cia_timer &timer = cia.timers[timer_b];
    if (timer.state & timer_start) {
        timer.state |= timer_step;
        cia_timer_schedule(timer);
    }
}

void cia_ta_alarm(cia_context &cia)
{
    cia_timer &timer = cia.timers[timer_a];
    // The alarm's own clock is used, not the CPU's, because cia_run_ta() may serve several alarms
    // that lie in the past.
    const cpu_clock clock = timer.alarm_clock;
    const uint8_t control = cia.registers[cia_cra];
    note_underflows(cia, timer_a, cia_timer_update(timer, clock));

    // Once the interrupt output is asserted, another underflow cannot change it, so the alarm may
    // lapse until the ICR is read.
    const bool may_interrupt = is_unmasked(cia, icr_timer_a) && !(cia.interrupt_flags & icr_asserted);
    const bool drives_something =
        (control & (control_port_output | cra_serial_output)) || (cia.registers[cia_crb] & crb_count_timer_a);
    // The alarm has to be moved or dropped before cia_tb_step(), which runs timer A to this same
    // clock again and would find the alarm still due.
    keep_alarm_if(timer, counts_cycles_for_ever(control) && (may_interrupt || drives_something));

    if (control & cra_serial_output)
        shift_out(cia);
    if (is_cascaded(cia))
        cia_tb_step(cia, clock);
    // This comes last so that flags set by the serial port or by timer B at this clock are raised
    // together with timer A's.
    cia_raise_interrupt(cia, clock);
}

void cia_tb_alarm(cia_context &cia)
{
    cia_timer &timer = cia.timers[timer_b];
    const cpu_clock clock = timer.alarm_clock;
    const uint8_t control = cia.registers[cia_crb];

    // A flaw of the 6526: a read of the ICR in the cycle before swallows timer B's underflow.
    const uint32_t underflows = cia_timer_update(timer, clock);
    // With a read at clock 99 and an underflow at 100 the counter still moves on, but neither the
    // flag nor the toggle changes.
    if (cia.icr_read_clock + 1 != clock)
        note_underflows(cia, timer_b, underflows);

    // A timer B that counts timer A gets its alarms from cia_tb_step() instead.
    keep_alarm_if(timer,
                  counts_cycles_for_ever(control) && !(control & crb_count_timer_a) && is_unmasked(cia, icr_timer_b));
    cia_raise_interrupt(cia, clock);
}

void store_control(cia_context &cia, cia_timer_index index, uint8_t value, cpu_clock clock)
{
    // Timer A is run for a store to either control register, because CRB decides whether its
    // underflows so far step timer B.
    cia_run_ta(cia, clock);
    if (index == timer_b) {
        cia_run_tb(cia, clock);
        // From now on A's underflows drive timer B, and A's alarm may have lapsed while nothing
        // needed it.
        if (value & crb_count_timer_a)
            cia_timer_schedule(cia.timers[timer_a]);
    }
    cia_timer &timer = cia.timers[index];
    // Starting a stopped timer sets its toggle output high. The test needs the old state, so it
    // precedes the change below.
    if ((value & control_start) && !(timer.state & timer_start))
        cia.toggles[index] = true;
    timer.state &= ~(timer_start | timer_oneshot | timer_force_load | timer_phi2_input);
    timer.state |= cia_timer_inputs(index, value);
    cia_timer_schedule(timer);
    // Force load is a strobe: it goes to the timer's inputs but does not read back from the
    // register.
    cia.registers[cia_cra + unsigned(index)] = value & ~control_force_load;
}

// A stopped timer takes the latch into its counter when the high byte is stored, so the low byte
// belongs first: 0x34 and then 0x12 leave 0x1234. A running timer keeps counting and uses the new
// latch at its next load, unless a load is under way.
void store_latch(cia_context &cia, cia_timer_index index, bool high_byte, uint8_t value, cpu_clock clock)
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
    // Underflows up to the previous cycle are still judged by the old mask.
    run_timers(cia, clock - 1);
    // Bit 7 tells whether the other ones are set or cleared: with a mask of 0x01, storing 0x82
    // gives 0x03, and storing 0x01 after that gives 0x02.
    if (value & icr_set_mask)
        cia.registers[cia_icr] |= value & icr_sources;
    else
        cia.registers[cia_icr] &= ~value;
    // A flag that was waiting under the old mask raises the interrupt now.
    cia_raise_interrupt(cia, clock);
    // An unmasked timer needs its alarm again, which may have lapsed while its underflows only set
    // a flag.
    if (is_unmasked(cia, icr_timer_a))
        cia_timer_schedule(cia.timers[timer_a]);
    if (is_unmasked(cia, icr_timer_b))
        cia_timer_schedule(cia.timers[timer_b]);
}

uint8_t take_interrupt_flags(cia_context &cia, cpu_clock clock)
{
    // The read clock is noted before the timers run, because their alarms compare against it to
    // hold back an interrupt or to lose timer B's underflow.
    cia.icr_read_clock = clock;
    run_timers(cia, clock);
    cia_call_hook(cia.hooks.icr_read_hook, cia);
    // The read ends the asserted state that let timer A's alarm lapse, so the next underflow may
    // interrupt again.
    schedule_timers(cia);
    set_interrupt(cia, false, clock + 1);
    return std::exchange(cia.interrupt_flags, 0);
}

// Ports

// PB6 and PB7 can show the timers: a pulse at each underflow, or a level that each underflow flips.
uint8_t with_timer_outputs(cia_context &cia, uint8_t value, cpu_clock clock)
{
    for (const cia_timer_index index : both_timers) {
        const uint8_t control = cia_control_of(cia, index);
        if (!(control & control_port_output))
            continue;
        // The timer has to be up to date before its pulse or toggle is looked at. A timer without
        // port output is left alone, and its pin keeps the port's level.
        run_timer(cia, index, clock);
        const bool high = (control & control_toggle) ? cia.toggles[index] : (cia.timers[index].state & timer_out) != 0;
        const uint8_t pin = port_b_timer_a << index;
        value = high ? value | pin : value & ~pin;
    }
    return value;
}

void update_port_a(cia_context &cia, cpu_clock clock)
{
    const uint8_t levels = cia_pin_levels(cia, cia_pra, cia_ddra);
    // The hook is called for a change of the pins, not for every store, and old_port_a still has
    // the former levels while it runs.
    if (levels != cia.old_port_a)
        cia_call_hook(cia.hooks.store_port_a, cia, clock, levels);
    cia.old_port_a = levels;
}

void update_port_b(cia_context &cia, cpu_clock clock)
{
    const uint8_t levels = with_timer_outputs(cia, cia_pin_levels(cia, cia_prb, cia_ddrb), clock - 1);
    if (levels != cia.old_port_b)
        cia_call_hook(cia.hooks.store_port_b, cia, clock, levels);
    cia.old_port_b = levels;
}

// Registers

bool is_tod_register(unsigned reg)
{
    return reg >= cia_tod_tenths && reg <= cia_tod_hours;
}

cia_timer_index timer_of_counter(unsigned reg)
{
    return reg < cia_tb_low ? timer_a : timer_b;
}

cia_timer_index timer_of_control(unsigned reg)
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
            cia_call_hook(cia.hooks.port_b_access, cia, clock - 1);
        break;
    case cia_ta_low:
    case cia_ta_high:
    case cia_tb_low:
    case cia_tb_high: store_latch(cia, timer_of_counter(reg), reg & 1, value, clock - 1); break;
    case cia_sdr:
        cia.registers[reg] = value;
        if (cia.registers[cia_cra] & cra_serial_output) {
            // The byte is marked as pending before timer A runs, so an underflow on the way can
            // already load it. The timer then needs an alarm, because shift_out() is called from
            // there.
            cia.sdr_pending = true;
            cia_run_ta(cia, clock - 1);
            cia_timer_schedule(cia.timers[timer_a]);
        }
        break;
    case cia_icr: store_interrupt_mask(cia, value, clock); break;
    case cia_cra:
    case cia_crb: store_control(cia, timer_of_control(reg), value, clock - 1); break;
    // The cases above leave nothing but the four time-of-day registers.
    default: cia_tod_store(cia, reg - cia_tod_tenths, value, clock);
    }
}

// A register's value without the side effects of a read.
uint8_t look_at(cia_context &cia, unsigned reg, cpu_clock clock)
{
    // Timers are still brought up to the clock here, but no flag is cleared, so looking twice at
    // the same clock gives the same ICR.
    switch (reg) {
    case cia_pra: return cia.hooks.read_port_a(cia);
    case cia_prb: return with_timer_outputs(cia, cia.hooks.read_port_b(cia), clock);
    case cia_ta_low:
    case cia_ta_high:
    case cia_tb_low:
    case cia_tb_high:
        run_timer(cia, timer_of_counter(reg), clock);
        return cia.timers[timer_of_counter(reg)].counter >> (reg & 1 ? 8 : 0);
    case cia_icr: return cia_update_flags(cia, clock);
    case cia_cra:
    case cia_crb:
        run_timer(cia, timer_of_control(reg), clock);
        // The start bit comes from the timer's state, since the register keeps the bit as it was
        // written even if a one-shot timer has stopped.
        return (cia.registers[reg] & ~control_start) | (cia.timers[timer_of_control(reg)].state & timer_start);
    default: return is_tod_register(reg) ? cia.tod[reg - cia_tod_tenths] : cia.registers[reg];
    }
}

uint8_t read_register(cia_context &cia, unsigned reg, cpu_clock clock)
{
    // The ICR and the time of day go their own way because reading them changes the chip's state.
    if (reg == cia_icr)
        return take_interrupt_flags(cia, clock);
    if (is_tod_register(reg))
        return cia_tod_read(cia, reg - cia_tod_tenths);
    if (reg == cia_sdr)
        cia_call_hook(cia.hooks.sdr_read_hook, cia);
    const uint8_t value = look_at(cia, reg, clock);
    if (reg == cia_prb)
        cia_call_hook(cia.hooks.port_b_access, cia, clock);
    return value;
}

// The bus carries one read per cycle, so those that come at the same clock are taken to follow each other.
cpu_clock next_read_clock(cia_context &cia)
{
    // Three reads at clock 100 are taken as 100, 101 and 102. The offset starts again as soon as
    // the clock has moved past 100.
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
    // The clock has already been set back by this amount, so the sum is the old clock. The timers
    // have to reach it before their own clocks are shifted.
    run_timers(cia, *cia.clock + amount);
    for (cia_timer &timer : cia.timers)
        cia_timer_clock_overflow(timer, amount);
    // A read older than the amount becomes clock 0 instead of wrapping to a huge value.
    cia.icr_read_clock -= std::min(cia.icr_read_clock, amount);
    cia.read_clock -= std::min(cia.read_clock, amount);
    cia.tod_tick_clock -= amount;
}

template <void (*handler)(cia_context &)>
void serve_alarm(cpu_clock, void *cia)
{
    handler(*static_cast<cia_context *>(cia));
}

} // namespace

// Unlike cia_raise_interrupt(), this asserts the line at the given clock, without the cycle of
// delay and regardless of a recent ICR read. A masked source still leaves its flag.
void cia_signal_at_once(cia_context &cia, uint8_t source, cpu_clock clock)
{
    cia.interrupt_flags |= source;
    if (!is_unmasked(cia, source))
        return;
    cia.interrupt_flags |= icr_asserted;
    set_interrupt(cia, true, clock);
}

// Collects the flags as of the clock without clearing them or releasing the interrupt line.
uint8_t cia_update_flags(cia_context &cia, cpu_clock clock)
{
    run_timers(cia, clock);
    schedule_timers(cia);
    return cia.interrupt_flags;
}

// Name, kind and clock pointer have to be set before this call. The alarms and the clock guard
// keep the context's address, so it must not move afterwards.
void cia_init(cia_context &cia, alarm_context &alarms, interrupt_status &interrupts, clock_guard &guard)
{
    cia.log = log_open(cia.name);
    cia_timer_init(cia.timers[timer_a], *cia.clock,
                   alarm_new(alarms, cia.name + "_TA", serve_alarm<cia_ta_alarm>, &cia));
    cia_timer_init(cia.timers[timer_b], *cia.clock,
                   alarm_new(alarms, cia.name + "_TB", serve_alarm<cia_tb_alarm>, &cia));
    cia.tod_alarm = alarm_new(alarms, cia.name + "_TOD", serve_alarm<cia_tod_tick>, &cia);
    cia.interrupts = &interrupts;
    cia.source = interrupt_register_source(interrupts, cia.name);
    clock_guard_add_callback(
        guard, [](cpu_clock amount, void *data) { cia_clock_overflow(*static_cast<cia_context *>(data), amount); },
        &cia);
}

void cia_reset(cia_context &cia)
{
    cia.registers = {};
    // Hooks are called on a change, so a first store that leaves all pins high calls none.
    cia.old_port_a = 0xff;
    cia.old_port_b = 0xff;
    for (cia_timer &timer : cia.timers)
        cia_timer_reset(timer, *cia.clock);
    cia.icr_read_clock = 0;
    cia.read_clock = 0;
    cia.shift_count = 0;
    cia.sdr_pending = false;
    cia_tod_reset(cia);

    cia.interrupt_flags = 0;
    set_interrupt(cia, false, *cia.clock);
    cia_call_hook(cia.hooks.reset_hook, cia);
    cia.enabled = true;
}

// Without alarms the chip does nothing by itself, and the cleared flag makes the clock guard's
// callback skip it. A reset enables it again.
void cia_disable(cia_context &cia)
{
    for (cia_timer &timer : cia.timers)
        cia_timer_unschedule(timer);
    alarm_unset(cia.tod_alarm);
    cia.enabled = false;
}

uint8_t cia_read(cia_context &cia, uint16_t address)
{
    cia_call_hook(cia.hooks.before_read);
    // The value is kept for a read-modify-write instruction, whose first store writes it back.
    cia.last_read = read_register(cia, address & register_bits, next_read_clock(cia));
    return cia.last_read;
}

// Bypasses read_register(), so the flags stay pending and last_read keeps its value.
uint8_t cia_peek(cia_context &cia, uint16_t address)
{
    cia_call_hook(cia.hooks.before_read);
    return look_at(cia, address & register_bits, *cia.clock);
}

void cia_store(cia_context &cia, uint16_t address, uint8_t value)
{
    cia_call_hook(cia.hooks.before_store);
    // A read-modify-write instruction stores twice: the old value one cycle earlier, then the new
    // one. At clock 100 the chip sees last_read at 99 and the new value at 100, and both have
    // their side effects.
    if (*cia.rmw_flag)
        cia_store_internal(cia, address & register_bits, cia.last_read, *cia.clock - 1);
    cia_store_internal(cia, address & register_bits, value, *cia.clock);
}

void cia_set_sdr(cia_context &cia, uint8_t value)
{
    // While the port is set to output, an incoming byte is dropped, flag and all. Otherwise it
    // arrives whole, without bit timing.
    if (cia.registers[cia_cra] & cra_serial_output)
        return;
    cia.registers[cia_sdr] = value;
    cia_signal_at_once(cia, icr_serial, *cia.clock);
}

void cia_signal_flag(cia_context &cia)
{
    cia_signal_at_once(cia, icr_flag, *cia.clock);
}
