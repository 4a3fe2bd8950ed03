// The shortcuts of the processors' loops, and the rule of each.
//
// The computer's CPU and the drives' CPUs reach most of their memory without calling the handler that a page table
// names for it: they read, store and fetch host memory themselves. That is right only where the handler would do no
// more than that, and only the rules here decide where that is, one function for each. A handler that a shortcut
// passes by says so and points here: a side effect added to it must come with a change of its rule, or the loop leaves
// the side effect out without a sign. While the switch over all shortcuts (core/shortcuts.h) is off, every rule says
// no, but for instruction fetches. doc/architecture.md lists these and the machine's other shortcuts.
#pragma once

#include "c64/memory.h"
#include "core/shortcuts.h"
#include "drive/memory.h"
#include "video/vicii.h"

#include <span>

// The computer's tables, as they are built for a configuration.

// An expansion stands in for the RAM of zero page and stack, and so sees every access there.
bool fast_path_low_ram_banked();

// The processor port at $00 and $01 stands in front of the RAM: the zero page is RAM only above it.
constexpr bool fast_path_zero_page_is_ram(uint16_t address)
{
    return address >= 2;
}

// The plain memory behind a page's read handler: RAM or one of the three ROMs, with the KERNAL's code taken from its
// copy with the traps. Fills in no limit.
c64mem_direct_page fast_path_direct_page(memory_read_fn read, unsigned address);

// A direct fetch takes three bytes, which must come from the same memory: instructions in the last bytes of a run of
// pages with one handler take the long way.
void fast_path_find_code_limits(std::span<const memory_read_fn, 256> read, std::span<c64mem_direct_page, 256> direct);

// A store needs no call into plain RAM, or into the VIC-II's bank while the chip is quiet (below). So does one into the
// zero page above the port while the RAM there is the computer's own. Every other handler does more, if only for an
// expansion, a cartridge or the REU's trigger at $FF00.
c64mem_direct_store_page fast_path_direct_store_page(memory_store_fn store, unsigned page, unsigned vic_bank);

// While the monitor watches, every read and store takes its handler, zero page and stack included; only instructions
// are still fetched directly, which watchpoints do not see.
c64mem_direct_page fast_path_watched_page(c64mem_direct_page page);

// The RAM of the zero page for reads above the port, or null where they take the page's handler.
const uint8_t *fast_path_zero_page_ram(bool watching);

// The computer's accesses, as its loop makes them.

// An instruction's three bytes in host memory, or null where it is read through the tables.
inline const uint8_t *fast_path_code(uint16_t address)
{
    const c64mem_direct_page &page = c64mem_current.direct[address >> 8];
    if (address >= page.code_limit)
        return nullptr;
    const uint8_t *code = page.code + (address & 0xff);
    if (!code) // under the limit there is code
        __builtin_unreachable();
    return code;
}

// The page of plain memory that holds the address, or null where a read takes the handler.
inline const uint8_t *fast_path_read_page(uint16_t address)
{
    return c64mem_current.direct[address >> 8].data;
}

// The zero page's RAM where a read of the address needs no call, else null.
inline const uint8_t *fast_path_zero_page(uint8_t address)
{
    return fast_path_zero_page_is_ram(address) ? c64mem_current.zero_page : nullptr;
}

// Up to a store at this clock the VIC-II has nothing to catch up, so the store may go straight into its memory, as
// `vicii_ram_store` would put it there.
inline bool fast_path_vicii_is_quiet(cpu_clock clock)
{
    return shortcuts_enabled() && clock <= vicii_next_work_clock();
}

// Makes a store without a call where the rules allow it, with the clock at the store. False where the handler must
// make it.
inline bool fast_path_store(uint16_t address, uint8_t value, cpu_clock clock)
{
    if (!fast_path_zero_page_is_ram(address)) [[unlikely]]
        return false;
    const c64mem_direct_store_page &page = c64mem_current.direct_store[address >> 8];
    if (page.ram) {
        page.ram[address & 0xff] = value;
        return true;
    }
    if (page.video && fast_path_vicii_is_quiet(clock)) {
        vicii_ram_byte(address) = value;
        return true;
    }
    return false;
}

// A drive's pages.

// RAM and ROM pages are read and stored without a call while the drive has no watchpoint, and so is the stack;
// instructions are always fetched from them, and run on into the next page where its bytes follow in host memory.
// To be run after the map or the watch flag has changed.
void fast_path_find_drive_pages(drive_cpu_memory &memory);

inline const uint8_t *fast_path_drive_code(const drive_cpu_memory &memory, uint16_t address)
{
    const unsigned page = address / drive_page_size;
    if (address >= memory.code_limit[page])
        return nullptr;
    const uint8_t *code = memory.code[page] + address % drive_page_size;
    if (!code) // under the limit there is code
        __builtin_unreachable();
    return code;
}
