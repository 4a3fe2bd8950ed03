// PLUS256K: four 64 KB banks in place of the computer's RAM, chosen separately for $0000-$0FFF, for the rest of the
// address space and for the VIC-II.
#pragma once

#include "core/types.h"

extern int plus256k_enabled;

[[nodiscard]] int plus256k_resources_init();
[[nodiscard]] int plus256k_cmdline_options_init();
void plus256k_reset();
void plus256k_shutdown();

uint8_t plus256k_read_low_ram(uint16_t address);
void plus256k_store_low_ram(uint16_t address, uint8_t value);
uint8_t plus256k_read_ram(uint16_t address);
void plus256k_store_ram(uint16_t address, uint8_t value);

// Page $D1.
void plus256k_store_register(uint16_t address, uint8_t value);
