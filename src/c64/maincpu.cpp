#include "c64/maincpu.h"

#include "c64/fast_paths.h"
#include "c64/memory.h"
#include "c64/memory_banks.h"
#include "c64/timing.h"
#include "core/control/machine.h"
#include "cpu/cpu6502.h"
#include "cpu/cycle_kinds.h"
#include "media/bus/traps.h"
#include "monitor/monitor.h"
#include "video/vicii.h"

#include <type_traits>

cpu6502_registers maincpu_registers;
uint16_t maincpu_pc;
uint32_t maincpu_last_opcode_info;
cpu_clock maincpu_instruction_clock;

namespace
{

constexpr uint16_t stack_page = 0x0100;

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 1;
constexpr const char *snapshot_name = "MAINCPU";

// The guard looks at the clock once per frame, and an REU transfer can hold that up for a few more.
constexpr cpu_clock highest_clock = clock_guard_cpu_limit + 0x80000;

monitor_interface maincpu_monitor_interface;

// The shortcuts that both buses take are those of c64/fast_paths.h.
struct c64_bus {
    const cpu6502_registers &registers;

    static cpu_clock &clock() { return maincpu_clock; }
    static uint32_t &last_opcode_info() { return maincpu_last_opcode_info; }

    static const uint8_t *direct_code(uint16_t address) { return fast_path_code(address); }

    static uint8_t read(uint16_t address)
    {
        if (const uint8_t *page = fast_path_read_page(address)) [[likely]]
            return page[address & 0xff];
        return c64mem_read(address);
    }

    // A store can start a bad line, whose first fetches see the opcode that the CPU is waiting to read.
    void store(uint16_t address, uint8_t value) const
    {
        maincpu_pc = registers.pc;
        c64mem_store(address, value);
    }

    void store_modified(uint16_t address, uint8_t value) const
    {
        maincpu_rmw_flag = true;
        store(address, value);
        maincpu_rmw_flag = false;
    }

    static uint8_t read_zero_page(uint8_t address)
    {
        if (const uint8_t *ram = fast_path_zero_page(address)) [[likely]]
            return ram[address];
        return c64mem_read(address);
    }

    static void store_zero_page(uint8_t address, uint8_t value) { c64mem_store(address, value); }

    // The stack is RAM in every configuration, but the VIC-II and the watchpoints have to see it as any other.
    static uint8_t read_stack(uint8_t offset) { return read(stack_page + offset); }
    void store_stack(uint8_t offset, uint8_t value) const { store(stack_page + offset, value); }

    // The 6510 has no SO pin.
    static bool overflow_input() { return false; }
    static void overflow_cleared() {}
};

// All but the loop itself works on the published registers.
c64_bus published_bus{maincpu_registers};
cpu6502 published_cpu{published_bus, maincpu_registers};

// Where the loop next has more to do than run instructions. Only an access that leaves plain memory or the loop's own
// work between instructions brings it forward, and both take it back with the clock.
cpu_clock loop_next_event = 0;

// The loop's bus keeps the registers and the clock to itself, where the compiler can hold them in the host's registers,
// and publishes the clock and the PC wherever an access leaves plain memory, for a chip may look at them there. DMA
// may add to the clock meanwhile.
struct loop_bus {
    cpu6502_registers registers;
    cpu_clock now = 0;
    uint16_t instruction_pc = 0; // where the instruction that is running starts

    cpu_clock &clock() { return now; }
    static uint32_t &last_opcode_info() { return maincpu_last_opcode_info; }

    void publish_clock(uint16_t pc) const
    {
        maincpu_clock = now;
        maincpu_pc = pc;
    }

    // The next alarm, or at once while a line or a request is pending.
    static void find_next_event()
    {
        loop_next_event = maincpu_interrupt_status.pending ? 0 : maincpu_alarm_context.next_pending_clock;
    }

    void take_back_clock()
    {
        now = maincpu_clock;
        find_next_event();
    }

    void publish_all()
    {
        cpu6502_copy_registers(maincpu_registers, registers);
        publish_clock(registers.pc);
    }

    void take_back_all()
    {
        cpu6502_copy_registers(registers, maincpu_registers);
        take_back_clock();
    }

