/*
 * Tracks which sources assert the IRQ and NMI lines of a CPU, and gathers in one word of pending
 * bits what the CPU must attend to. Sources register for a number and then set their lines by it;
 * counts of asserted lines decide the pending bits. Resets, DMA, monitor requests and traps share
 * the same word. Snapshots store the clocks and the state separately, and only the machine's own
 * requests are taken from them.
 */
#include "core/interrupt.h"

#include "core/log.h"
#include "core/machine_state.h"
#include "core/snapshot.h"

#include <ranges>
#include <utility>

namespace
{

constexpr size_t max_steals = 10007;

// These stand for the debugger and the user interface, not for the machine, so no snapshot changes them.
constexpr unsigned host_requests = pending_trap | pending_monitor;
constexpr unsigned machine_requests = pending_nmi | pending_irq | pending_reset | pending_dma | pending_irq_due;

void clear_lines(interrupt_status &status)
{
    for (interrupt_source &source : status.sources)
        source.lines = 0;
    status.irq_count = 0;
    status.nmi_count = 0;
}

// Sets or clears a source's line and says whether the change has to be counted.
bool mark_line(interrupt_status &status, unsigned source, unsigned line, bool asserted, int count)
{
    // A number that was never registered is ignored.
    if (source >= status.sources.size())
        return false;
    unsigned &lines = status.sources[source].lines;
    // A source that repeats its state is not counted twice. While counting, a release is also
    // refused when the count is already 0, so the count cannot turn negative.
    if (asserted == bool(lines & line) || (status.counting && !asserted && count <= 0))
        return false;
    lines ^= line;
    return status.counting;
}

bool line_is_asserted(const interrupt_status &status, unsigned source, unsigned line)
{
    return source < status.sources.size() && (status.sources[source].lines & line);
}

} // namespace

void interrupt_status_init(interrupt_status &status, const unsigned *last_opcode_info)
{
    status.sources.clear();
    // Only the pointer is kept, so the value must outlive the status; null is allowed and means
    // that no instruction delays an interrupt.
    status.last_opcode_info = last_opcode_info;
}

void interrupt_status_reset(interrupt_status &status)
{
    clear_lines(status);
    // The sources move across with their names, so numbers given out earlier stay valid. The other
    // fields return to their defaults, which drops pending requests, recorded steals, callbacks
    // and any scheduled trap.
    status = {.last_opcode_info = status.last_opcode_info, .sources = std::move(status.sources)};
}

void interrupt_status_shift_clocks(interrupt_status &status, cpu_clock amount, int direction)
{
    for (cpu_clock *clock : {&status.irq_clock, &status.nmi_clock, &status.last_steal_clock}) {
        if (direction > 0)
            *clock += amount;
        else if (direction < 0)
            *clock -= std::min(*clock, amount);
    }
}

unsigned interrupt_register_source(interrupt_status &status, std::string name)
{
    status.sources.push_back({std::move(name)});
    // Numbers follow the order of registration from 0, so they hold only until
    // interrupt_status_init() clears the list.
    return unsigned(status.sources.size() - 1);
}

void interrupt_record_steal(interrupt_status &status, cpu_clock offset, cpu_clock clock)
{
    // Once the list is full, further steals are dropped.
    if (status.steals.size() < max_steals)
        status.steals.push_back({offset, clock});
}

// Gives the clock to use for a line that changed while the bus was taken. The steals are searched
// from the newest back to the one under way at that clock, whose offset gives the cycles left.
// With steals of offset 5 at clock 100 and offset 2 at 110, a change at 107 finds the first; only
// 110 - 107 - 1 = 2 cycles fit before the second, so 2 + 2 = 4 are left. That reaches the delay,
// and the result lies delay + 1 before the last steal.
cpu_clock interrupt_adjust_clock_for_stolen_cycles(const interrupt_status &status, cpu_clock clock)
{
    const bool delayed = status.last_opcode_info && (*status.last_opcode_info & opcode_info_delays_interrupt);
    const cpu_clock delay = delayed ? 2 : 1;

    // Find how many cycles the instruction still had to run when the line changed.
    cpu_clock cycles_left = 0;
    // Stands for a steal that never comes, so that the newest one is not capped below. With no
    // steals at all, no cycles are left and the last steal's clock is returned.
    interrupt_steal later{.offset = 0, .clock = clock_never};
    for (const interrupt_steal &steal : status.steals | std::views::reverse) {
        cycles_left = steal.offset;
        if (clock >= steal.clock - 1)
            break;
        later = steal;
    }
    const cpu_clock before_later_steal = later.clock - clock - 1;
    if (cycles_left - later.offset > before_later_steal)
        cycles_left = later.offset + before_later_steal;

    // With enough of them the CPU has seen the line in time; otherwise it sees it when the bus comes back.
    return cycles_left >= delay ? status.last_steal_clock - (delay + 1) : status.last_steal_clock;
}

void interrupt_set_irq_report_bad_count()
{
    log_error(log_default, "interrupt_set_irq(): wrong nirq!");
}

void interrupt_set_nmi_report_bad_count()
{
    log_error(log_default, "interrupt_set_nmi(): wrong nnmi!");
}

