// The RAM expansion unit: a DMA controller at $DF00 with 128 KB to 16 MB of RAM.
#pragma once

#include "core/snapshot.h"
#include "core/types.h"

extern int reu_enabled;

[[nodiscard]] int reu_resources_init();
[[nodiscard]] int reu_cmdline_options_init();
void reu_init();
void reu_reset();
void reu_shutdown();

uint8_t reu_read_io2(uint16_t address);
void reu_store_io2(uint16_t address, uint8_t value);

constexpr uint16_t reu_trigger_address = 0xff00;

enum class reu_trigger {
    ff00_store, // starts a transfer that is armed
    arm,        // makes the transfer wait for a store to $FF00
    immediate,
};

void reu_dma(reu_trigger trigger);

// A unit that is off writes no module, and a snapshot without the module switches the unit off. Only a damaged module
// fails the read.
[[nodiscard]] int reu_write_snapshot_module(snapshot &file);
[[nodiscard]] int reu_read_snapshot_module(snapshot &file);
