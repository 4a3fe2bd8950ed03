// The IEEE-488 bus: eight data and five control lines, all open-collector. Besides the computer and two true drives it
// has an emulated device on it, which shakes hands on behalf of the virtual devices.
#pragma once

#include "core/types.h"

enum class ieee488_party { device, computer, drive0, drive1 };
enum class ieee488_line { atn, dav, ndac, nrfd, eoi };

// The data lines are active low, so this is what somebody who sends nothing puts on them.
constexpr uint8_t ieee488_data_released = 0xff;

// Whether the emulated device answers. It follows "VirtualDevices".
void ieee488_bus_set_virtual_devices(bool on);

void ieee488_bus_set_data(ieee488_party party, uint8_t levels);
uint8_t ieee488_bus_data();

// Pulls a line low or lets go of it. ATN is the computer's alone and goes through cpu_set_atn.
void ieee488_bus_set_line(ieee488_party party, ieee488_line line, bool asserted);
bool ieee488_bus_is_asserted(ieee488_line line);

// Lets go of the data lines and the four handshake lines.
void ieee488_bus_release(ieee488_party party);

// Runs the drives up to the main clock, drives ATN, and tells everybody if it changed.
void cpu_set_atn(bool asserted);
