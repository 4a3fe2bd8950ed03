// MMC64: a flash BIOS at ROML and an SPI interface to a memory card, beside an attached cartridge.
#pragma once

#include "core/types.h"

extern int mmc64_enabled;

[[nodiscard]] int mmc64_resources_init();
[[nodiscard]] int mmc64_cmdline_options_init();
void mmc64_power_up(); // opens the files of an MMC64 that was enabled before the machine existed
void mmc64_reset();
void mmc64_init_config();
void mmc64_shutdown();

uint8_t mmc64_read_roml(uint16_t address);
void mmc64_store_roml(uint16_t address, uint8_t value);

// $DF10-$DF13.
uint8_t mmc64_read_io2(uint16_t address);
void mmc64_store_io2(uint16_t address, uint8_t value);

// $DE02 or $DF22. The port's enable register lies one address below.
uint16_t mmc64_clock_port_base();
void mmc64_store_port_enable(uint8_t value);
