/*
 * Keeps SDL joysticks open in a shared array of slots and turns their raw state into positions and
 * buttons. Each update fills or empties slots, and a read looks only at its slot, so it finds
 * nothing before the first update. The SDL subsystem must be opened before the other calls.
 */
#include "host/joysticks.h"

#include <SDL.h>

#include <array>

namespace
{

std::array<SDL_Joystick *, host_joystick_count> sticks{};

int axis_position(SDL_Joystick *stick, int axis, bool pad_low, bool pad_high)
{
    // Opposite directions held together cancel out and leave the position to the axis.
    if (pad_low != pad_high)
        return pad_low ? 0 : host_joystick_range;
    // A missing axis reads as 0, the centre: 32768 * 800 / 65535 gives 400.
    const int value = axis < SDL_JoystickNumAxes(stick) ? SDL_JoystickGetAxis(stick, axis) : 0;
    return (value - SDL_JOYSTICK_AXIS_MIN) * host_joystick_range / (SDL_JOYSTICK_AXIS_MAX - SDL_JOYSTICK_AXIS_MIN);
}

// Null when every joystick of the host is in use.
SDL_Joystick *open_unused()
{
    for (int device = 0; device < SDL_NumJoysticks(); device++) {
        // Device numbers shift as devices come and go, so the instance ID tells whether one is
        // open already.
        if (!SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device)))
            return SDL_JoystickOpen(device);
    }
    return nullptr;
}

} // namespace

bool host_joysticks_open(std::string &error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_JoystickEventState(SDL_IGNORE);
    return true;
}

void host_joysticks_close()
{
    // Emptied so that a later read finds no joystick instead of a stale pointer.
    sticks = {};
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool host_joysticks_update()
{
    SDL_JoystickUpdate();
    const auto before = sticks;
    for (SDL_Joystick *&stick : sticks) {
        // A slot emptied here is refilled by the next update at the earliest; the other stick
        // keeps its index.
        if (!stick) {
            stick = open_unused();
        } else if (!SDL_JoystickGetAttached(stick)) {
            SDL_JoystickClose(stick);
            stick = nullptr;
        }
    }
    return sticks != before;
}

std::optional<host_joystick_state> host_joystick_read(int index)
{
    SDL_Joystick *stick = sticks[index];
    if (!stick)
        return std::nullopt;

    const unsigned pad = SDL_JoystickNumHats(stick) > 0 ? SDL_JoystickGetHat(stick, 0) : SDL_HAT_CENTERED;
    host_joystick_state state{axis_position(stick, 0, pad & SDL_HAT_LEFT, pad & SDL_HAT_RIGHT),
                              axis_position(stick, 1, pad & SDL_HAT_UP, pad & SDL_HAT_DOWN), false};
    for (int button = 0; button < SDL_JoystickNumButtons(stick); button++)
        state.any_button |= SDL_JoystickGetButton(stick, button) != 0;
    return state;
}
