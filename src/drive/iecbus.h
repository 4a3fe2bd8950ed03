// The serial bus: three open-collector lines, each low while anybody pulls it. In every byte here a set bit is a
// released line.
#pragma once

#include "core/types.h"

// A unit's outputs, and what the computer reads.
constexpr uint8_t iecbus_data = 0x80;
constexpr uint8_t iecbus_clk = 0x40;

// The bus as drives and devices read it.
constexpr uint8_t iecbus_view_atn = 0x80;
constexpr uint8_t iecbus_view_clk = 0x04;
constexpr uint8_t iecbus_view_data = 0x01;

enum class iecbus_change { true_drive_emulation, drive_enabled, device_enabled, virtual_devices };

// Releases every line.
void iecbus_init();

// Tells the bus who is on it. The unit counts only for drive_enabled and device_enabled.
void iecbus_update_configuration(iecbus_change kind, int unit, bool on);

// drive_bus_serial, and drive_bus_ieee488 while the IEEE-488 cartridge is attached.
unsigned iecbus_available_buses();

// The computer's side. The value is the complement of CIA 2's port A: bit 3 ATN, bit 4 CLK, bit 5 DATA.
void iecbus_cpu_write_handler(uint8_t value, cpu_clock clock);
uint8_t iecbus_cpu_read_handler(cpu_clock clock);

// Puts the computer's outputs back from a snapshot, without running or signalling a drive.
void iecbus_cpu_undump(uint8_t value);

// The bus in the iecbus_view_ bits.
uint8_t iecbus_get_cpu_lines();

// A virtual device's outputs. Returns false for a unit above 15.
bool iecbus_write_unit_lines(unsigned unit, uint8_t lines);

// A true drive's outputs, from the complement of its port B: bit 1 DATA, bit 3 CLK, bit 4 ATN acknowledge.
void iecbus_drive_write(uint8_t port, int drive_index);
void iecbus_drive_release(int drive_index);

// Works out the levels of the lines from everybody's outputs.
void iecbus_refresh();
