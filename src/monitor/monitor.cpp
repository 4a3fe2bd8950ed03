#include "monitor/monitor.h"

#include "core/cmdline.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/interrupt.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/zfile.h"
#include "cpu/monitor_interface.h"
#include "monitor/assembler.h"
#include "monitor/checkpoint.h"
#include "monitor/commands.h"
#include "monitor/console.h"
#include "monitor/disassembler.h"
#include "monitor/mon_util.h"
#include "monitor/playback.h"
#include "monitor/visit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

monitor_cartridge_hooks mon_cartridge_hooks;

namespace
{

enum class exit_request { stay, leave, quit };

// The addresses that a CPU has read, or written, since its last instruction began.
struct access_record {
    std::array<uint16_t, 9> addresses{};
    size_t count = 0;
};

struct step_state {
    int count = 0;
    bool over_subroutines = false;
    int level = 0; // subroutines and interrupt handlers that have to end before steps count again
};

// The gap between two instructions.
struct instruction_boundary {
    cpu_clock clock;
    uint16_t pc;

    bool operator==(const instruction_boundary &) const = default;
};

struct cpu_state {
    step_state step;
    access_record loads;
    access_record stores;
    std::vector<std::pair<monitor_register, unsigned>> deferred_changes;
    std::optional<instruction_boundary> resumed_at; // after a visit that did not come through the hook
};

std::optional<std::string> startup_file;
std::optional<uint16_t> initial_breakpoint;

per_memspace<cpu_state> cpus;
memspace caller = memspace::computer;
exit_request requested_exit = exit_request::stay;
bool active = false;            // accesses are the monitor's own
bool keep_console_open = false; // from one single step to the next
std::string last_command;

int set_startup_file(const std::string &name)
{
    if (const std::optional<std::string> fault = zfile_read_fault(name))
        return resources_refuse_file(name, *fault);
    if (!startup_file)
        startup_file = name;
    return 0;
}

// Written as in C: decimal, hexadecimal after 0x, octal after 0.
int set_initial_breakpoint(const std::string &text)
{
    char *end = nullptr;
    errno = 0;
    const long address = std::strtol(text.c_str(), &end, 0);
    const bool whole = end != text.c_str() && std::string_view(end).find_first_not_of(' ') == std::string_view::npos;
    if (!whole || errno != 0 || address < 0 || address > 0xffff)
        return resources_refuse("an address from 0 to 0xffff");
    initial_breakpoint = static_cast<uint16_t>(address);
    return 0;
}

instruction_boundary current_boundary(memspace space)
{
    const monitor_interface &interface = *mon_interface(space);
    return {*interface.clock, interface.registers->pc};
}

std::string prompt()
{
    if (const auto address = mon_assembler_address())
        return heap_format_string(".%04x  ", address->offset);
    return heap_format_string("(%s:$%04x) ", mon_memspace_prefix(memspace::current),
                              mon_dot_address(memspace::current).offset);
}

void run_typed_line(std::string line)
{
    if (line.ends_with('\r'))
        line.pop_back();
    // Closing the window must work in assembler mode too.
    if (line == "exit")
        mon_stop_assemble();
    if (line.empty() && !mon_assembler_address())
        line = last_command;
    last_command = line;

    mon_record_line(line);
    mon_execute_line(line);
    mon_playback_run();
}

void visit(bool show_next_instruction)
{
    mon_output_open();
    vsync_resync();
    monitor_console_refresh();
    for (size_t index = 1; index < memspace_count; ++index) {
        if (const auto space = static_cast<memspace>(index); mon_interface(space))
            mon_set_dot_address(mon_program_counter(space));
    }

    mon_out("\n** Monitor");
    mon_print_raster_position(caller);
    if (show_next_instruction)
        mon_disassemble_line(mon_dot_address(caller));

    while (requested_exit == exit_request::stay) {
        if (const auto line = monitor_console_get_line(prompt())) {
            run_typed_line(*line);
            monitor_console_refresh();
        } else {
            mon_out("\n");
            mon_request_quit();
        }
    }

    if (std::exchange(requested_exit, exit_request::stay) == exit_request::quit)
        machine_quit();
    if (!std::exchange(keep_console_open, false))
        mon_output_close();
    vsync_resync();
}

uint8_t next_opcode()
{
    return mon_read_byte(mon_program_counter(caller));
}

// How the instruction changes the depth of subroutines.
int level_change(uint8_t opcode)
{
    if (opcode == opcode_jsr)
        return 1;
    return opcode == opcode_rts || opcode == opcode_rti ? -1 : 0;
}

void start_stepping(step_state step)
{
    cpus[caller].step = step;
    mon_set_mode(caller, &monitor_mode::stepping, step.count > 0);
    mon_request_leave();
}

int announced_count(const char *announcement, std::optional<int> count)
{
    if (count && *count >= 0)
        mon_out(announcement, *count);
    else
        count = 1;
    keep_console_open = count == 1;
    return *count;
}

// An instruction has run. True if it was the last one asked for.
bool mon_check_step_count(step_state &step)
{
    if (step.level == 0)
        --step.count;
    if (step.over_subroutines)
        step.level += level_change(next_opcode());
    if (step.count > 0 && step.level >= 0)
        return false;
    mon_set_mode(caller, &monitor_mode::stepping, false);
    return true;
}

bool mon_check_watch_addresses(access_record &record, memory_access access)
{
    bool stop = false;
    while (record.count > 0)
        stop |= mon_checkpoint_check_hit(caller, record.addresses[--record.count], access);
    return stop;
}

void record_access(access_record &record, uint16_t address)
{
    if (!active && record.count < record.addresses.size())
        record.addresses[record.count++] = address;
}

// The start-up file or a tracepoint's command may ask to go on, which must not end the next visit before it begins.
void forget_leave_request()
{
    if (requested_exit == exit_request::leave)
        requested_exit = exit_request::stay;
}

// However many reasons there are to stop at this boundary, they make one visit. Steps are counted first, because a
// command that runs here may start stepping anew.
void check_boundary(cpu_state &cpu)
{
    const monitor_mode &mode = mon_memspace_mode(caller);
    const bool stepped = mode.stepping && mon_check_step_count(cpu.step);
    if (mode.deferred_work) {
        mon_set_mode(caller, &monitor_mode::deferred_work, false);
        for (const auto &[id, value] : std::exchange(cpu.deferred_changes, {}))
            mon_6502_register_set(caller, id, value);
        mon_playback_run();
        forget_leave_request();
    }

    bool stop = stepped;
    if (mode.breakpoints)
        stop |= mon_checkpoint_check_hit(caller, mon_interface(caller)->registers->pc, memory_access::execute);
    stop |= mon_check_watch_addresses(cpu.loads, memory_access::load);
    stop |= mon_check_watch_addresses(cpu.stores, memory_access::store);

    if (stop || requested_exit == exit_request::quit)
        visit(stepped);
    forget_leave_request();
}

} // namespace

