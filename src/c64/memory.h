// The 6510's address space. The PLA forms one of 32 configurations from the processor port and the cartridge's GAME
// and EXROM lines; each has its own page tables, so that a change of configuration only swaps pointers.
#pragma once

#include "core/types.h"

#include <array>
#include <span>

using memory_read_fn = uint8_t (*)(uint16_t address);
using memory_store_fn = void (*)(uint16_t address, uint8_t value);

constexpr size_t c64_color_ram_size = 0x400;

extern std::array<uint8_t, 0x10000> c64_ram;
extern std::array<uint8_t, c64_color_ram_size> c64_color_ram; // low nibbles only

// A page of plain memory, which the CPU can read without a call. Elsewhere the pointers are null and the limit is 0.
// The rules of this and the next are in c64/fast_paths.h.
struct c64mem_direct_page {
    const uint8_t *data = nullptr;
    const uint8_t *code = nullptr; // differs for the KERNAL, whose traps only a fetch sees
    uint32_t code_limit = 0;       // an instruction below this address lies wholly within the same memory
};

// A page that the CPU can store into without a call: plain RAM, or RAM in the VIC-II's bank, which takes the store
// directly while the chip has nothing to catch up (`fast_path_vicii_is_quiet`). Elsewhere the pointer is null and the
// flag clear.
struct c64mem_direct_store_page {
    uint8_t *ram = nullptr;
    bool video = false;
};

// The tables in force, each with an entry for every page.
struct c64mem_selection {
    const memory_read_fn *read = nullptr;
    const memory_store_fn *store = nullptr;
    const c64mem_direct_page *direct = nullptr;
    const c64mem_direct_store_page *direct_store = nullptr; // that of page 0 holds only above the processor port
    const uint8_t *zero_page =
        nullptr; // for reads above the port without a call, while no expansion or watch is in the way
};

extern c64mem_selection c64mem_current;

// An access as the CPU makes it, with all side effects.
inline uint8_t c64mem_read(uint16_t address)
{
    return c64mem_current.read[address >> 8](address);
}

inline void c64mem_store(uint16_t address, uint8_t value)
{
    c64mem_current.store[address >> 8](address, value);
}

// As if GAME and EXROM were released: for cartridges that pass an access on.
uint8_t c64mem_read_without_cartridge(uint16_t address);
void c64mem_store_without_cartridge(uint16_t address, uint8_t value);

// As in the configuration that has RAM everywhere.
void c64mem_store_all_ram(uint16_t address, uint8_t value);

// $D000-$DFFF as the I/O area, whatever the configuration.
uint8_t c64mem_read_io(uint16_t address);
void c64mem_store_io(uint16_t address, uint8_t value);

// Page handlers. The CPU's loop passes by the first four where c64/fast_paths.h lets it, so a side effect added to
// one of them needs its rule changed there.
uint8_t c64mem_read_ram(uint16_t address);
void c64mem_store_ram(uint16_t address, uint8_t value);
uint8_t c64mem_read_zero_page(uint16_t address);
void c64mem_store_zero_page(uint16_t address, uint8_t value);
void c64mem_store_ram_page_ff(uint16_t address, uint8_t value);
uint8_t c64mem_read_color_ram(uint16_t address);
void c64mem_store_color_ram(uint16_t address, uint8_t value);

void c64mem_init();

// Gives RAM and cartridge RAM their power-on contents.
void c64mem_powerup();

// Run at every reset, which is when a new cartridge type or RAM expansion enters the tables.
void c64mem_build_tables();

// To be called after any change of the processor port or of the cartridge's GAME and EXROM lines.
void c64mem_update_config();

// EXROM is active low: level 0 asserts it.
void c64mem_set_exrom(int level);

void c64mem_set_vic_bank(int bank);

// While on, every access through the tables is reported to the monitor.
void c64mem_switch_watch_tables(bool on);

bool c64mem_kernal_is_mapped(uint16_t address);

// Where BASIC takes its program to begin and end.
struct basic_bounds {
    uint16_t start;
    uint16_t end;
};

basic_bounds c64mem_get_basic_bounds();
void c64mem_set_basic_bounds(uint16_t start, uint16_t end);
