/*
 * Models a chip with two handshaking ports, two timers and an interrupt register. The timers are
 * not stepped: each has a reference clock from which its count is computed, and an alarm that
 * raises its flag. PB7's timer output is likewise worked out when needed, by via_update_pb7, which
 * has to run before a change of the latch or mode takes effect. Flag changes end in
 * via_update_interrupt, which compares IFR with IER. via_init must come before via_reset, because
 * the reset uses the alarms and the interrupt source made there.
 */
#include "chips/via.h"

#include "chips/port.h"

#include <algorithm>

namespace
{

// IFR and IER.
constexpr uint8_t flag_ca2 = 0x01;
constexpr uint8_t flag_ca1 = 0x02;
constexpr uint8_t flag_cb2 = 0x08;
constexpr uint8_t flag_cb1 = 0x10;
constexpr uint8_t flag_t2 = 0x20;
constexpr uint8_t flag_t1 = 0x40;
constexpr uint8_t flag_any = 0x80;
constexpr uint8_t ier_set = 0x80;

constexpr uint8_t acr_t1_free_running = 0x40;
constexpr uint8_t acr_t1_drives_pb7 = 0x80;
constexpr uint8_t pin_pb7 = 0x80;

// Each half of the PCR has the active edge of C1 in its lowest bit and the mode of C2 above it.
enum class c2_mode { falling, independent_falling, rising, independent_rising, handshake, pulse, low, high };

// What differs between the two ports, so that one set of functions serves both. pcr_shift is the
// position of the port's half of the PCR, and c2_level points to the member that holds the output
// level.
struct control_lines {
    int pcr_shift;
    uint8_t c1_flag;
    uint8_t c2_flag;
    bool via_context::*c2_level;
};

constexpr control_lines lines_a{0, flag_ca1, flag_ca2, &via_context::ca2};
constexpr control_lines lines_b{4, flag_cb1, flag_cb2, &via_context::cb2};

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;
constexpr uint8_t snapshot_first_of_pair = 0x80; // timer 1 and CA2
constexpr uint8_t snapshot_second_of_pair = 0x40;

// With a PCR of 0x0a, port A's C2 has mode (0x0a >> 1) & 7 = 5, a pulse, and port B's has (0x0a >>
// 5) & 7 = 0, a falling input. store_pcr uses this form because its value is not yet in the
// register.
c2_mode mode_of(uint8_t pcr, const control_lines &lines)
{
    return static_cast<c2_mode>((pcr >> (lines.pcr_shift + 1)) & 7);
}

c2_mode mode_of(const via_context &via, const control_lines &lines)
{
    return mode_of(via.registers[via_pcr], lines);
}

// Bit 7 is kept out of both registers, here and in a restore, so that it cannot count as an
// interrupt. Reads add it.
bool wants_interrupt(const via_context &via)
{
    return via.registers[via_ifr] & via.registers[via_ier];
}

// The clock is the time at which the line changes. For a timer that is when its interrupt was due,
// which may be earlier than the present clock.
void via_update_interrupt(via_context &via, cpu_clock clock)
{
    interrupt_set_irq(*via.interrupts, via.irq_source, wants_interrupt(via), clock);
}

void raise_flag(via_context &via, uint8_t flag, cpu_clock clock)
{
    via.registers[via_ifr] |= flag;
    via_update_interrupt(via, clock);
}

void clear_flags(via_context &via, uint8_t flags)
{
    via.registers[via_ifr] &= ~flags;
    via_update_interrupt(via, *via.clock);
}

// An access to a port acknowledges its control lines, but for a C2 that is an independent input.
void acknowledge_lines(via_context &via, const control_lines &lines)
{
    const c2_mode mode = mode_of(via, lines);
    const bool independent = mode == c2_mode::independent_falling || mode == c2_mode::independent_rising;
    clear_flags(via, lines.c1_flag | (independent ? 0 : lines.c2_flag));
}

// In handshake mode C2 stays low until C1 answers; a pulse is over before the CPU can look.
void start_handshake(via_context &via, const control_lines &lines)
{
    const c2_mode mode = mode_of(via, lines);
    if (mode == c2_mode::handshake || mode == c2_mode::pulse)
        via.*lines.c2_level = mode == c2_mode::pulse;
}

void signal_c1(via_context &via, const control_lines &lines, via_edge edge)
{
    // A set bit in the PCR makes the rising edge the active one; the other edge has no effect at
    // all.
    const bool rising_is_active = (via.registers[via_pcr] >> lines.pcr_shift) & 1;
    if (rising_is_active != (edge == via_edge::rising))
        return;
    // The answer ends the handshake, and C2 is high again before the interrupt is raised.
    if (mode_of(via, lines) == c2_mode::handshake)
        via.*lines.c2_level = true;
    raise_flag(via, lines.c1_flag, *via.clock);
}

void signal_c2(via_context &via, const control_lines &lines, via_edge edge)
{
    const c2_mode mode = mode_of(via, lines);
    // Relies on the order of c2_mode: the four input modes come before handshake, and those from
    // rising on want the rising edge. An output mode ignores the pin.
    if (mode < c2_mode::handshake && (mode >= c2_mode::rising) == (edge == via_edge::rising))
        raise_flag(via, lines.c2_flag, *via.clock);
}

void arm(via_timer &timer, cpu_clock clock)
{
    // The due time is kept beside the alarm so that deliver_interrupts_before can tell whether the
    // interrupt is pending without asking the alarm.
    timer.armed = true;
    timer.interrupt_clock = clock;
    alarm_set(timer.alarm, clock);
}

// Leaves interrupt_clock alone, and via_t2_alarm still reads it afterwards.
void disarm(via_timer &timer)
{
    timer.armed = false;
    alarm_unset(timer.alarm);
}

// Timer 1 counts N, N - 1, ..., 0, $FFFF and is then reloaded. Its reference is the clock of an $FFFF.
cpu_clock t1_period(const via_context &via)
{
    // A latch of 4 gives 4, 3, 2, 1, 0, $FFFF, which is 6 cycles.
    return via.t1.latch + 2u;
}

uint16_t t1_count(const via_context &via)
{
    const cpu_clock now = *via.clock;
    // Until the reference the count is the distance to it: 0 one cycle before, and $FFFF in the
    // reference cycle itself.
    if (now <= via.t1.reference)
        return via.t1.reference - now - 1;
    // Past the reference it runs from the latch again. With a latch of 4, one cycle after gives 4
    // - 0 = 4, five give 0, and six give 4 - 5, which is $FFFF in 16 bits.
    return via.t1.latch - (now - via.t1.reference - 1) % t1_period(via);
}

uint16_t t2_count(const via_context &via)
{
    // Timer 2 is not reloaded; it runs on below zero and wraps in 16 bits. The reference is one
    // cycle past the first $FFFF, so there the result is -2, or $FFFE.
    return via.t2.reference - *via.clock - 2;
}

void via_t1_alarm(cpu_clock, void *chip)
{
    via_context &via = *static_cast<via_context *>(chip);
    // Works from the time the interrupt was due, not from the present clock, so a late alarm does
    // not shift the following ones.
    const cpu_clock clock = via.t1.interrupt_clock;
    if (via.registers[via_acr] & acr_t1_free_running)
        arm(via.t1, clock + t1_period(via));
    else
        disarm(via.t1);
    raise_flag(via, flag_t1, clock);
}

void via_t2_alarm(cpu_clock, void *chip)
{
    via_context &via = *static_cast<via_context *>(chip);
    disarm(via.t2);
    raise_flag(via, flag_t2, via.t2.interrupt_clock);
}

// The CPU serves alarms between instructions only, and an access within one must not miss them.
void deliver_interrupts_before(via_context &via, cpu_clock clock)
{
    // An interrupt due exactly at the given clock is not delivered. A read passes the present
    // clock and so leaves out that cycle, while a peek and a snapshot pass one more to include it.
    // The alarm functions ignore their first argument, hence the 0.
    if (via.t1.armed && via.t1.interrupt_clock < clock)
        via_t1_alarm(0, &via);
    if (via.t2.armed && via.t2.interrupt_clock < clock)
        via_t2_alarm(0, &via);
}

// Works out PB7 and moves timer 1's reference to its next underflow. Only then does a new latch value count.
void via_update_pb7(via_context &via, cpu_clock clock)
{
    via_pb7_state &pb7 = via.pb7;
    pb7.after_underflow = false;
    // A reference equal to the clock is an underflow in progress. It is not counted until a later
    // clock, and pb7_level allows for it meanwhile.
    if (clock > via.t1.reference) {
        const cpu_clock period = t1_period(via);
        const cpu_clock elapsed = clock - via.t1.reference - 1;
        // With a latch of 4, a reference of 100 and a clock of 107, elapsed is 6 and the period 6,
        // so there were 2 underflows, at 100 and 106. The reference moves to 112 and
        // after_underflow is set, as 107 directly follows one.
        const cpu_clock underflows = elapsed / period + 1;
        const bool one_shot = !(via.registers[via_acr] & acr_t1_free_running);
        // After a start the toggle is false, so the first underflow forces PB7 high in one-shot
        // mode, and later ones do not bring it down. An underflow that was in progress when the
        // ACR was written is left out of the count.
        if (one_shot && (underflows - pb7.underflow_at_acr_write > 1 || !pb7.toggle)) {
            pb7.forced_high = true;
            pb7.underflow_at_acr_write = false;
        }
        // Two underflows cancel out, so only an odd number changes the toggle.
        pb7.toggle ^= underflows & 1;
        pb7.after_underflow = elapsed % period == 0;
        via.t1.reference += underflows * period;
    }
    pb7.underflow = clock == via.t1.reference;
    // Taken over last, because the periods above ran with the old latch. Stores therefore put the
    // new byte in the register and then call this function.
    via.t1.latch = via.registers[via_t1_latch_low] | via.registers[via_t1_latch_high] << 8;
}

bool pb7_level(const via_context &via)
{
    // In the cycle of an underflow the pin has already changed but the toggle has not, hence the
    // comparison. forced_high overrides both.
    return via.pb7.toggle != via.pb7.underflow || via.pb7.forced_high;
}

uint8_t read_port_b(via_context &via, cpu_clock clock)
{
    via.input_latch_b = via.hooks.read_port_b(via);
    const uint8_t value = port_merge(via.registers[via_orb], via.registers[via_ddrb], via.input_latch_b);
    if (!(via.registers[via_acr] & acr_t1_drives_pb7))
        return value;
    // When timer 1 drives PB7, its level replaces bit 7 whatever the direction register says.
    via_update_pb7(via, clock);
    return (value & ~pin_pb7) | (pb7_level(via) ? pin_pb7 : 0);
}

// A register's value, without touching a flag or a control line.
uint8_t register_value(via_context &via, unsigned reg, cpu_clock clock)
{
    switch (reg) {
    case via_orb: return read_port_b(via, clock);
    case via_ora:
    // Port A's byte is used as the hook returns it, without the merge done for port B.
    case via_ora_no_handshake: return via.input_latch_a = via.hooks.read_port_a(via, false);
    case via_t1_low: return t1_count(via) & 0xff;
    case via_t1_high: return t1_count(via) >> 8;
    case via_t2_low: return t2_count(via) & 0xff;
    case via_t2_high: return t2_count(via) >> 8;
    // Bit 7 is derived at each read and is set while an enabled flag is set.
    case via_ifr: return via.registers[via_ifr] | (wants_interrupt(via) ? flag_any : 0);
    case via_ier: return via.registers[via_ier] | ier_set;
    default: return via.registers[reg];
    }
}

bool pulses_ca2(const via_context &via)
{
    return mode_of(via, lines_a) == c2_mode::pulse;
}

uint8_t read_register(via_context &via, unsigned reg, cpu_clock clock)
{
    // The side effects come first and the value after them. Reading port B acknowledges its lines
    // but starts no handshake; that takes a write.
    switch (reg) {
    case via_orb: acknowledge_lines(via, lines_b); break;
    case via_ora:
        acknowledge_lines(via, lines_a);
        start_handshake(via, lines_a);
        // Returns here because the hook must be told of a CA2 pulse, which register_value does not
        // do.
        return via.input_latch_a = via.hooks.read_port_a(via, pulses_ca2(via));
    // Reading the low byte of a counter acknowledges its timer; reading the high byte does not.
    case via_t1_low: clear_flags(via, flag_t1); break;
    case via_t2_low: clear_flags(via, flag_t2); break;
    }
    return register_value(via, reg, clock);
}

void drive_port_a(via_context &via, bool handshake)
{
    const uint8_t levels = port_levels(via.registers[via_ora], via.registers[via_ddra]);
    if (via.hooks.store_port_a)
        via.hooks.store_port_a(via, levels, handshake);
    // Set after the hook, which can compare the new levels with the old. drive_port_b does the
    // same.
    via.old_port_a = levels;
}

void drive_port_b(via_context &via)
{
    const uint8_t levels = port_levels(via.registers[via_orb], via.registers[via_ddrb]);
    if (via.hooks.store_port_b)
        via.hooks.store_port_b(via, levels);
    via.old_port_b = levels;
}

void start_t1(via_context &via, cpu_clock clock)
{
    // Settles what the old run did to PB7 and takes the new latch, on which the period in the next
    // line depends. The toggle is cleared after it, since it may change it.
    via_update_pb7(via, clock);
    // For a latch of 4 written at clock 100 the reference is 106. The CPU's clock is then 101, at
    // which t1_count gives 106 - 101 - 1 = 4.
    via.t1.reference = clock + t1_period(via);
    arm(via.t1, via.t1.reference);
    via.pb7.toggle = false;
    via.pb7.forced_high = false;
    clear_flags(via, flag_t1);
}

void start_t2(via_context &via, cpu_clock clock)
{
    via.t2.latch = via.registers[via_t2_low] | via.registers[via_t2_high] << 8;
    // For a latch of 5 written at clock 100 the reference is 108: the count is 5 at 101, 0 at 106
    // and $FFFF at 107, which is when the interrupt is due.
    via.t2.reference = clock + via.t2.latch + 3;
    arm(via.t2, via.t2.reference - 1);
    clear_flags(via, flag_t2);
}

void store_acr(via_context &via, uint8_t value, cpu_clock clock)
{
    // The time so far belongs to the old mode, so it has to be settled before the register
    // changes.
    via_update_pb7(via, clock);

    via_pb7_state &pb7 = via.pb7;
    const uint8_t old = via.registers[via_acr];
    // Chosen so that pb7_level is true whether or not an underflow is in progress: the pin starts
    // high when timer 1 takes it over.
    if (value & ~old & acr_t1_drives_pb7)
        pb7.toggle = !pb7.underflow;
    if ((value ^ old) & acr_t1_free_running) {
        pb7.toggle ^= pb7.underflow_at_acr_write;
        // A change to free running in the cycle of an underflow or in the one after sets
        // forced_high afresh, and a latch of 0 is a case of its own.
        if ((value & acr_t1_free_running) && (pb7.underflow || pb7.after_underflow)) {
            pb7.forced_high = via.t1.latch != 0;
            if (via.t1.latch == 0 && (old & acr_t1_drives_pb7) && pb7.underflow && !pb7.after_underflow)
                pb7.toggle = !pb7.toggle;
        }
    }
    // Kept for the next update, which leaves this underflow out of its one-shot count.
    pb7.underflow_at_acr_write = pb7.underflow;
    via.registers[via_acr] = value;
}

void store_pcr(via_context &via, uint8_t value)
{
    // A fixed low is the one mode that starts low. A handshake or a pulse idles high until the
    // next port access.
    via.ca2 = mode_of(value, lines_a) != c2_mode::low;
    via.cb2 = mode_of(value, lines_b) != c2_mode::low;
    if (via.hooks.store_pcr)
        via.hooks.store_pcr(via, value);
    // Stored after the hook, which can still see the old PCR in the context.
    via.registers[via_pcr] = value;
}

void store_register(via_context &via, unsigned reg, uint8_t value)
{
    // The CPU's clock already counts the cycle of the write.
    const cpu_clock clock = *via.clock - 1;

    switch (reg) {
    case via_orb:
        // The acknowledgement and the handshake belong to the data register. A write of the
        // direction register joins below, for the levels alone.
        acknowledge_lines(via, lines_b);
        start_handshake(via, lines_b);
        [[fallthrough]];
    case via_ddrb:
        via.registers[reg] = value;
        drive_port_b(via);
        break;
    case via_ora:
        acknowledge_lines(via, lines_a);
        start_handshake(via, lines_a);
        via.registers[via_ora] = value;
        drive_port_a(via, pulses_ca2(via));
        break;
    case via_ora_no_handshake:
    case via_ddra:
        // Both ways to write port A share one register; this one leaves the flags and CA2 alone.
        via.registers[reg == via_ddra ? via_ddra : via_ora] = value;
        drive_port_a(via, false);
        break;
    case via_t1_low:
    case via_t1_latch_low:
        // The low byte goes to the latch under either address. The running count is not disturbed,
        // and the new value counts from the next reload or start.
        via.registers[via_t1_latch_low] = value;
        via_update_pb7(via, clock);
        break;
    case via_t1_high:
        // Writing the high counter byte is what starts the timer, with the low byte latched
        // earlier.
        via.registers[via_t1_latch_high] = value;
        start_t1(via, clock);
        break;
    case via_t1_latch_high:
        via.registers[reg] = value;
        via_update_pb7(via, clock);
        clear_flags(via, flag_t1);
        break;
    case via_t2_high:
        // The low byte has been waiting in its register since an ordinary store, and start_t2
        // joins the two.
        via.registers[reg] = value;
        start_t2(via, clock);
        break;
    case via_acr: store_acr(via, value, clock); break;
    case via_pcr: store_pcr(via, value); break;
    // A 1 clears its flag, so writing back what was read acknowledges just those interrupts.
    case via_ifr: clear_flags(via, value); break;
    case via_ier:
        // Bit 7 chooses between setting and clearing the other bits given: 0xc0 enables timer 1,
        // 0x40 disables it, and the rest stay as they are.
        if (value & ier_set)
            via.registers[via_ier] |= value & ~ier_set;
        else
            via.registers[via_ier] &= ~value;
        // A flag that was already set may now interrupt, or no longer do so.
        via_update_interrupt(via, *via.clock);
        break;
    default: via.registers[reg] = value; break;
    }
}

void via_clock_overflow(cpu_clock amount, void *chip)
{
    via_context &via = *static_cast<via_context *>(chip);
    if (!via.enabled)
        return;

    // With its reference ahead of the clock, timer 1 keeps its phase across the jump.
    via_update_pb7(via, *via.clock + amount);
    for (via_timer *timer : {&via.t1, &via.t2}) {
        timer->reference -= amount;
        timer->interrupt_clock -= amount;
    }
    chip_read_clock_lower(via.reads, amount);
}

uint8_t pack_pair(bool first, bool second)
{
    return (first ? snapshot_first_of_pair : 0) | (second ? snapshot_second_of_pair : 0);
}

void restore_ports(via_context &via)
{
    via.old_port_a = port_levels(via.registers[via_ora], via.registers[via_ddra]);
    via.old_port_b = port_levels(via.registers[via_orb], via.registers[via_ddrb]);
    if (via.hooks.restore_port_a)
        via.hooks.restore_port_a(via, via.old_port_a);
    if (via.hooks.restore_port_b)
        via.hooks.restore_port_b(via, via.old_port_b);
}

void read_timers(via_context &via, snapshot_module &module)
{
    const cpu_clock now = *via.clock;

    via.t1.latch = snapshot_module_read_word(module);
    via.registers[via_t1_latch_low] = via.t1.latch & 0xff;
    via.registers[via_t1_latch_high] = via.t1.latch >> 8;
    const uint16_t count = snapshot_module_read_word(module);
    // Undoes t1_count. A count of 4 puts the reference 5 cycles ahead, while $FFFF means that the
    // underflow is now. With a latch of $FFFF the two cannot be told apart, and the count is taken
    // as a fresh reload.
    const bool in_underflow = count == 0xffff && via.t1.latch != 0xffff;
    via.t1.reference = in_underflow ? now : now + count + 1;

    via.registers[via_t2_low] = snapshot_module_read_byte(module);
    // Undoes the 2 that t2_count subtracts.
    via.t2.reference = now + snapshot_module_read_word(module) + 2;

    disarm(via.t1);
    disarm(via.t2);
    const uint8_t armed = snapshot_module_read_byte(module);
    // The writer delivers an interrupt of the current cycle before saving, so a timer that is
    // still armed in its underflow is waiting for the next one, a period later.
    if (armed & snapshot_first_of_pair)
        arm(via.t1, in_underflow ? now + t1_period(via) : via.t1.reference);
    if (armed & snapshot_second_of_pair)
        arm(via.t2, via.t2.reference - 1);
}

constexpr via_register snapshot_port_registers[] = {via_ora, via_ddra, via_orb, via_ddrb};
constexpr via_register snapshot_control_registers[] = {via_sr, via_acr, via_pcr, via_ifr, via_ier};

} // namespace

