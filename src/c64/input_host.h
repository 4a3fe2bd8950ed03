// What the control ports need of the host's pointer and joysticks. The platform layer defines these functions.
#pragma once

#include "core/types.h"

[[nodiscard]] int mouse_os2_resources_init();
[[nodiscard]] int mouse_os2_cmdline_options_init();

// The pointer's position, which moves in small steps and wraps.
uint8_t mouse_os2_get_x();
uint8_t mouse_os2_get_y();

// Opens the host's joysticks.
void joystick_os2_init();
