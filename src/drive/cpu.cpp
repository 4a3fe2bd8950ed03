/*
 * Runs the drives' 6502s in slices that bring each one level with the computer's clock.
 * drivecpu_run_to_clock cuts the elapsed main cycles into slices, run_slice turns a slice into
 * drive cycles and sets stop_clock, and run_to_stop_clock executes instructions until that clock
 * is reached. Within a slice the registers and the clock live in a drive_bus, so code that works
 * on drive_context needs them published before and taken back after. last_sync_clock counts main
 * cycles, while stop_clock and overshoot count the drive's own. drivecpu_create_context comes
 * first, as it sets up the interrupts, alarms and clock guard.
 */
#include "drive/cpu.h"

#include "c64/fast_paths.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/machine_state.h"
#include "cpu/cpu6502.h"
#include "drive/context.h"
#include "drive/machine.h"
#include "drive/rom.h"
#include "drive/rotation.h"
#include "monitor/monitor.h"

#include <algorithm>

namespace
{

constexpr uint64_t drive_cycles_per_second = 1'000'000;
constexpr unsigned fraction_bits = 16;
constexpr uint32_t fraction_mask = (1 << fraction_bits) - 1;
// The cap keeps the 32-bit product in run_slice from overflowing: with sync_factor at 66517 and a
// clock multiplier of 2, 4096 cycles give 544907264, far below 2^32.
constexpr cpu_clock longest_slice = 4096; // main cycles

// A longer lag is dropped, but not before the DOS has had the time to start up.
constexpr cpu_clock longest_lag = 0xffffff;
constexpr cpu_clock dos_start_up_cycles = 934639;

constexpr uint16_t dos_reset_entry = 0xeaa0;

// The conditions that run_to_stop_clock settles itself through due_interrupt. A pending bit
// outside this mask sends the loop to serve_requests.
constexpr unsigned pending_lines = pending_nmi | pending_irq | pending_irq_due;

constexpr uint16_t stack_address = 0x0100;

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 1;
constexpr cpu_clock largest_overshoot = 0xff;
// A slice that starts just under the guard's limit ends a little above it, so a snapshot may hold
// such a clock and still be valid.
constexpr cpu_clock largest_clock = clock_guard_cpu_limit + 0x10000; // the guard is asked before every slice

// Cycles of a 1 MHz drive per main cycle, in 16.16 fixed point.
uint32_t sync_factor = 1 << fraction_bits;

memspace memspace_of(const drive_context &drive)
{
    return mon_drive_to_memspace(drive.state.index);
}

// The registers and the clock are the bus's own, where the compiler can keep them in the host's registers. It publishes
// the clock wherever an access leaves plain memory, for the drive's chips work from it there, and takes back with the
// clock the first clock at which the loop has more to do than run instructions. Only such an access, an alarm or the
// loop's own work between instructions can bring that forward.
class drive_bus
{
public:
    explicit drive_bus(drive_context &drive) : drive(drive) { take_back(); }

    cpu6502_registers registers;

    cpu_clock &clock() { return now; }
    uint32_t &last_opcode_info() { return drive.cpu.last_opcode_info; }

    // The end of the slice, the next alarm, or at once while a line or a request is pending.
    bool at_event() const { return now >= next_event; }

    void publish()
    {
        cpu6502_copy_registers(drive.cpu.registers, registers);
        drive.state.clock = now;
    }

    void take_back()
    {
        cpu6502_copy_registers(registers, drive.cpu.registers);
        take_back_clock();
    }

    void publish_clock() { drive.state.clock = now; }

    void take_back_clock()
    {
        now = drive.state.clock;
        find_next_event();
    }

    // Has to run again after whatever may raise a request, set an alarm or move stop_clock, since
    // at_event looks at nothing but the result. A pending request gives 0, which the clock has
    // reached whatever its value; otherwise a stop_clock of 5000 and an alarm at 4200 give 4200.
    void find_next_event()
    {
        const drive_cpu_context &cpu = drive.cpu;
        next_event = cpu.interrupts.pending ? 0 : std::min(cpu.stop_clock, cpu.alarms.next_pending_clock);
    }

    // The shortcuts are those of c64/fast_paths.h.
    const uint8_t *direct_code(uint16_t address) const { return fast_path_drive_code(drive.memory, address); }