void via_init(via_context &via, alarm_context &alarms, interrupt_status &interrupts, clock_guard &guard)
{
    // The first module name is the one that snapshots are written under; a restore tries the
    // others as well.
    via.log = log_open(via.module_names.front());
    via.t1.alarm = alarm_new(alarms, via.name + "T1", via_t1_alarm, &via);
    via.t2.alarm = alarm_new(alarms, via.name + "T2", via_t2_alarm, &via);
    via.interrupts = &interrupts;
    via.irq_source = interrupt_register_source(interrupts, via.name);
    clock_guard_add_callback(guard, via_clock_overflow, &via);
}

void via_reset(via_context &via)
{
    // The ranges rest on the order of via_register: the ports become 0 and the timer bytes $FF, in
    // step with the latches below. The shift register lies between the last two ranges and keeps
    // its value.
    std::fill(via.registers.begin(), via.registers.begin() + via_t1_low, 0);
    std::fill(via.registers.begin() + via_t1_low, via.registers.begin() + via_sr, 0xff);
    std::fill(via.registers.begin() + via_acr, via.registers.end(), 0);
    for (via_timer *timer : {&via.t1, &via.t2}) {
        timer->latch = 0xffff;
        timer->reference = *via.clock;
        disarm(*timer);
    }
    via.pb7 = {};
    via.reads = {};
    // IFR and IER are 0 by now, so this releases the line.
    via_update_interrupt(via, *via.clock);
    via.old_port_a = via.old_port_b = 0xff;
    via.ca2 = via.cb2 = true;
    if (via.hooks.reset_hook)
        via.hooks.reset_hook(via);
    via.enabled = true;
}

