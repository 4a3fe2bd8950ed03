// True drive emulation: the life cycle of the drives of units 8 to 11, each a small computer of its own.
#pragma once

#include "core/types.h"

#include <array>
#include <span>

struct drive_context;
struct drive_model;

constexpr int drive_count = 4;
constexpr int drive_first_unit = 8;

// The drive of unit 8 + index.
drive_context &drive_get_context(int index);

// Creates the four drives. Must come before the settings are registered.
void drive_create_contexts();

[[nodiscard]] int drive_resources_init();
[[nodiscard]] int drive_cmdline_options_init();

// Loads the DOS ROMs and starts the drives that have one. If none has, true drive emulation is switched off.
void drive_init();
bool drive_is_initialised();

// Switches true drive emulation off if no unit has a drive: while it is on, the virtual drives would not answer either.
void drive_fall_back_to_virtual_drives();

void drive_reset();

// Once per frame: updates the status display and runs the drives that the computer has not waited for.
void drive_frame_update();
void drive_update_ui_status();

// Whether the unit is served by a true drive at the moment. False for any unit but 8 to 11.
bool drive_unit_is_enabled(int unit);

// The type that the unit is set to, emulated or not; 0 for any unit but 8 to 11.
int drive_unit_type(int unit);

// Whether the machine's buses, the other units and the ROMs at hand allow the type on unit 8 + index.
bool drive_type_allowed(int type, int index);

// Puts a drive to work, if it has a type and true drive emulation is on, or takes it out of service.
void drive_enable(drive_context &drive);
void drive_disable(drive_context &drive);

// Turns the drive into one of the model, freshly switched on. The caller sees to it that there is a ROM for it.
void drive_set_type(const drive_model &model, drive_context &drive);

// After a load through the virtual drive, these two leave a 1541 or 1571 as if its DOS had read the last block itself.
void drive_set_ram_disk_id(std::array<uint8_t, 2> id, int track, int sector, drive_context &drive);
void drive_set_head_and_sector(int track, std::span<const uint8_t, 256> sector_data, drive_context &drive);
