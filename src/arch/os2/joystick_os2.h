// What moves the control ports: the host's two joysticks, A and B, the numeric keypad and two sets of keys.
// Everything here belongs to the emulation thread unless it says otherwise.
#pragma once

#include "core/types.h"

#include <array>

// The bits of "JoyDevice1" and "JoyDevice2".
constexpr int joystick_device_a = 1;
constexpr int joystick_device_b = 2;
constexpr int joystick_device_keypad = 4;
constexpr int joystick_device_key_set1 = 8;
constexpr int joystick_device_key_set2 = 16;

// The keys of a set, as they appear in the settings "KeySet1North" to "KeySet2Fire".
constexpr std::array<const char *, 9> joystick_key_names{
    "North", "East", "South", "West", "NorthWest", "NorthEast", "SouthEast", "SouthWest", "Fire",
};

[[nodiscard]] int joystick_os2_resources_init();
[[nodiscard]] int joystick_os2_cmdline_options_init();

// Reads the host's joysticks, once a frame.
void joystick_os2_poll();
void joystick_os2_close();

// The bits of those of the joysticks A and B that the host has. Any thread.
int joystick_os2_found_mask();

// Whether a key set or the keypad has used the key.
bool joystick_os2_handle_key(int scan_code, bool pressed);

// Auto-calibration of joystick 0 (A) or 1 (B). It starts from where the stick rests.
void joystick_os2_set_calibrating(int joystick, bool calibrating);
bool joystick_os2_get_calibrating(int joystick); // any thread