void via_disable(via_context &via)
{
    disarm(via.t1);
    disarm(via.t2);
    via.enabled = false;
}

uint8_t via_read(via_context &via, uint16_t address)
{
    const unsigned reg = address & 0x0f;
    const cpu_clock clock = chip_read_clock_next(via.reads, *via.clock);
    // A timer interrupt due before this cycle must be in IFR before it is read, and before a read
    // of a counter clears it; otherwise its alarm would raise it again afterwards.
    if (reg >= via_t1_low && reg <= via_ier)
        deliver_interrupts_before(via, *via.clock);
    return via.last_read = read_register(via, reg, clock);
}

uint8_t via_peek(via_context &via, uint16_t address)
{
    // No flag is acknowledged and no handshake started, but the port hooks still run and
    // interrupts that are due are delivered.
    deliver_interrupts_before(via, *via.clock + 1);
    return register_value(via, address & 0x0f, *via.clock);
}

void via_store(via_context &via, uint16_t address, uint8_t value)
{
    // A read-modify-write instruction writes the old value back a cycle before the new one.
    if (*via.rmw_flag) {
        // store_register derives its clock from this one, so the first write counts a cycle
        // earlier. The clock must be restored before the second.
        --*via.clock;
        store_register(via, address & 0x0f, via.last_read);
        ++*via.clock;
    }
    store_register(via, address & 0x0f, value);
}

