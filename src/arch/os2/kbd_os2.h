// Turns the host's keys into keys of the C64, through the keymap, or into moves of a joystick.
#pragma once

#include "core/types.h"

struct key_message {
    int scan_code = 0;
    bool pressed = false;
    uint8_t character = 0; // in Latin-1; 0 for a key that types none
    bool shift = false;
    bool alt = false;
};

// These two are for the window thread. The canvas has got the keyboard, or lost it, which releases every key.
void kbd_os2_process_char(const key_message &message);
void kbd_os2_focus_changed(bool has_focus);