    uint8_t read(uint16_t address)
    {
        if (const uint8_t *bytes = drive.memory.direct_read[address / drive_page_size]) [[likely]]
            return bytes[address % drive_page_size];
        publish_clock();
        const uint8_t value = drivemem_read(drive, address);
        take_back_clock();
        return value;
    }

    void store(uint16_t address, uint8_t value)
    {
        if (uint8_t *bytes = drive.memory.direct_write[address / drive_page_size]) [[likely]] {
            bytes[address % drive_page_size] = value;
            return;
        }
        publish_clock();
        drivemem_store(drive, address, value);
        take_back_clock();
    }

    void store_modified(uint16_t address, uint8_t value)
    {
        // The chips see this flag through the pointer that drive_adopt_chip gives them, so it has
        // to be up during the store and down again before the next access. A store to a directly
        // mapped page doesn't look at it.
        drive.cpu.rmw_flag = true;
        store(address, value);
        drive.cpu.rmw_flag = false;
    }

    uint8_t read_zero_page(uint8_t offset) { return read(offset); }
    void store_zero_page(uint8_t offset, uint8_t value) { store(offset, value); }

    // The stack page is RAM for every model, where only the watchpoints have to see it.
    uint8_t read_stack(uint8_t offset) const
    {
        if (const uint8_t *stack = drive.memory.direct_stack) [[likely]]
            return stack[offset];
        mon_watch_record_load(stack_address + offset, memspace_of(drive));
        return drive.memory.stack_page[offset];
    }

    void store_stack(uint8_t offset, uint8_t value)
    {
        if (uint8_t *stack = drive.memory.direct_stack) [[likely]] {
            stack[offset] = value;
            return;
        }
        mon_watch_record_store(stack_address + offset, memspace_of(drive));
        drive.memory.stack_page[offset] = value;
    }

    // BYTE READY is wired to the SO pin.
    bool overflow_input()
    {
        // Turning the disk is what finds the edge, so the disk is brought up to the present clock
        // before the flag is read.
        publish_clock();
        drive_rotate_disk(drive.state);
        take_back_clock();
        return drive.state.byte_ready_edge;
    }

