/*
 * Keeps the timer as a count that was true at a past clock and works out later counts on demand,
 * so an alarm is needed just for the timer interrupt. Reads and stores are decoded from address
 * bits, and those that touch the timer move that reference and set the alarm again. Flag changes
 * from the alarm, the registers, PA7 and a reset meet in riot_update_irq, which works out the
 * interrupt line. riot_init has to run before riot_reset, which uses the alarm made there, and
 * clock overflows are followed from a reset until riot_disable.
 */
#include "chips/riot.h"

#include "chips/port.h"
#include "core/heap.h"

#include <algorithm>

namespace
{

// The chip takes its commands from the address lines.
constexpr uint16_t address_low_bits = 0x03;    // a port register, a prescaler or the edge control
constexpr uint16_t address_reads_flags = 0x01; // rather than the timer
constexpr uint16_t address_not_ports = 0x04;
constexpr uint16_t address_timer_interrupt = 0x08;
constexpr uint16_t address_writes_timer = 0x10; // rather than the edge control

constexpr uint8_t flag_pa7 = 0x40;
constexpr uint8_t flag_timer = 0x80;
constexpr uint8_t edge_rising = 0x01;
constexpr uint8_t edge_interrupt = 0x02;

// Indexed by the low two address bits of a timer store. A snapshot's divider has to be one of
// these as well.
constexpr std::array<cpu_clock, 4> dividers = {1, 8, 64, 1024};

constexpr uint8_t snapshot_major = 0;
constexpr uint8_t snapshot_minor = 0;
constexpr uint8_t snapshot_line_asserted = 0x01;

void riot_update_irq(riot_context &riot, uint8_t flags)
{
    // PA7's flag is latched even when it may not interrupt. With flags 0x40 and an edge_control of
    // 0x01 the line stays off; a store that makes edge_control 0x03 comes through here again and
    // asserts it.
    const bool line = (flags & flag_timer) || ((flags & flag_pa7) && (riot.edge_control & edge_interrupt));
    // The hook hears of changes alone, and it runs while the context still has the old line and
    // flags.
    if (line != riot.interrupt_line && riot.hooks.set_interrupt)
        riot.hooks.set_interrupt(riot, line);
    riot.interrupt_line = line;
    riot.interrupt_flags = flags;
}

void run_free(riot_context &riot)
{
    // A timer store leaves at most 255 - 1 = 0xfe in start_count, so 0xff with a divider of 1 is
    // how catch_up_timer recognises the free run.
    riot.start_count = 0xff;
    riot.divider = 1;
}

// Once past zero the timer counts every cycle, round and round.
void catch_up_timer(riot_context &riot, cpu_clock clock)
{
    const bool running_free = riot.start_count == 0xff && riot.divider == 1;
    if (!running_free) {
        // The prescaled count lasts through the whole of its zero: from 9 with a divider of 8, 79
        // cycles give 79 / 8 = 9 and change nothing, while 80 give 10 and end it.
        if ((clock - riot.write_clock) / riot.divider <= riot.start_count)
            return;
        riot.write_clock += riot.start_count * riot.divider;
        run_free(riot);
    }
    // Whole turns of 256 cycles are dropped and the phase stays: 0x345 cycles after write_clock it
    // moves on by 0x300, and the count is 0xff - 0x45 = 0xba either way.
    riot.write_clock += (clock - riot.write_clock) & ~cpu_clock{0xff};
}

uint8_t timer_count(const riot_context &riot, cpu_clock clock)
{
    // With 9 at write_clock and a divider of 8, 20 cycles later this is 9 - 20 / 8 = 7. The 8-bit
    // result wraps below zero.
    return riot.start_count - (clock - riot.write_clock) / riot.divider;
}

void schedule_timer(riot_context &riot)
{
    // Due when the count reaches 0, so 9 * 8 = 72 cycles after write_clock for a count of 9 and a
    // divider of 8. Without the timer interrupt no alarm is set, and the timer's flag is not
    // raised.
    if (riot.timer_interrupt_enabled)
        alarm_set(riot.alarm, riot.write_clock + riot.start_count * riot.divider);
    else
        alarm_unset(riot.alarm);
}

void riot_timer_alarm(cpu_clock, void *chip)
{
    riot_context &riot = *static_cast<riot_context *>(chip);
    alarm_unset(riot.alarm);
    riot_update_irq(riot, riot.interrupt_flags | flag_timer);
}

uint8_t read_port(riot_context &riot, unsigned reg)
{
    if (reg == riot_ora)
        return riot.hooks.read_port_a(riot);
    if (reg == riot_orb)
        return riot.hooks.read_port_b(riot);
    return riot.ports[reg];
}

uint8_t read_timer(riot_context &riot, uint16_t address, cpu_clock clock)
{
    // Reading the timer acknowledges its interrupt, and address bit 3 decides anew whether another
    // may come. The catch-up has to precede schedule_timer, which relies on write_clock and
    // start_count.
    riot_update_irq(riot, riot.interrupt_flags & ~flag_timer);
    catch_up_timer(riot, *riot.clock);
    riot.timer_interrupt_enabled = address & address_timer_interrupt;
    schedule_timer(riot);
    // Several reads in one CPU cycle get successive clocks, so this one may lie past *riot.clock.
    return timer_count(riot, clock);
}

uint8_t read_flags(riot_context &riot)
{
    const uint8_t flags = riot.interrupt_flags;
    if (riot.timer_interrupt_enabled) {
        catch_up_timer(riot, *riot.clock);
        schedule_timer(riot);
    }
    // Only PA7's flag is acknowledged here; the timer's stays until the timer is read or written.
    // The caller gets the flags as they were before.
    riot_update_irq(riot, flags & ~flag_pa7);
    return flags;
}

void store_port(riot_context &riot, unsigned reg, uint8_t value)
{
    riot.ports[reg] = value;
    if (reg == riot_ora || reg == riot_ddra) {
        // The levels are worked out from the new registers, but old_port_a changes after the hook,
        // which can thus compare the two.
        const uint8_t levels = port_levels(riot.ports[riot_ora], riot.ports[riot_ddra]);
        if (riot.hooks.store_port_a)
            riot.hooks.store_port_a(riot, levels);
        riot.old_port_a = levels;
    } else {
        const uint8_t levels = port_levels(riot.ports[riot_orb], riot.ports[riot_ddrb]);
        if (riot.hooks.store_port_b)
            riot.hooks.store_port_b(riot, levels);
        riot.old_port_b = levels;
    }
}

// The first count comes with the write itself, so a 0 has run out at once.
void store_timer(riot_context &riot, uint16_t address, uint8_t value)
{
    uint8_t flags = riot.interrupt_flags & ~flag_timer;
    riot.write_clock = *riot.clock;
    riot.timer_interrupt_enabled = address & address_timer_interrupt;
    if (value != 0) {
        // A store of 10 with a divider of 8 becomes a count of 9, and its alarm is due 72 cycles
        // after the write.
        riot.start_count = value - 1;
        riot.divider = dividers[address & address_low_bits];
        schedule_timer(riot);
    } else {
        // There is nothing left to wait for, so the flag is raised here instead of by the alarm,
        // if the interrupt is enabled at all.
        run_free(riot);
        alarm_unset(riot.alarm);
        if (riot.timer_interrupt_enabled)
            flags |= flag_timer;
    }
    riot_update_irq(riot, flags);
}

void store_register(riot_context &riot, uint16_t address, uint8_t value)
{
    // Bit 2 clear selects the ports, then bit 4 the timer. Address 0x1d, for instance, starts the
    // timer with its interrupt enabled (0x08) and the second divider, 8.
    if (!(address & address_not_ports)) {
        store_port(riot, address & address_low_bits, value);
    } else if (address & address_writes_timer) {
        store_timer(riot, address, value);
    } else {
        // The setting is in the address and the value is ignored. A PA7 flag that is already
        // latched may now assert or release the line, hence the update.
        riot.edge_control = address & address_low_bits;
        riot_update_irq(riot, riot.interrupt_flags);
    }
}

void riot_clock_overflow(cpu_clock amount, void *chip)
{
    riot_context &riot = *static_cast<riot_context *>(chip);
    if (!riot.enabled)
        return;
    // The clock has already been lowered, so adding the amount gives the time before the jump, on
    // the same scale as write_clock. Both then move down together and the count is unaffected.
    catch_up_timer(riot, *riot.clock + amount);
    riot.write_clock -= amount;
    chip_read_clock_lower(riot.reads, amount);
}

} // namespace