int mon_cmdline_options_init()
{
    mon_cartridge_hooks = {};
    return cmdline_register_options({
        option_file("-moncommands", set_startup_file, "<name>", "Execute monitor commands from file"),
        option_call("-initbreak", set_initial_breakpoint, "<value>", "Set an initial breakpoint for the monitor"),
    });
}

void mon_init(monitor_interface &computer, const std::array<monitor_interface *, mon_drive_count> &drives)
{
    mon_spaces_init(computer, drives);
    if (initial_breakpoint)
        mon_checkpoint_add(checkpoint_kind::breakpoint, {monitor_address{memspace::computer, *initial_breakpoint}});

    // There is no memory map before the first reset, so the file waits for the first instruction.
    if (startup_file) {
        mon_playback_start(command_file::commands, *startup_file);
        mon_set_mode(memspace::computer, &monitor_mode::deferred_work, true);
    }
}

void mon_shutdown()
{
    mon_record_end();
    mon_output_flush();
}

void mon_request_entry()
{
    if (active)
        return;
    interrupt_schedule_trap([](uint16_t, void *) { mon_run_visit(memspace::computer); });
}

// Reading the serial port from the monitor makes the drives catch up. That must not start a visit within the visit.
void mon_run_visit(memspace space)
{
    if (std::exchange(active, true))
        return;
    caller = space;
    visit(false);
    cpus[space].resumed_at = current_boundary(space);
    active = false;
}

void mon_instruction_hook(memspace space)
{
    cpu_state &cpu = cpus[space];
    if (active || std::exchange(cpu.resumed_at, std::nullopt) == current_boundary(space))
        return;
    active = true;
    caller = space;
    check_boundary(cpu);
    active = false;
}

void mon_note_interrupt_entry(memspace space)
{
    if (step_state &step = cpus[space].step; mon_memspace_mode(space).stepping && step.over_subroutines)
        ++step.level;
}

void mon_watch_record_load(uint16_t address, memspace space)
{
    record_access(cpus[space].loads, address);
}

void mon_watch_record_store(uint16_t address, memspace space)
{
    record_access(cpus[space].stores, address);
}

memspace mon_caller_memspace()
{
    return caller;
}

// The caller reloads its registers anyway, and so does a drive when it next runs. That leaves the computer, which may
// be in the middle of an instruction while a drive is in the monitor: the change is made again when that has ended.
void mon_note_register_change(memspace space, monitor_register id, unsigned value)
{
    if (space == memspace::computer && caller != space) {
        cpus[space].deferred_changes.emplace_back(id, value);
        mon_set_mode(space, &monitor_mode::deferred_work, true);
    }
}

void mon_request_leave()
{
    requested_exit = std::max(requested_exit, exit_request::leave);
}

void mon_request_quit()
{
    requested_exit = exit_request::quit;
}

void mon_goto(monitor_address address)
{
    mon_6502_register_set(address.space, monitor_register::pc, address.offset);
    mon_request_leave();
}

void mon_step(std::optional<int> count)
{
    start_stepping({.count = announced_count("Stepping through the next %d instruction(s).\n", count)});
}

void mon_next(std::optional<int> count)
{
    start_stepping({.count = announced_count("Nexting through the next %d instruction(s).\n", count),
                    .over_subroutines = true,
                    .level = std::max(level_change(next_opcode()), 0)});
}

void mon_return()
{
    start_stepping({.count = 1, .over_subroutines = true, .level = 1 + level_change(next_opcode())});
}