    void overflow_cleared()
    {
        // The disk turns first, so that an edge from before this moment is recorded and then
        // dropped. In the reverse order it would come up at the next turn and set V after the
        // clear.
        publish_clock();
        drive_rotate_disk(drive.state);
        drive.state.byte_ready_edge = false;
        take_back_clock();
    }

private:
    drive_context &drive;
    cpu_clock now = 0;
    cpu_clock next_event = 0;
};

std::string snapshot_name(const drive_context &drive)
{
    return heap_format_string("DRIVECPU%d", drive.state.index);
}

// Checkpoints stay in force.
void reset_interrupts(interrupt_status &interrupts)
{
    const bool monitored = interrupts.pending & pending_monitor;
    interrupt_status_reset(interrupts);
    if (monitored)
        interrupt_set_monitor_request(interrupts);
}

void carry_out_reset(drive_context &drive)
{
    interrupt_acknowledge_reset(drive.cpu.interrupts);
    log_message(drive.state.log, "RESET.");
    reset_interrupts(drive.cpu.interrupts);

    // The drive's clock starts over in the middle of a slice, so stop_clock is cut to the cycles
    // still to run: with the clock at 5000 and the stop at 5300 it becomes 300. A clock already
    // past the stop gives 0 and doesn't wrap round.
    drive.cpu.stop_clock -= std::min(drive.state.clock, drive.cpu.stop_clock);
    drive.state.clock = cpu6502_reset_cycles;
    drive_rotation_init(drive.state);
    drive_machine_reset_chips(drive);

    // This bus is separate from the one in run_to_stop_clock. It starts from the published
    // registers and publishes the new PC, which the loop's bus then takes back.
    drive_bus bus{drive};
    cpu6502{bus, bus.registers}.jump_through(cpu6502_reset_vector);
    bus.publish();
}

// This and the next two work on the published registers.
[[gnu::noinline]] void serve_requests(drive_context &drive)
{
    interrupt_status &interrupts = drive.cpu.interrupts;
    // The pending bits are read afresh for each test, so a reset that the trap asks for is carried
    // out in the same pass. As reset_interrupts keeps the monitor's request, the hook then sees
    // the drive at the address from the reset vector, before its first instruction there.
    if (interrupts.pending & pending_trap)
        interrupt_run_trap(interrupts, drive.cpu.registers.pc);
    if (interrupts.pending & pending_reset)
        carry_out_reset(drive);
    if (interrupts.pending & pending_monitor)
        mon_instruction_hook(memspace_of(drive));
    if (interrupts.pending & pending_dma)
        interrupt_acknowledge_dma(interrupts);
}

// Tells a BRK that marks a trap in the ROM from an ordinary one. A trap continues at its resume
// address without going through the BRK sequence.
[[gnu::noinline]] void serve_brk(drive_context &drive)
{
    drive_cpu_context &cpu = drive.cpu;
    const drive_rom_trap *trap = drive_rom_find_trap(cpu.registers.pc);
    if (!trap) {
        drive_bus bus{drive};
        cpu6502 core{bus, bus.registers};
        core.brk();
        // The vector is chosen at the end of the sequence because on a 6502 an NMI that arrives
        // during a BRK can take it over.
        core.end_sequence(core.choose_vector(cpu.interrupts, cpu6502_irq_vector));
        bus.publish();
        return;
    }

    // An idle DOS waits for a timer or for the computer, and the computer acts between slices.
    cpu.registers.pc = trap->resume_address;
    // The clock jumps to the next alarm or the end of the slice, whichever is nearer: from 1000,
    // with an alarm at 1400 and the stop at 1300, it goes to 1300. The outer maximum keeps it from
    // running backwards when that point has already passed.
    if (trap->ends_idle_loop && drive.state.idle_method == drive_idle_trap)
        drive.state.clock = std::max(drive.state.clock, std::min(cpu.alarms.next_pending_clock, cpu.stop_clock));
}

[[gnu::noinline]] void serve_jam(drive_context &drive)
{
    cpu6502_registers &registers = drive.cpu.registers;
    // The cycles of the fetch come off again. Going on costs a single cycle in their place, which
    // still moves the clock towards stop_clock, so the slice can end.
    drive.state.clock -= cpu6502_fetch_cycles;
    const jam_action action = machine_ask_jam_action("%s CPU: JAM at $%04X  ", drive.state.model->name, registers.pc);
    switch (action) {
    case jam_action::soft_reset:
    case jam_action::hard_reset:
        registers.pc = dos_reset_entry;
        machine_request_reset(action == jam_action::hard_reset ? reset_mode::hard : reset_mode::soft);
        break;
    case jam_action::monitor: mon_run_visit(memspace_of(drive)); break;
    case jam_action::go_on: drive.state.clock++; break;
    }
}

void serve_alarms(drive_context &drive, drive_bus &bus)
{
    if (bus.clock() < drive.cpu.alarms.next_pending_clock) [[likely]]
        return;
    bus.publish_clock();
    // Several alarms can be due at once, and a handler may set its own again for a clock already
    // reached. The loop ends when the next alarm lies ahead, so a handler has to move its alarm or
    // remove it.
    while (drive.state.clock >= drive.cpu.alarms.next_pending_clock)
        alarm_context_dispatch(drive.cpu.alarms, drive.state.clock);
    bus.take_back_clock();
}

// Returns with the clock at or past stop_clock, or earlier if running was cleared. The stop is
// tested between instructions, so the last one can carry the clock beyond it, which run_slice
// books as overshoot.
[[gnu::flatten]] void run_to_stop_clock(drive_context &drive)
{
    interrupt_status &interrupts = drive.cpu.interrupts;
    drive_bus bus{drive};
    cpu6502 core{bus, bus.registers};
    // Taking back matters as much as publishing: the function called may change the PC, the clock
    // or stop_clock, and the publish at the end of the slice would otherwise put the bus's old
    // copy over it.
    const auto with_published_registers = [&](void (*serve)(drive_context &)) {
        bus.publish();
        serve(drive);
        bus.take_back();
    };

    for (;;) {
        if (bus.at_event()) [[unlikely]] {
            if (bus.clock() >= drive.cpu.stop_clock)
                break;
            serve_alarms(drive, bus);
            if (interrupts.pending) {
                // A due interrupt is entered before the requests are served, so the monitor's hook
                // sees the first address of the handler and not the instruction that has been put
                // off.
                if (const cpu6502_interrupt kind = core.due_interrupt(interrupts); kind != cpu6502_interrupt::none) {
                    if (interrupts.pending & pending_monitor)
                        mon_note_interrupt_entry(memspace_of(drive));
                    core.enter_interrupt();
                    core.end_sequence(core.choose_vector(interrupts, cpu6502_vector_of(kind)));
                }
                if (interrupts.pending & ~pending_lines) [[unlikely]] {
                    with_published_registers(serve_requests);
                    // drivecpu_reset clears running and sets both clocks to 0. The loop has to end
                    // here, before it executes an instruction in that state.
                    if (!drive.cpu.running)
                        break;
                }
                // The due bit outlasts its line until due_interrupt has looked at it. Left
                // standing, it would keep next_event at 0 and send each instruction through this
                // slow path.
                if (!(interrupts.pending & pending_irq))
                    interrupts.pending &= ~pending_irq_due;
                // Entering an interrupt or serving a request may have moved the clock past another
                // alarm, which has to be served before the next instruction.
                serve_alarms(drive, bus);
            }
            bus.find_next_event();
        }

        const cpu6502_outcome outcome = core.execute(core.fetch());
        if (outcome != cpu6502_outcome::done) [[unlikely]]
            with_published_registers(outcome == cpu6502_outcome::brk ? serve_brk : serve_jam);
    }
    bus.publish();
}

void run_slice(drive_context &drive, cpu_clock main_cycles)
{
    drive_cpu_context &cpu = drive.cpu;
    // The guard is asked before stop_clock is set, because its callback shifts the drive's other
    // clocks but not that one.
    if (drive.state.clock >= cpu.guard.limit) [[unlikely]]
        clock_guard_prevent_overflow(cpu.guard);

    // For 4096 main cycles at a factor of 66517 the product is 272453632, which is 4157 whole
    // cycles with 20480 left as the fraction for the next slice. The last slice's overshoot comes
    // off the new stop, so neither rounding nor long instructions add up to a drift.
    const uint32_t cycles = main_cycles * sync_factor * drive.state.clock_multiplier + cpu.cycle_fraction;
    cpu.cycle_fraction = cycles & fraction_mask;
    cpu.stop_clock = drive.state.clock + (cycles >> fraction_bits) - cpu.overshoot;
    run_to_stop_clock(drive);
    cpu.overshoot = drive.state.clock - cpu.stop_clock;
}

// The drive's own cycles in so many of the computer's.
cpu_clock drive_cycles_in(const drive_context &drive, cpu_clock main_cycles)
{
    // A skipped stretch isn't limited to longest_slice, so the product needs 64 bits: 100000 main
    // cycles at a factor of 66517 already pass 2^32. The fraction is dropped here, not carried.
    return cpu_clock((uint64_t(main_cycles) * sync_factor * drive.state.clock_multiplier) >> fraction_bits);
}

// The drive's clock stands still over time that it skips, but the disk in it does not.
void skip_to(drive_context &drive, cpu_clock main_clock)
{
    const cpu_clock last = drive.cpu.last_sync_clock;
    // The clocks are unsigned, so a main clock behind the last one must not reach the subtraction.
    // The sync point then moves back and the disk gets no time.
    if (main_clock > last)
        drive_sensor_let_time_pass(drive.state, drive_cycles_in(drive, main_clock - last));
    drive.cpu.last_sync_clock = main_clock;
}

void drop_excessive_lag(drive_context &drive, cpu_clock main_clock)
{
    const cpu_clock last = drive.cpu.last_sync_clock;
    if (main_clock > last && main_clock - last > longest_lag && drive.state.clock > dos_start_up_cycles) {
        log_message(drive.state.log, "Skipping cycles.");
        skip_to(drive, main_clock);
    }
}

drive_context &drive_in(void *context)
{
    return *static_cast<drive_context *>(context);
}

void drivecpu_toggle_watch_tables(bool on, void *context)
{
    drive_cpu_memory &memory = drive_in(context).memory;
    memory.watching = on;
    // The bus tests the page pointers and not the watching flag, so the change takes hold once
    // they are found anew.
    fast_path_find_drive_pages(memory);
}

} // namespace

