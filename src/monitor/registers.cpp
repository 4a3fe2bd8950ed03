/*
 * Reads, writes and prints the 6502 registers of a chosen address space through the interface of
 * its CPU. Single registers go through one getter and one setter, which the list functions for
 * whole register sets use as well. The list functions identify entries by name and add the
 * processor port, which is reached as memory at addresses 0 and 1.
 */
#include "monitor/registers.h"

#include "cpu/monitor_interface.h"
#include "monitor/mon_util.h"
#include "monitor/visit.h"

#include <bitset>

namespace
{

struct listed_register {
    const char *name;
    monitor_register id;
    int bits;
};

// Used in both directions: the names given out by the list getter are those the list setter looks
// for.
constexpr listed_register listed_registers[] = {
    {"PC", monitor_register::pc, 16}, {"AC", monitor_register::a, 8},  {"XR", monitor_register::x, 8},
    {"YR", monitor_register::y, 8},   {"SP", monitor_register::sp, 8},
};

// The 6510's port, by address.
constexpr const char *port_names[] = {"00", "01"};

} // namespace

// Gives 0 where the space has no interface, and also for a foreign register, so 0 alone does not
// show a failure.
unsigned mon_6502_register_get(memspace space, monitor_register id)
{
    const monitor_interface *interface = mon_require_interface(space);
    if (!interface)
        return 0;

    const cpu6502_registers &registers = *interface->registers;
    switch (id) {
    case monitor_register::a: return registers.a;
    case monitor_register::x: return registers.x;
    case monitor_register::y: return registers.y;
    case monitor_register::pc: return registers.pc;
    case monitor_register::sp: return registers.sp;
    case monitor_register::status: return cpu6502_get_status(registers);
    case monitor_register::foreign: break;
    }
    return 0;
}

void mon_6502_register_set(memspace space, monitor_register id, unsigned value)
{
    const monitor_interface *interface = mon_require_interface(space);
    if (!interface)
        return;

    cpu6502_registers &registers = *interface->registers;
    // Wider values lose their upper bits: 123 in hexadecimal is stored as 23.
    const auto byte = static_cast<uint8_t>(value);
    switch (id) {
    case monitor_register::a: registers.a = byte; break;
    case monitor_register::x: registers.x = byte; break;
    case monitor_register::y: registers.y = byte; break;
    case monitor_register::sp: registers.sp = byte; break;
    case monitor_register::pc:
        registers.pc = static_cast<uint16_t>(value);
        // Told after the new value is in place, so the callback can read it. The callback is
        // optional.
        if (interface->pc_changed)
            interface->pc_changed(interface->context);
        break;
    // Returns at once, so neither a change nor a note of one happens for these two.
    case monitor_register::status:
    case monitor_register::foreign: return;
    }
    // Resolved, so the note names a definite CPU and not the current one.
    mon_note_register_change(mon_resolve(space), id, value);
}

void mon_6502_registers_print(memspace space)
{
    const monitor_interface *interface = mon_require_interface(space);
    if (!interface)
        return;

    const cpu6502_registers &registers = *interface->registers;
    mon_out("  ADDR AC XR YR SP 00 01 NV-BDIZC%s\n", interface->get_raster_position ? " LIN CYC" : "");
    // The bitset prints bit 7 first, which puts each flag under its letter in the heading: 81 in
    // hexadecimal shows as 10000001. The line is left open for the raster position.
    mon_out(".;%04x %02x %02x %02x %02x %02x %02x %s", registers.pc, registers.a, registers.x, registers.y,
            registers.sp, mon_read_byte(space, 0), mon_read_byte(space, 1),
            std::bitset<8>{cpu6502_get_status(registers)}.to_string().c_str());
    mon_print_raster_position(space);
}

std::vector<monitor_register_entry> mon_6502_register_list_get(memspace space)
{
    std::vector<monitor_register_entry> list;
    if (!mon_interface(space))
        return list;

    for (const auto &[name, id, bits] : listed_registers)
        list.push_back({name, mon_6502_register_get(space, id), bits});
    // The port is listed only for the main computer, not for the drives.
    if (mon_resolve(space) == memspace::computer) {
        for (uint16_t address = 0; const char *name : port_names)
            list.push_back({name, mon_read_byte(space, address++), 8});
    }
    const unsigned status = mon_6502_register_get(space, monitor_register::status);
    list.push_back({"FL", status, 8});
    // The status comes twice, once as a number and once marked as flags, with the name giving a
    // letter for each bit.
    list.push_back({"NV-BDIZC", status, 8, true});
    return list;
}

// Entries are matched by name, in any order, and names found in neither table, such as "FL", are
// skipped. A new PC passes through the setter and so reaches the CPU's callback too.
void mon_6502_register_list_set(memspace space, const std::vector<monitor_register_entry> &list)
{
    for (const monitor_register_entry &entry : list) {
        const std::string_view name = entry.name;
        for (const listed_register &known : listed_registers) {
            if (name == known.name)
                mon_6502_register_set(space, known.id, entry.value);
        }
        for (uint16_t address = 0; address < std::size(port_names); ++address) {
            if (name == port_names[address])
                mon_store_byte({space, address}, static_cast<uint8_t>(entry.value));
        }
    }
}

monitor_address mon_program_counter(memspace space)
{
    // The resolved space keeps the address valid when another device is chosen later.
    return {mon_resolve(space), static_cast<uint16_t>(mon_6502_register_get(space, monitor_register::pc))};
}

void mon_print_raster_position(memspace space)
{
    // The space must have an interface, as it is dereferenced untested. Without a raster only the
    // newline is printed, which ends the caller's line.
    if (const auto get_position = mon_interface(space)->get_raster_position) {
        const raster_position position = get_position();
        mon_out(" %03u %03u", position.line, position.cycle);
        // A negative half cycle means there is none to show.
        if (position.half_cycle >= 0)
            mon_out(" %i", position.half_cycle);
    }
    mon_out("\n");
}
