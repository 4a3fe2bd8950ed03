// Keymap files (".okm"), which say where in the keyboard matrix each host key lies, and the setting that names one.
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

// What an entry does to the emulated Shift keys besides pressing its own key.
enum keymap_shift_rule : int32_t {
    keymap_shift_as_held = 0,
    keymap_shift_left = 1,
    keymap_shift_right = 2,
    keymap_shift_released = 3,
};

struct keymap_entry {
    uint16_t key_code; // the host key in the low byte; with character codes, the virtual key in the high byte
    int8_t row;
    int8_t column;
    int32_t shift_flags; // a keymap_shift_rule
};

struct keymap_position {
    int row = 0;
    int column = 0;
};

enum class keymap_mode { scan_codes, characters };

struct keymap {
    std::vector<keymap_entry> unshifted;
    std::vector<keymap_entry> shifted;
    keymap_position left_shift;
    keymap_position right_shift;
    keymap_mode mode = keymap_mode::scan_codes;
};

// The keymap in force. It belongs to the emulation thread.
const keymap &keymap_current();

// The first entry for a host key in the table for the host's Shift state, or null.
const keymap_entry *keymap_find(uint16_t key_code, bool shifted);

// Looks for the name, then for the name with ".okm", on the system path. A failure, also of a file that maps no key,
// leaves the old keymap in force.
[[nodiscard]] int keymap_load(const std::string &name, std::string *why = nullptr); // why it failed

// "KeymapFile" and "-keymap".
[[nodiscard]] int kbd_resources_init();
[[nodiscard]] int kbd_cmdline_options_init();

// Loads the keymap that the setting names.
[[nodiscard]] int kbd_init();
