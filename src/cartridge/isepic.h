// Isepic: a freezer with 2 KB of RAM and a switch, which works beside an attached cartridge.
#pragma once

#include "core/types.h"

extern int isepic_enabled;
extern int isepic_switch;

inline bool isepic_active()
{
    return isepic_enabled && isepic_switch;
}

[[nodiscard]] int isepic_resources_init();
[[nodiscard]] int isepic_cmdline_options_init();

uint8_t isepic_read_io1(uint16_t address);
void isepic_store_io1(uint16_t address, uint8_t value);
uint8_t isepic_read_io2(uint16_t address);
void isepic_store_io2(uint16_t address, uint8_t value);

// For the cartridge port: the frozen machine's view of $E000-$FFFF, where only the NMI vector is Isepic's.
void isepic_freeze();
uint8_t isepic_read_vector(uint16_t address);
void isepic_store_vector(uint16_t address, uint8_t value);
