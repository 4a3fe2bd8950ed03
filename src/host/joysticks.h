// The host's joysticks and game pads. One thread at a time may use these.
#pragma once

#include <optional>
#include <string>

constexpr int host_joystick_count = 2;

// An axis runs from 0, left or up, to this. A directional pad counts as a full deflection.
constexpr int host_joystick_range = 800;

struct host_joystick_state {
    int x;
    int y;
    bool any_button;
};

// False on failure, with the reason in `error`.
bool host_joysticks_open(std::string &error);
void host_joysticks_close();

// Takes in what has happened since the last call. Returns whether a joystick has come or gone.
bool host_joysticks_update();

// Nothing when there is no such joystick.
std::optional<host_joystick_state> host_joystick_read(int index);