    template <class access>
    auto published(uint16_t pc, access &&work)
    {
        publish_clock(pc);
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            take_back_clock();
        } else {
            const auto value = work();
            take_back_clock();
            return value;
        }
    }

    static const uint8_t *direct_code(uint16_t address) { return fast_path_code(address); }

    uint8_t read(uint16_t address)
    {
        if (const uint8_t *page = fast_path_read_page(address)) [[likely]]
            return page[address & 0xff];
        return published(instruction_pc, [address] { return c64mem_read(address); });
    }

    // As on the published bus, a store shows the PC of the next instruction.
    void store(uint16_t address, uint8_t value)
    {
        if (fast_path_store(address, value, now)) [[likely]]
            return;
        published(registers.pc, [address, value] { c64mem_store(address, value); });
    }

    void store_modified(uint16_t address, uint8_t value)
    {
        maincpu_rmw_flag = true;
        store(address, value);
        maincpu_rmw_flag = false;
    }

    uint8_t read_zero_page(uint8_t address)
    {
        if (const uint8_t *ram = fast_path_zero_page(address)) [[likely]]
            return ram[address];
        return published(instruction_pc, [address] { return c64mem_read(address); });
    }

    void store_zero_page(uint8_t address, uint8_t value)
    {
        if (fast_path_store(address, value, now)) [[likely]]
            return;
        published(instruction_pc, [address, value] { c64mem_store(address, value); });
    }

    uint8_t read_stack(uint8_t offset) { return read(stack_page + offset); }
    void store_stack(uint8_t offset, uint8_t value) { store(stack_page + offset, value); }

    static bool overflow_input() { return false; }
    static void overflow_cleared() {}
};

[[gnu::noinline]] void serve_alarms()
{
    while (maincpu_clock >= maincpu_alarm_context.next_pending_clock)
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clock);
}

void serve_alarms_while_published()
{
    maincpu_pc = maincpu_registers.pc;
    serve_alarms();
}

// The registers keep their values, and the monitor its checkpoints.
void reset_machine()
{
    interrupt_status &status = maincpu_interrupt_status;
    interrupt_acknowledge_reset(status);
    const bool monitored = status.pending & pending_monitor;
    interrupt_status_reset(status);
    if (monitored)
        interrupt_set_monitor_request(status);
    maincpu_clock = maincpu_instruction_clock = cpu6502_reset_cycles;
    machine_reset();
    published_cpu.jump_through(cpu6502_reset_vector);
}

// The sequence's pushes are done and its cycles on the clock. An NMI that an alarm raises up to the choice of the
// vector can still take it over, and a freezer must see that before the vector is read.
void end_interrupt_sequence(uint16_t vector)
{
    interrupt_status &status = maincpu_interrupt_status;
    const cpu_clock choice = maincpu_clock - cpu6502_vector_choice_latency;
    while (maincpu_alarm_context.next_pending_clock <= choice)
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clock);
    const uint16_t chosen = published_cpu.choose_vector(status, vector);
    if (chosen != vector && status.nmi_callback)
        status.nmi_callback();
    published_cpu.end_sequence(chosen);
}

void take_due_interrupt()
{
    interrupt_status &status = maincpu_interrupt_status;
    const cpu6502_interrupt kind = published_cpu.due_interrupt(status);
    if (kind == cpu6502_interrupt::none)
        return;
    if (status.pending & pending_monitor)
        mon_note_interrupt_entry(memspace::computer);
    if (kind == cpu6502_interrupt::nmi && status.nmi_callback)
        status.nmi_callback();
    maincpu_instruction_clock = maincpu_clock;
    published_cpu.enter_interrupt();
    end_interrupt_sequence(cpu6502_vector_of(kind));

    // A trap or the monitor may come next and take a snapshot, which has no place for overdue alarms.
    serve_alarms_while_published();
}

