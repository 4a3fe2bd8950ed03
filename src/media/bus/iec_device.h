// Virtual devices on the lines of the serial bus, for programs that do not go through the KERNAL traps. Each one
// plays the bus protocol bit by bit, and is stepped whenever the computer touches its side of the bus.
#pragma once

#include "core/types.h"

[[nodiscard]] int iec_device_resources_init();
[[nodiscard]] int iec_device_cmdline_options_init();
void iec_device_init();
void iec_device_reset();
void iec_device_set_cycles_per_second(long cycles_per_second);

// Puts a unit on the lines whatever its "IECDevice" setting says, because no trap can serve it.
void iec_device_set_untrapped(unsigned unit, bool untrapped);

void iec_device_run(cpu_clock clock);
