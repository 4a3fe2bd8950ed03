// The serial bus as the machine sees it: start-up, reset, and the handlers of the KERNAL's serial traps.
#pragma once

#include "core/types.h"
#include "media/bus/traps.h"

#include <span>

[[nodiscard]] int serial_resources_init();
[[nodiscard]] int serial_cmdline_options_init();

// Where a KERNAL keeps what its serial routines work on. The handlers find it all here.
struct serial_trap_layout {
    uint16_t status_address;         // ST
    uint16_t attention_byte_address; // what goes out under ATN
    uint16_t send_byte_address;      // the data byte that goes out
    uint16_t held_flag_address;      // nonzero while CIOUT holds a byte back for the EOI...
    uint16_t held_byte_address;      // ...which is then the byte that goes out
    uint16_t receive_address;        // where the KERNAL expects a copy of every received byte
};

// Installs the machine's serial traps and attaches the serial printers.
[[nodiscard]] int serial_init(std::span<const rom_trap> traps, const serial_trap_layout &layout);

// Takes the traps of another KERNAL in place of the ones installed. An empty table leaves the KERNAL untrapped.
void serial_set_traps(std::span<const rom_trap> traps, const serial_trap_layout &layout);

// Starts the bus-level devices.
void serial_trap_init();

// Closes every open channel of every unit.
void serial_reset();

// Whether the KERNAL lacks serial traps: it has no table, or took none or only some of its rows.
bool serial_traps_are_missing();

// Whether the traps serve the unit themselves. While true drives are on, they leave all but the printers to the bus.
bool serial_traps_serve_unit(unsigned unit);

bool serial_trap_attention();
// For a KERNAL that learns of an absent unit only from the silent bus lines: such a unit is left to them.
bool serial_trap_attention_to_present_unit();
bool serial_trap_send_byte();
bool serial_trap_receive_byte();
bool serial_trap_ready();