[[gnu::noinline]] void serve_requests()
{
    interrupt_status &status = maincpu_interrupt_status;
    take_due_interrupt();

    // Stepping that a visit to the monitor starts from here on counts from the next instruction.
    const unsigned pending = status.pending;
    if (pending & pending_trap)
        interrupt_run_trap(status, maincpu_registers.pc);

    // Nothing may run on what a failed snapshot has left, so a reset that the monitor asks for comes at once.
    do {
        if (status.pending & pending_reset)
            reset_machine();
        if (pending & pending_monitor)
            mon_instruction_hook(memspace::computer);
    } while (status.pending & pending_reset);

    if (pending & pending_dma)
        interrupt_acknowledge_dma(status);
    if (!(status.pending & pending_irq))
        status.pending &= ~pending_irq_due;
    serve_alarms_while_published();
}

// BRK is also the opcode of the KERNAL's traps. Gives the instruction that a declining trap has replaced.
[[gnu::noinline]] std::optional<cpu6502_instruction> run_brk_or_trap()
{
    const int result = c64mem_kernal_is_mapped(maincpu_registers.pc) ? traps_dispatch() : -1;
    if (result < 0) {
        published_cpu.brk();
        end_interrupt_sequence(cpu6502_irq_vector);
    }
    if (result <= 0)
        return std::nullopt;
    maincpu_clock -= cpu6502_fetch_cycles;
    return result;
}

// The PC stays on the opcode, so a CPU that is left to go on jams again in every cycle.
[[gnu::noinline]] void jam()
{
    maincpu_clock -= cpu6502_fetch_cycles;
    switch (machine_ask_jam_action("   Main CPU: JAM at $%04X   ", maincpu_registers.pc)) {
    case jam_action::go_on: maincpu_clock++; break;
    case jam_action::hard_reset: c64mem_powerup(); [[fallthrough]];
    case jam_action::soft_reset: reset_machine(); break;
    case jam_action::monitor:
        mon_run_visit(memspace::computer);
        if (maincpu_interrupt_status.pending & pending_reset)
            reset_machine();
        break;
    }
}

// A line that changed during the DMA counts from its end, and one that changed before it that much later. If the DMA
// began in the cycle in which the CPU polls its lines, that cycle has already counted.
cpu_clock edge_after_steal(cpu_clock edge, cpu_clock base, cpu_clock start, cpu_clock cycles, bool began_at_poll)
{
    const bool early = began_at_poll && edge >= base;
    return std::min(edge, start) + cycles - early;
}

} // namespace

void maincpu_init()
{
    interrupt_status_init(maincpu_interrupt_status, &maincpu_last_opcode_info);
}

[[gnu::flatten]] void maincpu_run()
{
    machine_request_reset(reset_mode::soft);

    interrupt_status &status = maincpu_interrupt_status;
    loop_bus bus;
    bus.take_back_all();
    cpu6502 cpu{bus, bus.registers};
    const auto with_all_published = [&bus](auto &&serve) {
        bus.publish_all();
        serve();
        bus.take_back_all();
    };

    for (;;) {
        if (bus.now >= loop_next_event) [[unlikely]] {
            if (bus.now >= maincpu_alarm_context.next_pending_clock) {
                bus.publish_clock(bus.registers.pc);
                serve_alarms();
                bus.take_back_clock();
            }

            // Many programs run for good with an IRQ waiting behind the I flag.
            if (status.pending && !((status.pending & ~pending_irq_due) == pending_irq && cpu.irq_masked()))
                with_all_published(serve_requests);
        }

        bus.instruction_pc = bus.registers.pc;
        maincpu_instruction_clock = bus.now;
        cpu6502_instruction instruction = cpu.fetch();
        for (;;) {
            const cpu6502_outcome outcome = cpu.execute(instruction);
            if (outcome == cpu6502_outcome::done) [[likely]]
                break;
            std::optional<cpu6502_instruction> replaced;
            with_all_published([&replaced, outcome] {
                if (outcome == cpu6502_outcome::brk)
                    replaced = run_brk_or_trap();
                else
                    jam();
            });
            if (!replaced)
                break;
            instruction = *replaced;
        }
        if (!status.steals.empty()) [[unlikely]]
            status.steals.clear();
    }
}

