// The drives' DOS ROMs. Each family's image is loaded once, and every drive gets a copy of its own to patch.
#pragma once

#include "drive/state.h"

[[nodiscard]] int drive_rom_resources_init();
[[nodiscard]] int drive_rom_cmdline_options_init();

// Loads every image that can be found. Fails if there is none.
[[nodiscard]] int drive_rom_init();

// Until drive_rom_init has looked, every model that has a ROM family counts as having its ROM.
bool drive_rom_missing(const drive_model &model);

// The bytes at the top of the address space that answer from the ROM, and those of them that are the DOS.
size_t drive_rom_mapped_size(const drive_model &model);
size_t drive_rom_dos_size(const drive_model &model);

// Gives the drive a fresh copy of its model's image.
void drive_rom_setup_drive(drive_state &state);

// Puts the traps into the drive's copy that its model and idle method call for, and takes the others out.
void drive_rom_patch(drive_state &state);

// Gives the drive the DOS that it had in a snapshot, traps and all.
void drive_rom_restore(drive_state &state, byte_view dos);

// A trap is a BRK that stands for a jump.
struct drive_rom_trap {
    uint16_t address;
    uint16_t resume_address;
    bool ends_idle_loop;
};

const drive_rom_trap *drive_rom_find_trap(uint16_t address);