// The monitor interface filled in here points into the drive, which therefore has to stay at its
// address. The index must be set beforehand, since the alarms are named after the unit, DRIVE#8
// for index 0.
void drivecpu_create_context(drive_context &drive)
{
    drive_cpu_context &cpu = drive.cpu;
    interrupt_status_init(cpu.interrupts, &cpu.last_opcode_info);
    alarm_context_init(cpu.alarms, heap_format_string("DRIVE#%d", drive_first_unit + drive.state.index));
    clock_guard_init(cpu.guard, drive.state.clock, clock_guard_cpu_limit);
    cpu.monitor = {
        .registers = &cpu.registers,
        .interrupts = &cpu.interrupts,
        .clock = &drive.state.clock,
        .read = [](int, uint16_t address, void *context) { return drivemem_read(drive_in(context), address); },
        .peek = [](int, uint16_t address, void *context) { return drivemem_peek(drive_in(context), address); },
        .store = [](int, uint16_t address, uint8_t value,
                    void *context) { drivemem_store(drive_in(context), address, value); },
        .io_areas = [](void *context) { return drivemem_io_area_list(drive_in(context)); },
        .switch_watch_tables = drivecpu_toggle_watch_tables,
        .context = &drive,
    };
}

void drivecpu_init_all()
{
    for (drive_context &drive : drive_contexts())
        drive_machine_init_chips(drive);
}