void via_signal_line(via_context &via, via_line line, via_edge edge)
{
    const control_lines &lines = line == via_line::ca1 || line == via_line::ca2 ? lines_a : lines_b;
    if (line == via_line::ca1 || line == via_line::cb1)
        signal_c1(via, lines, edge);
    else
        signal_c2(via, lines, edge);
}

int via_write_snapshot_module(via_context &via, snapshot &file)
{
    // Brings flags, reference and latch up to the present cycle, so that the values below agree
    // with one another. The reader takes them in this same order.
    deliver_interrupts_before(via, *via.clock + 1);
    via_update_pb7(via, *via.clock);

    snapshot_module module = snapshot_module_create(file, via.module_names.front(), snapshot_major, snapshot_minor);
    for (const via_register reg : snapshot_port_registers)
        snapshot_module_write_byte(module, via.registers[reg]);
    snapshot_module_write_word(module, via.t1.latch);
    snapshot_module_write_word(module, t1_count(via));
    snapshot_module_write_byte(module, via.registers[via_t2_low]);
    snapshot_module_write_word(module, t2_count(via));
    snapshot_module_write_byte(module, pack_pair(via.t1.armed, via.t2.armed));
    for (const via_register reg : snapshot_control_registers)
        snapshot_module_write_byte(module, via.registers[reg]);
    snapshot_module_write_byte(module, pb7_level(via) ? pin_pb7 : 0);
    snapshot_module_write_byte(module, 0); // the shift register's bit count
    snapshot_module_write_byte(module, pack_pair(via.ca2, via.cb2));
    snapshot_module_write_byte(module, via.input_latch_a);
    snapshot_module_write_byte(module, via.input_latch_b);
    return snapshot_module_close(module);
}

