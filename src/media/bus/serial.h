// The serial bus as the machine sees it: start-up, reset, and the handlers of the KERNAL's five serial traps.
#pragma once

#include "core/types.h"
#include "media/bus/traps.h"

#include <span>

[[nodiscard]] int serial_resources_init();
[[nodiscard]] int serial_cmdline_options_init();

// Installs the machine's serial traps and attaches the serial printers.
[[nodiscard]] int serial_init(std::span<const rom_trap> traps);

// Starts the bus-level devices. The KERNAL expects a copy of every received byte at `receive_address`.
void serial_trap_init(uint16_t receive_address);

// Closes every open channel of every unit.
void serial_reset();

// Whether the machine has serial traps and its KERNAL took none or only some of them.
bool serial_traps_are_missing();

// Whether the traps serve the unit themselves. While true drives are on, they leave all but the printers to the bus.
bool serial_traps_serve_unit(unsigned unit);

bool serial_trap_attention();
bool serial_trap_send_byte();
bool serial_trap_receive_byte();
bool serial_trap_ready();