void maincpu_steal_cycles(cpu_clock base, cpu_clock cycles, cpu_clock offset)
{
    if (cycles == 0)
        return;
    interrupt_status &status = maincpu_interrupt_status;
    const cpu_clock start = base + offset;
    status.last_stolen_cycles = (status.last_steal_clock == base ? status.last_stolen_cycles : 0) + cycles;
    interrupt_record_steal(status, maincpu_clock - start, start);

    const cpu_clock delay = (maincpu_last_opcode_info & opcode_info_delays_interrupt) ? 2 : 1;
    const bool began_at_poll = start == maincpu_clock - delay && status.steals.size() == 1;
    maincpu_clock += cycles;
    status.last_steal_clock = start + cycles;
    status.irq_clock = edge_after_steal(status.irq_clock, base, start, cycles, began_at_poll);
    status.nmi_clock = edge_after_steal(status.nmi_clock, base, start, cycles, began_at_poll);
}

// The CPU stops at the first cycle from the clock on that reads, which may be the fetch of the next instruction. Its
// cycles from there on come later by what the DMA took, and a second DMA in the same instruction finds them there.
void maincpu_take_bus(cpu_clock clock, cpu_clock cycles)
{
    const auto opcode = uint8_t(maincpu_last_opcode_info);
    const int writes = cpu6502_cycle_table[opcode].writes_from(clock - maincpu_instruction_clock);
    maincpu_steal_cycles(clock, cycles - writes, writes);
    maincpu_instruction_clock += cycles - writes;
}

monitor_interface &maincpu_fill_monitor_interface()
{
    maincpu_monitor_interface = {
        .registers = &maincpu_registers,
        .interrupts = &maincpu_interrupt_status,
        .clock = &maincpu_clock,
        .bank_names = c64mem_get_bank_list,
        .bank_from_name = c64mem_bank_from_name,
        .read = [](int bank, uint16_t address, void *) { return c64mem_read_bank(bank, address); },
        .peek = [](int bank, uint16_t address, void *) { return c64mem_peek_bank(bank, address); },
        .store = [](int bank, uint16_t address, uint8_t value, void *) { c64mem_store_bank(bank, address, value); },
        .io_areas = [](void *) { return c64mem_get_io_register_list(); },
        .switch_watch_tables = [](bool on, void *) { c64mem_switch_watch_tables(on); },
        .get_raster_position = machine_get_raster_position,
    };
    return maincpu_monitor_interface;
}

int maincpu_write_snapshot_module(snapshot &file)
{
    const cpu6502_registers &registers = maincpu_registers;
    snapshot_module module = snapshot_module_create(file, snapshot_name, snapshot_major, snapshot_minor);
    snapshot_module_write_dword(module, maincpu_clock);
    for (const uint8_t value : {registers.a, registers.x, registers.y, registers.sp})
        snapshot_module_write_byte(module, value);
    snapshot_module_write_word(module, registers.pc);
    snapshot_module_write_byte(module, cpu6502_get_status(registers));
    snapshot_module_write_dword(module, maincpu_last_opcode_info);
    interrupt_write_snapshot_clocks(maincpu_interrupt_status, module);
    interrupt_write_snapshot_state(maincpu_interrupt_status, module);
    return snapshot_module_close(module);
}

int maincpu_read_snapshot_module(snapshot &file)
{
    std::optional<snapshot_module> module = snapshot_module_open(file, snapshot_name);
    if (!module)
        return snapshot_module_missing(file, snapshot_name);
    const cpu_clock clock = snapshot_module_read_dword(*module);
    cpu6502_registers registers;
    for (uint8_t *value : {&registers.a, &registers.x, &registers.y, &registers.sp})
        *value = snapshot_module_read_byte(*module);
    registers.pc = snapshot_module_read_word(*module);
    cpu6502_set_status(registers, snapshot_module_read_byte(*module));
    const uint32_t last_opcode_info = snapshot_module_read_dword(*module);
    if (!snapshot_module_ok(*module) || clock < cpu6502_reset_cycles || clock > highest_clock)
        return snapshot_module_reject(*module);

    maincpu_clock = maincpu_instruction_clock = clock;
    maincpu_registers = registers;
    maincpu_last_opcode_info = last_opcode_info;
    maincpu_rmw_flag = false;
    interrupt_read_snapshot_clocks(maincpu_interrupt_status, *module);
    interrupt_read_snapshot_state(maincpu_interrupt_status, *module);
    return snapshot_module_close(*module);
}
