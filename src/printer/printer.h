// The printers, as the machine sees them: their life cycle, and the lines of the one on the user port.
#pragma once

#include "core/types.h"

[[nodiscard]] int printer_resources_init();
[[nodiscard]] int printer_cmdline_options_init();
void printer_init();
void printer_reset();
void printer_shutdown();

// Puts the enabled printers of units 4 and 5 into the serial device table.
[[nodiscard]] int printer_serial_attach_devices();

// CIA2's port B, and its PA2 inverted. The printer takes the data when `level` falls.
void printer_userport_write_data(uint8_t value);
void printer_userport_write_strobe(bool level);
