// GEORAM: up to 4 MB of RAM, seen one page at a time at $DE00.
#pragma once

#include "core/snapshot.h"
#include "core/types.h"

extern int georam_enabled;

[[nodiscard]] int georam_resources_init();
[[nodiscard]] int georam_cmdline_options_init();
void georam_reset();
void georam_shutdown();

// The window, and the two write-only registers that repeat through $DF80-$DFFF. The unit decodes the low address bits.
uint8_t georam_read_io1(uint16_t address);
void georam_store_io1(uint16_t address, uint8_t value);
void georam_store_io2(uint16_t address, uint8_t value);

// A unit that is off writes no module, and a snapshot without the module switches the unit off. Only a damaged module
// fails the read.
[[nodiscard]] int georam_write_snapshot_module(snapshot &file);
[[nodiscard]] int georam_read_snapshot_module(snapshot &file);
