// Double Quick Brown Box: a 16 KB RAM cartridge with one write-only register at $DE00.
#pragma once

#include "core/types.h"

extern int dqbb_enabled;

[[nodiscard]] int dqbb_resources_init();
[[nodiscard]] int dqbb_cmdline_options_init();
void dqbb_reset();
void dqbb_init_config();
void dqbb_shutdown();

void dqbb_store_io1(uint16_t address, uint8_t value);

// $8000-$BFFF, ROML and ROMH alike.
uint8_t dqbb_read(uint16_t address);
void dqbb_store(uint16_t address, uint8_t value);
