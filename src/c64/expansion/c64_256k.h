// The 256K expansion: sixteen 16 KB segments in place of the computer's RAM. Two 6821-style ports in the expansion I/O
// area choose the segment of each quarter of the address space.
#pragma once

#include "core/types.h"

extern int c64_256k_enabled;
extern int c64_256k_base; // the four registers repeat through base to base + $7F

[[nodiscard]] int c64_256k_resources_init();
[[nodiscard]] int c64_256k_cmdline_options_init();
void c64_256k_reset();
void c64_256k_shutdown();

// The RAM handlers of all four quarters.
uint8_t c64_256k_read_segment(uint16_t address);
void c64_256k_store_segment(uint16_t address, uint8_t value);

// The unit decodes the low address bits.
uint8_t c64_256k_read_register(uint16_t address);
void c64_256k_store_register(uint16_t address, uint8_t value);

// CIA 2 calls this in place of `c64mem_set_vic_bank` while the expansion is on.
void c64_256k_set_vic_bank(int bank);