void riot_init(riot_context &riot, alarm_context &alarms, clock_guard &guard)
{
    riot.log = log_open(riot.name);
    riot.alarm = alarm_new(alarms, riot.name + "T1", riot_timer_alarm, &riot);
    clock_guard_add_callback(guard, riot_clock_overflow, &riot);
}

void riot_reset(riot_context &riot)
{
    riot.ports = {};
    riot.old_port_a = riot.old_port_b = 0xff;
    riot.reads = {};
    riot.edge_control = 0;
    // Goes through the function so that the owner is told if the line was asserted.
    riot_update_irq(riot, 0);

    riot.write_clock = *riot.clock;
    run_free(riot);
    riot.timer_interrupt_enabled = false;
    schedule_timer(riot);

    if (riot.hooks.reset_hook)
        riot.hooks.reset_hook(riot);
    riot.enabled = true;
}

void riot_disable(riot_context &riot)
{
    alarm_unset(riot.alarm);
    riot.enabled = false;
}

uint8_t riot_read(riot_context &riot, uint16_t address)
{
    const cpu_clock clock = chip_read_clock_next(riot.reads, *riot.clock);
    if (!(address & address_not_ports))
        riot.last_read = read_port(riot, address & address_low_bits);
    else if (address & address_reads_flags)
        riot.last_read = read_flags(riot);
    else
        riot.last_read = read_timer(riot, address, clock);
    return riot.last_read;
}

