// The one place that hands bus settings on to the serial bus, the IEEE-488 bus and the virtual devices, and that
// keeps the two hooks through which autostart follows a LOAD.
#pragma once

void machine_bus_set_virtual_devices(bool on);
void machine_bus_set_true_drive_emulation(bool on);
void machine_bus_set_drive_enabled(unsigned unit, bool on);

bool machine_bus_true_drive_emulation();

// A KERNAL that cannot be trapped only talks on the bus lines, so the units answer it there. Called whenever
// something changes that decides which units have to.
void machine_bus_update_untrapped_units();

using machine_bus_hook = void (*)();

// Runs after every attention byte that a virtual device handled. Null clears it.
void machine_bus_set_attention_callback(machine_bus_hook hook);
// Runs when a virtual device has delivered the last byte of a file. Null clears it.
void machine_bus_set_eof_callback(machine_bus_hook hook);

void machine_bus_raise_attention();
void machine_bus_raise_eof();
