// The cartridge as the memory map and the VIC-II see it: its ROM banks and RAM, the port's EXROM and GAME lines, and
// the page handlers of the cartridge areas.
#pragma once

#include "core/types.h"

#include <array>

constexpr unsigned cartridge_bank_size = 0x2000;

// Bank n starts at n * cartridge_bank_size.
struct cartridge_banks {
    std::array<uint8_t, 64 * cartridge_bank_size> roml_banks; // seen at $8000
    std::array<uint8_t, 64 * cartridge_bank_size> romh_banks; // seen at $A000, in Ultimax at $E000
    std::array<uint8_t, 4 * cartridge_bank_size> ram;
};

struct cartridge_port_state {
    bool exrom; // true while the line is asserted
    bool game;
    unsigned roml_bank;
    unsigned romh_bank;
    bool ram_enabled;  // cartridge RAM replaces ROML
    bool ultimax_phi1; // the VIC-II sees the Ultimax memory in its own half of the cycle
    bool ultimax_phi2; // and in the CPU's half
};

extern cartridge_banks cartridge_memory;
extern cartridge_port_state cartridge_config;

// Sets the lines as the cartridge has them after a reset; run whenever the memory map has built its tables.
void cartridge_init_config();

// Page handlers of the 8 KB and 16 KB configurations; the two reads serve Ultimax as well.
uint8_t cartridge_read_roml(uint16_t address);
void cartridge_store_roml(uint16_t address, uint8_t value);
uint8_t cartridge_read_romh(uint16_t address);
void cartridge_store_romh(uint16_t address, uint8_t value);

// Page handlers of the Ultimax configurations.
uint8_t cartridge_ultimax_read_1000(uint16_t address);
void cartridge_ultimax_store_1000(uint16_t address, uint8_t value);
void cartridge_ultimax_store_roml(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_read_a000(uint16_t address);
void cartridge_ultimax_store_a000(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_read_c000(uint16_t address);
void cartridge_ultimax_store_c000(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_read_io(uint16_t address);
void cartridge_ultimax_store_io(uint16_t address, uint8_t value);
void cartridge_ultimax_store_e000(uint16_t address, uint8_t value);

// $DE00-$DEFF and $DF00-$DFFF. A read sets `io_source` when the cartridge drives the bus.
uint8_t cartridge_read_io1(uint16_t address);
void cartridge_store_io1(uint16_t address, uint8_t value);
uint8_t cartridge_read_io2(uint16_t address);
void cartridge_store_io2(uint16_t address, uint8_t value);
