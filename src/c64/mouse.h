// A mouse in one of the control ports: the proportional 1351, the NEOS mouse or the Amiga mouse.
#pragma once

#include "core/types.h"

enum class mouse_kind { proportional_1351, neos, amiga };

[[nodiscard]] int mouse_resources_init();
[[nodiscard]] int mouse_cmdline_options_init();
void mouse_init();

bool mouse_is_enabled();

// Whether the mouse is enabled, of this kind and plugged into this port (1 or 2).
bool mouse_is_attached(mouse_kind kind, int port);

void mouse_set_left_button(bool pressed);
void mouse_set_right_button(bool pressed);

// The SID's POT lines.
uint8_t mouse_read_pot_x();
uint8_t mouse_read_pot_y();

// The reads give a byte to AND into the mouse's CIA1 port; the store takes what the computer wrote to that port.
uint8_t mouse_read_neos();
void mouse_store_neos(uint8_t value);
uint8_t mouse_read_amiga();
