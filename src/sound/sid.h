// The SID as the CPU sees it: the C64's own chip, an optional second one, their settings and snapshot modules.
#pragma once

#include "core/resources.h"
#include "core/snapshot.h"
#include "core/types.h"
#include "sound/registers.h"

[[nodiscard]] int sid_resources_init();
[[nodiscard]] int sid_cmdline_options_init();

// $D400-$D7FF.
uint8_t sid_read(uint16_t address);
void sid_store(uint16_t address, uint8_t value);

// Whether the second SID is on and its window holds the address.
bool sid_second_responds_to(uint16_t address);

// The second SID in the expansion area, for addresses that it responds to.
uint8_t sid_second_read_expansion(uint16_t address);
void sid_second_store_expansion(uint16_t address, uint8_t value);

// "SidStereoAddressStart" is in the machine's table of settings: this is its variable, what it takes and its setter.
extern int sid_stereo_address_start;
resource_int_domain sid_stereo_addresses();
[[nodiscard]] int sid_set_stereo_address(int address);

// What the CPU last wrote to each register of chip 0 or 1.
sid_registers &sid_get_registers(int chip);

// While sound is off, writes only reach the register arrays and reads get fixed answers.
void sid_set_sound_enabled(bool enabled);

void sid_reset();
bool sid_engine_is_cycle_exact();

[[nodiscard]] int sid_snapshot_write(snapshot &s);
[[nodiscard]] int sid_snapshot_read(snapshot &s);
