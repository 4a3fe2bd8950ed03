// DIGIMAX: four 8-bit converters, in the expansion I/O area or on the user port, mixed into the SID's output.
#pragma once

#include "core/types.h"

extern int digimax_enabled;
extern int digimax_base; // four registers from here, or $DD00 for the user port

[[nodiscard]] int digimax_resources_init();
[[nodiscard]] int digimax_cmdline_options_init();

// The CPU's side. The unit decodes the low address bits.
uint8_t digimax_read(uint16_t address);
void digimax_store(uint16_t address, uint8_t value);

// Sees every store to CIA 2, before the chip does.
void digimax_store_userport(uint16_t address, uint8_t value);

// The sound layer's side, which takes each store over at its own time.
void digimax_sound_init();
void digimax_sound_reset();
uint8_t digimax_sound_read(unsigned converter);
void digimax_sound_store(unsigned converter, uint8_t value);
void digimax_sound_calculate_samples(int16_t *samples, int count, int stride);
