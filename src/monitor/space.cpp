/*
 * Holds one record for each memory space and routes the monitor's accesses through the CPU
 * interface stored there. mon_spaces_init has to connect the interfaces first; a missing drive
 * keeps a null one, and reads and stores then print a message instead of reaching memory. state_of
 * replaces memspace::current by the default space, so callers may pass it unresolved. Modes change
 * only in mon_set_mode, which passes the change on to the CPUs.
 */
#include "monitor/space.h"

#include "core/interrupt.h"
#include "cpu/monitor_interface.h"
#include "monitor/mon_util.h"

#include <algorithm>

namespace
{

struct space_state {
    monitor_interface *interface = nullptr;
    uint16_t dot = 0;
    monitor_mode mode;
};

constexpr const char *prefixes[memspace_count] = {"default", "C", "8", "9", "10", "11"};

per_memspace<space_state> spaces;
memspace default_space = memspace::computer;

space_state &state_of(memspace space)
{
    return spaces[mon_resolve(space)];
}

bool needs_hook(const space_state &state)
{
    const monitor_mode &mode = state.mode;
    return mode.breakpoints || mode.watchpoints || mode.stepping || mode.deferred_work;
}

// Needs a connected CPU; mon_set_mode returns early for a space that has none.
void set_monitor_request(const space_state &state, bool on)
{
    if (on)
        interrupt_set_monitor_request(*state.interface->interrupts);
    else
        interrupt_clear_monitor_request(*state.interface->interrupts);
}

} // namespace

// The pointers are kept, so the interfaces have to outlive their use here. Entries of `drives` may
// be null.
void mon_spaces_init(monitor_interface &computer, const std::array<monitor_interface *, mon_drive_count> &drives)
{
    spaces[memspace::computer].interface = &computer;
    for (int index = 0; monitor_interface * drive : drives)
        spaces[mon_drive_to_memspace(index++)].interface = drive;
}

monitor_interface *mon_interface(memspace space)
{
    return state_of(space).interface;
}

monitor_interface *mon_require_interface(memspace space)
{
    monitor_interface *interface = mon_interface(space);
    if (!interface)
        mon_out("True drive emulation not supported for this machine.\n");
    return interface;
}

memspace mon_default_memspace()
{
    return default_space;
}

// Resolving first makes memspace::current leave the default as it is. Stored unresolved, it would
// make mon_resolve return `current` itself.
void mon_set_default_memspace(memspace space)
{
    default_space = mon_resolve(space);
}

memspace mon_resolve(memspace space)
{
    return space == memspace::current ? default_space : space;
}

monitor_address mon_address_apply_default(monitor_address address)
{
    return {mon_resolve(address.space), address.offset};
}

const char *mon_memspace_prefix(memspace space)
{
    return prefixes[static_cast<size_t>(mon_resolve(space))];
}

monitor_address mon_dot_address(memspace space)
{
    return {mon_resolve(space), state_of(space).dot};
}

void mon_set_dot_address(monitor_address address)
{
    state_of(address.space).dot = address.offset;
}

const monitor_mode &mon_memspace_mode(memspace space)
{
    return state_of(space).mode;
}

// `reason` selects one flag, so each reason can be switched without disturbing the others: when
// stepping ends while breakpoints are set, the request stays on. A missing drive's flags stay
// false.
void mon_set_mode(memspace space, bool monitor_mode::*reason, bool on)
{
    space_state &state = state_of(space);
    monitor_mode &mode = state.mode;
    if (!state.interface || mode.*reason == on)
        return;

    mode.*reason = on;
    if (reason == &monitor_mode::watchpoints)
        state.interface->switch_watch_tables(on, state.interface->context);
    // For the computer this may clear a request that a drive's mode still calls for. The call
    // below then sets it again, so the two have to stay in this order.
    set_monitor_request(state, needs_hook(state));
    // The computer publishes its registers only for its hook, and they should be fresh when a drive stops.
    set_monitor_request(spaces[memspace::computer], std::ranges::any_of(spaces.values, needs_hook));
}

uint8_t mon_read_byte(memspace space, uint16_t address)
{
    const monitor_interface *interface = mon_require_interface(space);
    return interface ? interface->read(interface->current_bank, address, interface->context) : 0;
}

uint8_t mon_read_byte(monitor_address address)
{
    return mon_read_byte(address.space, address.offset);
}

void mon_store_byte(monitor_address address, uint8_t value)
{
    if (const monitor_interface *interface = mon_require_interface(address.space))
        interface->store(interface->current_bank, address.offset, value, interface->context);
}

std::vector<uint8_t> mon_read_bytes(monitor_block block)
{
    std::vector<uint8_t> bytes(block.length);
    // Asking once up front gives one message for a missing drive instead of one for each byte. The
    // result then keeps its full length, filled with zeros.
    if (mon_require_interface(block.start.space)) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = mon_read_byte(block.start + i);
    }
    return bytes;
}

void mon_store_bytes(monitor_address start, std::span<const uint8_t> bytes)
{
    if (mon_require_interface(start.space)) {
        for (size_t i = 0; i < bytes.size(); ++i)
            mon_store_byte(start + i, bytes[i]);
    }
}

void mon_bank(memspace space, std::optional<std::string_view> name)
{
    monitor_interface *interface = mon_interface(space);
    if (!interface || !interface->bank_names) {
        mon_out("Banks not available in this memspace\n");
    } else if (!name) {
        mon_out("Available banks (some may be equivalent to others):\n");
        for (const char *bank : interface->bank_names())
            mon_out("%s\t", bank);
        mon_out("\n");
    } else if (const int bank = interface->bank_from_name(*name); bank < 0) {
        mon_out("Unknown bank name `%s'\n", std::string{*name}.c_str());
    } else {
        interface->current_bank = bank;
    }
}

// The space of the end is not looked at here; mon_require_range compares it.
monitor_block mon_range_or_default(const monitor_range &range, size_t default_length)
{
    const monitor_address start = mon_address_apply_default(range.start.value_or(mon_dot_address(default_space)));
    if (!range.end)
        return {start, default_length};
    // The cast to 16 bits handles the wrap: from $FFF0 to $0010 the difference is $0020 and the
    // length 33. Adding 1 only after widening lets $0000 to $FFFF give 65536 instead of 0.
    return {start, size_t{static_cast<uint16_t>(range.end->offset - start.offset)} + 1};
}

std::optional<monitor_block> mon_require_range(const monitor_range &range)
{
    // Comparing resolved spaces lets memspace::current match the default space given by name. The
    // length 0 passed on has no effect, as the end is present.
    if (range.start && range.end && mon_resolve(range.start->space) == mon_resolve(range.end->space))
        return mon_range_or_default(range, 0);
    mon_out("Invalid range.\n");
    return std::nullopt;
}
