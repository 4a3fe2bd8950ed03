// What the virtual drive asks of the program around it. The emulator answers from its units and true drives; the
// disk tool gives fixed answers.
#pragma once

#include "core/types.h"
#include "media/vdrive/image_contents.h"

#include <optional>

struct vdrive;

// The virtual drive of unit 8 to 11, else null.
vdrive *attach_get_vdrive(unsigned unit);

// The true drives write their changed GCR tracks back to their images.
void drive_machine_flush_images();

// A byte of the DOS ROM of a drive model (1541, 1571, 1581, 2040 or 1001); none when that ROM is not loaded.
std::optional<uint8_t> drive_machine_rom_read(unsigned model, uint16_t address);

bool serial_device_is_real(unsigned unit);
bool serial_device_is_virtual(unsigned unit);

// The directory of a unit that a real drive serves, read through the bus.
std::optional<image_contents> machine_read_unit_directory(unsigned unit);
