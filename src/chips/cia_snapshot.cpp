// The 6526's snapshot module, which has the name of the chip.
#include "chips/cia_internal.h"

namespace
{

// Reading refuses a module of another major version, while the minor version tells which trailing
// fields exist: timer state words from 1, shift register and pending byte from 2. A field added at
// the end therefore needs a higher minor version and a matching check in the reader.
constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 2;

constexpr uint8_t saved_timer_a_out = 0x04; // timer B's are one bit higher
constexpr uint8_t saved_timer_a_toggle = 0x40;
constexpr uint8_t saved_tod_latched = 0x01;
constexpr uint8_t saved_tod_stopped = 0x02;
// The bias keeps 0 free to mean that no recent read is recorded. An age of 5 cycles is saved as
// 133, and the greatest age, 120, as 248, which still fits the byte.
constexpr int saved_icr_read_bias = 128;
constexpr int saved_icr_read_max_age = 120;

// The span views the live registers PRA, PRB, DDRA and DDRB, so reading a module into it changes
// the chip directly.
std::span<uint8_t> port_registers(cia_context &cia)
{
    return std::span(cia.registers).subspan(cia_pra, 4);
}

// Covers SDR, the interrupt mask in the ICR's place, CRA and CRB, in the order of the register
// file.
std::span<uint8_t> control_registers(cia_context &cia)
{
    return std::span(cia.registers).subspan(cia_sdr, 4);
}

// Timer A uses bits 2 and 6, timer B bits 3 and 7. Reading takes only the toggle bits back.
uint8_t saved_timer_outputs(const cia_context &cia)
{
    uint8_t outputs = 0;
    for (const cia_timer_index index : both_timers) {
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
uint16_t settled_state(cia_timer_index index, uint8_t control)
{
    // A force load is a strobe, not a lasting mode; left in, it would soon replace the restored
    // counter with the latch.
    uint16_t state = cia_timer_inputs(index, control & ~control_force_load);
    // Fills the count pipeline, or a running timer would lose two cycles before its first count.
    // CRA = 0x11 gives inputs 0x21 and a state of 0x863.
    if ((state & timer_start) && (state & timer_phi2_input))
        state |= timer_count2 | timer_count3 | timer_counted;
    if (state & timer_oneshot)
        state |= timer_oneshot0 | timer_oneshot1;
    return state;
}

void restore_ports(cia_context &cia, snapshot_module &module)
{
    snapshot_module_read_byte_array(module, port_registers(cia));
    // Input pins read high: PRA = 0x05 with DDRA = 0x0f gives 0xf5. Both levels are in place
    // before either hook runs.
    cia.old_port_a = cia_pin_levels(cia, cia_pra, cia_ddra);
    cia.old_port_b = cia_pin_levels(cia, cia_prb, cia_ddrb);
    cia_call_hook(cia.hooks.restore_port_a, cia, *cia.clock, cia.old_port_a);
    cia_call_hook(cia.hooks.restore_port_b, cia, *cia.clock, cia.old_port_b);
}

void restore_interrupt(cia_context &cia)
{
    if (cia.kind == interrupt_kind::nmi)
        interrupt_set_nmi_without_clock(*cia.interrupts, cia.source, cia.interrupt_line);
    else
        interrupt_set_irq_without_clock(*cia.interrupts, cia.source, cia.interrupt_line);
}

} // namespace

int cia_write_snapshot_module(cia_context &cia, snapshot &file)
{
    // This has to come before any field is written, as it advances the timers whose counters and
    // states are saved below. The flags stay set, so saving does not acknowledge an interrupt.
    const uint8_t interrupt_flags = cia_update_flags(cia, *cia.clock);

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
    // Saved as a distance from the present clock, so the module can be loaded at a different clock
    // value.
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
        return snapshot_module_missing(file, cia.name);
    snapshot_module &module = *found;
    // Checked before the reset, so that a refused module leaves the chip as it was.
    if (module.major_version != snapshot_major)
        return snapshot_module_report_version(module, cia.log, snapshot_major, snapshot_minor);

    // Fields that an older module lacks keep what the reset gave them.
    cia_reset(cia);
    restore_ports(cia, module);
    // Counters and latches wait here because a timer is restored in one go, together with a state
    // that comes later in the module or is derived from its control register.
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
    // A saved 133 puts the read 5 cycles before the present clock; 0 leaves the value from the
    // reset.
    if (const uint8_t icr_read = snapshot_module_read_byte(module))
        cia.icr_read_clock = *cia.clock - (icr_read - saved_icr_read_bias);
    const uint8_t tod_flags = snapshot_module_read_byte(module);
    cia.tod_stopped = tod_flags & saved_tod_stopped;
    cia.tod_latched = tod_flags & saved_tod_latched;
    snapshot_module_read_byte_array(module, cia.tod_latch);
    cia_tod_schedule_tick(cia, snapshot_module_read_dword(module));

    for (const cia_timer_index index : both_timers) {
        // The control registers must have been read by now, since version 1.0 derives the state
        // from them. Nothing else in this loop reads from the module, so the two state words are
        // taken one after the other.
        const uint16_t state = module.minor_version >= 1 ? snapshot_module_read_word(module)
                                                         : settled_state(index, cia_control_of(cia, index));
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