monitor_interface &drivecpu_get_monitor_interface(int index)
{
    return drive_get_context(index).cpu.monitor;
}

void drivecpu_reset(drive_context &drive)
{
    // This may come from the monitor, in the middle of a slice, which then ends.
    drive.cpu.running = false;
    // Both clocks go to 0 together, so a slice cut short by this finds its end reached and leaves
    // an overshoot of 0.
    drive.state.clock = drive.cpu.stop_clock = 0;
    drivecpu_resync(drive);
    drive_rotation_init(drive.state);
    drive_led_restart(drive.state.led, 0);
    // The old requests go first, or the reset requested next would be lost with them.
    reset_interrupts(drive.cpu.interrupts);
    interrupt_request_reset(drive.cpu.interrupts);
}

void drivecpu_run_to_clock(drive_context &drive, cpu_clock main_clock)
{
    // While the monitor has stopped this drive, a look at the computer's bus port leads back here.
    drive_cpu_context &cpu = drive.cpu;
    if (cpu.running)
        return;

    drop_excessive_lag(drive, main_clock);
    cpu.last_sync_clock = std::min(cpu.last_sync_clock, main_clock);
    cpu.running = true;
    while (cpu.running && cpu.last_sync_clock < main_clock) {
        const cpu_clock main_cycles = std::min(main_clock - cpu.last_sync_clock, longest_slice);
        // Counted before the slice runs, because a reset within it sets last_sync_clock to the
        // main clock. Adding the cycles afterwards would push it ahead.
        cpu.last_sync_clock += main_cycles;
        run_slice(drive, main_cycles);
    }
    cpu.running = false;
}

void drivecpu_catch_up_all(cpu_clock main_clock)
{
    for (drive_context &drive : drive_contexts()) {
        if (drive.state.enabled)
            drivecpu_run_to_clock(drive, main_clock);
    }
}

void drivecpu_resync(drive_context &drive)
{
    skip_to(drive, maincpu_clock);
    // The overshoot belongs to the time now forgotten and would wrongly shorten the next slice.
    drive.cpu.overshoot = 0;
}

cpu_clock drivecpu_clock_now(const drive_context &drive)
{
    const cpu_clock last = drive.cpu.last_sync_clock;
    // With the last sync at 1000, the main clock at 3000 and a factor of 66517, this adds 2029
    // cycles. It ignores the carried fraction and the overshoot, so a real run can end a few
    // cycles away.
    return drive.state.clock + (maincpu_clock > last ? drive_cycles_in(drive, maincpu_clock - last) : 0);
}

void drivecpu_wake_up(drive_context &drive)
{
    drop_excessive_lag(drive, maincpu_clock);
}

void drivecpu_rebase_clocks(cpu_clock amount)
{
    for (drive_context &drive : drive_contexts()) {
        drive_cpu_context &cpu = drive.cpu;
        if (drive.state.enabled) {
            // A sync point below the amount would wrap round, so the drive first catches up to the
            // main clock as it was before the pull. With an amount of 4000000, a main clock now at
            // 1000000 and the last sync at 3000000, it runs to 5000000 and the subtraction leaves
            // 1000000.
            if (cpu.last_sync_clock < amount)
                drivecpu_run_to_clock(drive, maincpu_clock + amount);
            cpu.last_sync_clock -= amount;
        } else if (amount != 0) {
            cpu.last_sync_clock = maincpu_clock;
        }
        clock_guard_prevent_overflow(cpu.guard);
    }
}