void interrupt_set_irq_without_clock(interrupt_status &status, unsigned source, bool asserted)
{
    if (!mark_line(status, source, pending_irq, asserted, status.irq_count))
        return;
    if (asserted) {
        status.irq_count++;
        status.pending |= pending_irq;
    } else if (--status.irq_count == 0) {
        status.pending &= ~pending_irq;
    }
}

void interrupt_set_nmi_without_clock(interrupt_status &status, unsigned source, bool asserted)
{
    if (!mark_line(status, source, pending_nmi, asserted, status.nmi_count))
        return;
    if (asserted) {
        // NMI follows the edge: only the first source to assert it makes it pending, and a second
        // one adds to the count alone.
        if (status.nmi_count++ == 0)
            status.pending |= pending_nmi;
    } else {
        status.nmi_count--;
        // A release does not take back an NMI that was raised earlier; only one raised at this
        // very clock is withdrawn.
        if (maincpu_clock == status.nmi_clock)
            status.pending &= ~pending_nmi;
    }
}

bool interrupt_get_irq_state(const interrupt_status &status, unsigned source)
{
    return line_is_asserted(status, source, pending_irq);
}

bool interrupt_get_nmi_state(const interrupt_status &status, unsigned source)
{
    return line_is_asserted(status, source, pending_nmi);
}

void interrupt_request_reset(interrupt_status &status)
{
    status.pending |= pending_reset;
}

void interrupt_acknowledge_reset(interrupt_status &status)
{
    // Cleared before the callback, so that a reset requested from within it is not lost.
    status.pending &= ~pending_reset;
    if (status.reset_callback)
        status.reset_callback();
}

void interrupt_set_reset_callback(interrupt_status &status, void (*callback)())
{
    status.reset_callback = callback;
}

void interrupt_set_nmi_callback(interrupt_status &status, void (*callback)())
{
    status.nmi_callback = callback;
}

void interrupt_set_monitor_request(interrupt_status &status)
{
    status.pending |= pending_monitor;
}

void interrupt_clear_monitor_request(interrupt_status &status)
{
    status.pending &= ~pending_monitor;
}

void interrupt_request_dma(interrupt_status &status)
{
    status.pending |= pending_dma;
}

void interrupt_acknowledge_dma(interrupt_status &status)
{
    status.pending &= ~pending_dma;
}

void interrupt_schedule_trap(interrupt_trap function, void *data)
{
    // There is one slot, so a trap scheduled before the last one ran replaces it together with its
    // data.
    maincpu_interrupt_status.trap = function;
    maincpu_interrupt_status.trap_data = data;
    maincpu_interrupt_status.pending |= pending_trap;
}

void interrupt_schedule_service(void (*function)())
{
    // The service has a slot of its own beside the trap's, and both are run by the same pending
    // bit.
    maincpu_interrupt_status.service = function;
    maincpu_interrupt_status.pending |= pending_trap;
}

void interrupt_run_trap(interrupt_status &status, uint16_t address)
{
    // The bit and both slots are emptied before anything runs, so a trap or service may schedule
    // the next one. A service that the trap schedules waits for the next round.
    status.pending &= ~pending_trap;
    const auto service = std::exchange(status.service, nullptr);
    if (const interrupt_trap trap = std::exchange(status.trap, nullptr))
        trap(address, status.trap_data);
    if (service)
        service();
}

void interrupt_write_snapshot_clocks(const interrupt_status &status, snapshot_module &module)
{
    // The reader takes the values back in this same order.
    for (const cpu_clock clock :
         {status.irq_clock, status.nmi_clock, status.last_stolen_cycles, status.last_steal_clock})
        snapshot_module_write_dword(module, clock);
}

void interrupt_write_snapshot_state(const interrupt_status &status, snapshot_module &module)
{
    snapshot_module_write_dword(module, uint32_t(status.irq_count));
    snapshot_module_write_dword(module, uint32_t(status.nmi_count));
    snapshot_module_write_dword(module, status.pending & machine_requests);
}

// Comes before interrupt_read_snapshot_state(), as it sets the lines, the counts and the machine's
// requests to nothing.
void interrupt_read_snapshot_clocks(interrupt_status &status, snapshot_module &module)
{
    clear_lines(status);
    status.pending &= host_requests;
    for (cpu_clock *clock :
         {&status.irq_clock, &status.nmi_clock, &status.last_stolen_cycles, &status.last_steal_clock})
        *clock = snapshot_module_read_dword(module);
    status.counting = true;
}

void interrupt_read_snapshot_state(interrupt_status &status, snapshot_module &module)
{
    const uint32_t irq_count = snapshot_module_read_dword(module);
    const uint32_t nmi_count = snapshot_module_read_dword(module);
    const uint32_t pending = snapshot_module_read_dword(module);
    // A source adds at most one to each count, so a larger number cannot be right. The check also
    // keeps the casts to int below in range.
    if (irq_count > status.sources.size() || nmi_count > status.sources.size())
        snapshot_module_refuse(module);
    // The values are still in locals, so a refused or failed read leaves the counts and the
    // pending bits alone.
    if (!snapshot_module_ok(module))
        return;

    status.irq_count = int(irq_count);
    status.nmi_count = int(nmi_count);
    status.pending = (status.pending & host_requests) | (pending & machine_requests);
    // The counts are already complete, so a source that sets its line again after this only has it
    // marked, and is not counted a second time.
    status.counting = false;
}
