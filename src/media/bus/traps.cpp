/*
 * Keeps a list of trap rows and, while virtual devices are on, a BRK in the ROM in place of the
 * first byte of each row that matched. At a BRK the CPU asks for a dispatch, which finds the row
 * by the program counter and runs its handler. Rows stay listed while the setting is off, so that
 * switching it can plant or lift them all.
 */
#include "media/bus/traps.h"

#include "c64/maincpu.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "media/bus/machine_bus.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr uint8_t trap_opcode = 0x00; // BRK

struct listed_trap {
    const rom_trap *row;
    bool planted = false;
};

log_source traps_log = log_discard;
std::vector<listed_trap> traps; // the newest first
int virtual_devices;

// Rows are told apart by address alone. With two at one address the newest is found, as it stands
// first.
auto find_trap(uint16_t address)
{
    return std::ranges::find(traps, address, [](const listed_trap &trap) { return trap.row->address; });
}

bool holds_check_bytes(const rom_trap &row)
{
    for (unsigned i = 0; i < row.check_bytes.size(); i++) {
        if (row.read(static_cast<uint16_t>(row.address + i)) != row.check_bytes[i])
            return false;
    }
    return true;
}

void plant(listed_trap &trap)
{
    const rom_trap &row = *trap.row;
    // All three bytes must match, because a declined trap is executed from the row's check bytes
    // and not from the ROM, where the BRK now hides the first one.
    if (!holds_check_bytes(row)) {
        log_error(traps_log, "Incorrect checkbyte for trap `%s'.  Not installed.", row.name);
        return;
    }
    row.store(row.address, trap_opcode);
    trap.planted = true;
}

// Another KERNAL may have a zero of its own at the trap's address, and that is not ours to replace.
void lift(listed_trap &trap)
{
    const rom_trap &row = *trap.row;
    if (trap.planted && row.read(row.address) == trap_opcode)
        row.store(row.address, row.check_bytes[0]);
    else
        log_error(traps_log, "No trap `%s' installed?", row.name);
    trap.planted = false;
}

int traps_set_virtual_devices(int value)
{
    // Only a change between off and on touches the ROM. Planting a second time would find the BRK
    // where the first check byte belongs, and report an error for a trap that is in order.
    if ((value != 0) != (virtual_devices != 0))
        std::ranges::for_each(traps, value != 0 ? plant : lift);
    virtual_devices = value;
    machine_bus_set_virtual_devices(value != 0);
    return 0;
}

} // namespace

void traps_init()
{
    traps_log = log_open("Traps");
}

int traps_resources_init()
{
    return resources_register_int_table({
        {"VirtualDevices", 1, &virtual_devices, resource_switch(), traps_set_virtual_devices},
    });
}

int traps_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-virtualdev", "VirtualDevices", 1, "Enable general mechanisms for fast disk/tape emulation"),
        option_set("+virtualdev", "VirtualDevices", 0, "Disable general mechanisms for fast disk/tape emulation"),
    });
}

void traps_add(const rom_trap &trap)
{
    traps.insert(traps.begin(), {&trap});
    if (virtual_devices)
        plant(traps.front());
}

int traps_remove(const rom_trap &trap)
{
    const auto listed = find_trap(trap.address);
    if (listed == traps.end()) {
        log_error(traps_log, "Trap `%s' not found.", trap.name);
        return -1;
    }
    if (virtual_devices)
        lift(*listed);
    traps.erase(listed);
    return 0;
}

bool traps_fit(std::span<const rom_trap> table)
{
    return std::ranges::all_of(table, holds_check_bytes);
}

bool traps_is_planted(const rom_trap &trap)
{
    const auto listed = find_trap(trap.address);
    return listed != traps.end() && listed->planted;
}

int traps_dispatch()
{
    const auto listed = find_trap(maincpu_registers.pc);
    if (listed == traps.end() || !listed->planted)
        return -1;

    const rom_trap &row = *listed->row;
    // The handler declined, so the program counter is not moved on and the CPU gets the covered
    // instruction: check bytes 0x20, 0x34, 0x12 give 0x123420.
    if (!row.handler())
        return row.check_bytes[0] | row.check_bytes[1] << 8 | row.check_bytes[2] << 16;

    maincpu_registers.pc = row.resume_address;
    return 0;
}
