// The 6551 ACIA of the RS232 cartridges: plain, at double speed, or with the Turbo232's enhanced-speed register.
// The machine starts and resets it, but routes no address to it.
#pragma once

#include "core/types.h"

struct snapshot;

[[nodiscard]] int acia_resources_init();
[[nodiscard]] int acia_cmdline_options_init();
void acia_init();
void acia_reset();

uint8_t acia_read(uint16_t address);
uint8_t acia_peek(uint16_t address);
void acia_store(uint16_t address, uint8_t value);

[[nodiscard]] int acia_write_snapshot_module(snapshot &file);
[[nodiscard]] int acia_read_snapshot_module(snapshot &file);
