// Memory spaces: addresses in them, access to their memory, and what each one's CPU has to check between instructions.
#pragma once

#include "monitor/monitor.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

constexpr size_t memspace_count = 6;

// One value for each memory space.
template <typename value>
struct per_memspace {
    std::array<value, memspace_count> values{};

    value &operator[](memspace space) { return values[static_cast<size_t>(space)]; }
};

struct monitor_address {
    memspace space = memspace::current;
    uint16_t offset = 0;

    // Addresses wrap at 64 KB and stay in their space.
    monitor_address operator+(size_t bytes) const { return {space, static_cast<uint16_t>(offset + bytes)}; }
};

// A range as it was typed: either end may be missing.
struct monitor_range {
    std::optional<monitor_address> start = {};
    std::optional<monitor_address> end = {};
};

// A range with the defaults filled in.
struct monitor_block {
    monitor_address start;
    size_t length;
};

// The reasons for which a CPU calls mon_instruction_hook.
struct monitor_mode {
    bool breakpoints = false; // tracepoints too
    bool watchpoints = false;
    bool stepping = false;
    bool deferred_work = false; // the start-up file is still to be played, or registers are to be changed
};

// Connects the spaces to their CPUs.
void mon_spaces_init(monitor_interface &computer, const std::array<monitor_interface *, mon_drive_count> &drives);

// The space's CPU, or null for a drive that the machine lacks.
monitor_interface *mon_interface(memspace space);

// The same, but tells the user about a missing drive.
monitor_interface *mon_require_interface(memspace space);

memspace mon_default_memspace();
void mon_set_default_memspace(memspace space);

// Replaces memspace::current by the space it stands for. Every function here that takes a space does this itself.
memspace mon_resolve(memspace space);
monitor_address mon_address_apply_default(monitor_address address);

// "C", "8" ...: as in the prompt, in listings and in label files.
const char *mon_memspace_prefix(memspace space);

// Where listings go on when they are given no address.
monitor_address mon_dot_address(memspace space);
void mon_set_dot_address(monitor_address address);

const monitor_mode &mon_memspace_mode(memspace space);

// Keeps the CPU's MONITOR request and its watch tables in step with the mode.
void mon_set_mode(memspace space, bool monitor_mode::*reason, bool on);

// Accesses in the space's current bank, with the side effects that the CPU's own would have.
uint8_t mon_read_byte(memspace space, uint16_t address);
uint8_t mon_read_byte(monitor_address address);
void mon_store_byte(monitor_address address, uint8_t value);
std::vector<uint8_t> mon_read_bytes(monitor_block block);
void mon_store_bytes(monitor_address start, std::span<const uint8_t> bytes);

// Lists the banks, or selects the named one.
void mon_bank(memspace space, std::optional<std::string_view> name);

// The start defaults to the dot address. An end below the start wraps past $FFFF.
monitor_block mon_range_or_default(const monitor_range &range, size_t default_length);

// Both ends must be given, in one space; otherwise the user is told and there is no result.
std::optional<monitor_block> mon_require_range(const monitor_range &range);
