// RAMCART: 64 KB or 128 KB of RAM, seen one page at a time at $DF00 and, read-only, at $8000.
#pragma once

#include "core/types.h"

extern int ramcart_enabled;

[[nodiscard]] int ramcart_resources_init();
[[nodiscard]] int ramcart_cmdline_options_init();
void ramcart_reset();
void ramcart_init_config();
void ramcart_shutdown();

// The registers and the window. The unit decodes the low address bits.
uint8_t ramcart_read_io1(uint16_t address);
void ramcart_store_io1(uint16_t address, uint8_t value);
uint8_t ramcart_read_io2(uint16_t address);
void ramcart_store_io2(uint16_t address, uint8_t value);

uint8_t ramcart_roml_read(uint16_t address);
void ramcart_roml_store(uint16_t address, uint8_t value);
