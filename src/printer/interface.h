// The two ways by which bytes reach a printer: units 4 and 5 of the serial bus, and the user port.
#pragma once

[[nodiscard]] int printer_serial_resources_init();
[[nodiscard]] int printer_serial_cmdline_options_init();
void printer_serial_init();
void printer_serial_shutdown();

[[nodiscard]] int printer_userport_resources_init();
[[nodiscard]] int printer_userport_cmdline_options_init();

// Opens the printer, if it has been enabled by now.
void printer_userport_init();

// The callback follows the printer's BUSY line.
void printer_userport_set_busy_callback(void (*callback)(bool level));