void drive_set_machine_clock_rate(long cycles_per_second)
{
    // The rate must be above 0. At 985248 cycles per second the factor is 66517, or about 1.015
    // drive cycles per main cycle.
    sync_factor = (drive_cycles_per_second << fraction_bits) / cycles_per_second;
}

void drive_set_fast_clock(bool fast, drive_context &drive)
{
    // The disk is turned up to the present at the old rate before the rate changes. A slice
    // already under way keeps the stop_clock worked out with the old multiplier.
    drive_rotate_disk(drive.state);
    drive_rotation_set_frequency(fast, drive.state);
    drive.state.clock_multiplier = fast ? 2 : 1;
}

// Saves the registers as the last slice published them, so it must not be called from within one.
// drivecpu_read_snapshot takes the fields in this same order, and a change to one needs the same
// change to the other.
int drivecpu_write_snapshot(drive_context &drive, snapshot &file)
{
    const drive_cpu_context &cpu = drive.cpu;
    const cpu6502_registers &registers = cpu.registers;
    snapshot_module module = snapshot_module_create(file, snapshot_name(drive), snapshot_major, snapshot_minor);
    snapshot_module_write_dword(module, drive.state.clock);
    for (const uint8_t value : {registers.a, registers.x, registers.y, registers.sp})
        snapshot_module_write_byte(module, value);
    snapshot_module_write_word(module, registers.pc);
    snapshot_module_write_byte(module, cpu6502_get_status(registers));
    for (const uint32_t value : {cpu.last_opcode_info, cpu.last_sync_clock, cpu.cycle_fraction, cpu.overshoot})
        snapshot_module_write_dword(module, value);
    interrupt_write_snapshot_clocks(cpu.interrupts, module);
    snapshot_module_write_byte_array(module, drivemem_ram(drive));
    interrupt_write_snapshot_state(cpu.interrupts, module);
    return snapshot_module_close(module);
}

int drivecpu_read_snapshot(drive_context &drive, snapshot &file)
{
    const std::string name = snapshot_name(drive);
    std::optional<snapshot_module> found = snapshot_module_open(file, name);
    if (!found)
        return snapshot_module_missing(file, name);
    snapshot_module &module = *found;
    drive_cpu_context &cpu = drive.cpu;
    cpu6502_registers &registers = cpu.registers;

    // A missing module has returned by now with the drive untouched. From here on the old state is
    // gone, and a rejected snapshot leaves the drive waiting for a reset.
    drivecpu_reset(drive);
    drive.state.clock = snapshot_module_read_dword(module);
    for (uint8_t *value : {&registers.a, &registers.x, &registers.y, &registers.sp})
        *value = snapshot_module_read_byte(module);
    registers.pc = snapshot_module_read_word(module);
    cpu6502_set_status(registers, snapshot_module_read_byte(module));
    for (uint32_t *value : {&cpu.last_opcode_info, &cpu.last_sync_clock, &cpu.cycle_fraction, &cpu.overshoot})
        *value = snapshot_module_read_dword(module);

    // Any of these would have the drive run for minutes on end.
    if (cpu.cycle_fraction > fraction_mask || cpu.overshoot > std::min(largest_overshoot, drive.state.clock) ||
        drive.state.clock > largest_clock ||
        (cpu.last_sync_clock < maincpu_clock && maincpu_clock - cpu.last_sync_clock > longest_lag)) {
        // drivecpu_reset leaves the fraction alone, so a value out of range has to be cleared
        // here.
        cpu.cycle_fraction = 0;
        drivecpu_reset(drive);
        return snapshot_module_reject(module);
    }
    // Restores the relation that run_slice leaves behind. The check above has made sure that the
    // overshoot isn't larger than the clock, so this can't wrap.
    cpu.stop_clock = drive.state.clock - cpu.overshoot;
    drive_led_restart(drive.state.led, drive.state.clock);

    log_message(drive.state.log, "RESET (For undump).");
    // This also withdraws the reset that drivecpu_reset requested above. Left pending, it would
    // throw away the restored registers at the next run.
    reset_interrupts(cpu.interrupts);
    drive_machine_reset_chips(drive);
    interrupt_read_snapshot_clocks(cpu.interrupts, module);
    snapshot_module_read_byte_array(module, drivemem_ram(drive));
    interrupt_read_snapshot_state(cpu.interrupts, module);
    return snapshot_module_close(module);
}