void riot_store(riot_context &riot, uint16_t address, uint8_t value)
{
    // A read-modify-write instruction writes the old value back a cycle before the new one.
    if (*riot.rmw_flag) {
        // The clock is set back so that a timer store takes effect at the cycle of the first
        // write, and it must be restored before the second.
        --*riot.clock;
        store_register(riot, address, riot.last_read);
        ++*riot.clock;
    }
    store_register(riot, address, value);
}

void riot_signal_pa7(riot_context &riot, bool rising)
{
    const bool active = rising == ((riot.edge_control & edge_rising) != 0);
    riot_update_irq(riot, (riot.interrupt_flags & ~flag_pa7) | (active ? flag_pa7 : 0));
}

int riot_write_snapshot_module(riot_context &riot, snapshot &file)
{
    const cpu_clock now = *riot.clock;
    // Brings the count and the divider into agreement with the present clock before they are
    // written.
    catch_up_timer(riot, now);

    snapshot_module module = snapshot_module_create(file, riot.name, snapshot_major, snapshot_minor);
    snapshot_module_write_byte_array(module, riot.ports);
    snapshot_module_write_byte(module, riot.edge_control);
    snapshot_module_write_byte(module, riot.interrupt_flags | (riot.interrupt_line ? snapshot_line_asserted : 0));
    snapshot_module_write_byte(module, timer_count(riot, now));
    snapshot_module_write_word(module, riot.divider);
    // The cycles already spent in the current prescaler step. With a count of 7, a divider of 8
    // and 4 cycles spent, the reader sets write_clock 4 cycles back, and the next step comes 4
    // cycles later.
    snapshot_module_write_word(module, (now - riot.write_clock) % riot.divider);
    snapshot_module_write_byte(module, riot.timer_interrupt_enabled);
    return snapshot_module_close(module);
}

int riot_read_snapshot_module(riot_context &riot, snapshot &file)
{
    std::optional<snapshot_module> found = snapshot_module_open(file, riot.name);
    if (!found) {
        log_message(riot.log, "Could not find snapshot module %s", heap_shown_text(riot.name).c_str());
        return snapshot_module_missing(file, riot.name);
    }
    snapshot_module &module = *found;
    if (module.major_version != snapshot_major)
        return snapshot_module_report_version(module, riot.log, snapshot_major, snapshot_minor);

    snapshot_module_read_byte_array(module, riot.ports);
    // Unlike in a store, the old levels are set before the hooks run, since there is no change to
    // compare.
    riot.old_port_a = port_levels(riot.ports[riot_ora], riot.ports[riot_ddra]);
    riot.old_port_b = port_levels(riot.ports[riot_orb], riot.ports[riot_ddrb]);
    if (riot.hooks.restore_port_a)
        riot.hooks.restore_port_a(riot, riot.old_port_a);
    if (riot.hooks.restore_port_b)
        riot.hooks.restore_port_b(riot, riot.old_port_b);

    riot.edge_control = snapshot_module_read_byte(module);
    const uint8_t flags = snapshot_module_read_byte(module);
    riot.interrupt_flags = flags & (flag_timer | flag_pa7);
    riot.interrupt_line = flags & snapshot_line_asserted;
    // The line is put back through its own hook; set_interrupt is not called for a restored state.
    if (riot.interrupt_line && riot.hooks.restore_interrupt)
        riot.hooks.restore_interrupt(riot);

    riot.start_count = snapshot_module_read_byte(module);
    const cpu_clock divider = snapshot_module_read_word(module);
    // The divider is divided by in timer_count, so a 0 must not get through.
    if (std::ranges::find(dividers, divider) == dividers.end())
        return snapshot_module_reject(module);
    riot.divider = divider;
    riot.write_clock = *riot.clock - snapshot_module_read_word(module);
    riot.timer_interrupt_enabled = snapshot_module_read_byte(module) != 0;
    schedule_timer(riot);
    // A read clock from before the restore could be ahead of the restored one, and reads would go
    // on counting from it.
    riot.reads = {};
    return snapshot_module_close(module);
}
