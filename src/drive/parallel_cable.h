// The 8-bit cable between the computer's user port and a port of each serial drive.
#pragma once

#include "core/types.h"

// Values of "Drive8ParallelCable".
constexpr int parallel_cable_none = 0;
constexpr int parallel_cable_standard = 1;
constexpr int parallel_cable_dolphin_dos3 = 2;

// The computer's side. All but the undump first run the drives that have a cable up to the main clock.
void parallel_cable_catch_up_drives();
uint8_t parallel_cable_cpu_read();
void parallel_cable_cpu_store(uint8_t value);
void parallel_cable_cpu_strobe();
void parallel_cable_cpu_undump(uint8_t value);

// The drives' side. A handshake is a strobe, which reaches the FLAG input of the computer's CIA 2.
uint8_t parallel_cable_drive_read(bool handshake);
void parallel_cable_drive_write(uint8_t value, bool handshake, int drive_index);
void parallel_cable_drive_strobe();