int via_read_snapshot_module(via_context &via, snapshot &file)
{
    std::optional<snapshot_module> found;
    // The first name that opens is used, and the later ones are not tried.
    for (const std::string &name : via.module_names) {
        if (!found)
            found = snapshot_module_open(file, name);
    }
    if (!found)
        return snapshot_module_missing(file, via.module_names.front());
    snapshot_module &module = *found;
    if (module.major_version != snapshot_major)
        return snapshot_module_report_version(module, via.log, snapshot_major, snapshot_minor);

    for (const via_register reg : snapshot_port_registers)
        via.registers[reg] = snapshot_module_read_byte(module);
    restore_ports(via);
    read_timers(via, module);

    for (const via_register reg : snapshot_control_registers)
        via.registers[reg] = snapshot_module_read_byte(module);
    // A module may carry the bit 7 that a CPU read would show, and wants_interrupt must not see
    // it.
    via.registers[via_ifr] &= ~flag_any;
    via.registers[via_ier] &= ~ier_set;
    interrupt_set_irq_without_clock(*via.interrupts, via.irq_source, wants_interrupt(via));

    // The module has PB7's level, which in the cycle of an underflow is ahead of the toggle.
    const bool level = snapshot_module_read_byte(module) != 0;
    // Undoes pb7_level: a high level in the cycle of an underflow means that the toggle is still
    // false and turns true at the next update.
    via.pb7 = {.toggle = level != (via.t1.reference == *via.clock)};
    snapshot_module_read_byte(module);
    const uint8_t c2_levels = snapshot_module_read_byte(module);
    via.ca2 = c2_levels & snapshot_first_of_pair;
    via.cb2 = c2_levels & snapshot_second_of_pair;
    if (via.hooks.restore_pcr)
        via.hooks.restore_pcr(via, via.registers[via_pcr]);
    via.input_latch_a = snapshot_module_read_byte(module);
    via.input_latch_b = snapshot_module_read_byte(module);
    return snapshot_module_close(module);
}
