#include "arch/os2/kbd_os2.h"

#include "arch/os2/joystick_os2.h"
#include "arch/os2/requests.h"
#include "c64/keyboard.h"
#include "c64/keymap.h"
#include "core/log.h"
#include "core/resources.h"

#include <algorithm>
#include <set>

namespace
{

constexpr int scan_code_scroll_lock = 70;
constexpr int scan_code_f12 = 88;

using matrix_place = std::pair<int, int>;

// What a press has done, for its release to undo.
struct held_key {
    int scan_code;
    uint16_t key_code = 0;
    bool moves_joystick = false;
    std::optional<keymap_entry> entry;
};

std::set<int> host_keys_down;
std::vector<held_key> held_keys; // oldest first
std::set<matrix_place> closed_switches;

// Scroll Lock is the switch for warp mode. It is the emulator's while the canvas has the keyboard, and the user's
// otherwise. This host lets no program light the LED.
struct {
    bool latched = false;
    bool users = false;
    bool selected = false;
} scroll_lock;

void kbd_leds_select(bool selected)
{
    if (selected == scroll_lock.selected)
        return;
    scroll_lock.selected = selected;
    if (!selected) {
        scroll_lock.latched = scroll_lock.users;
        return;
    }
    scroll_lock.users = scroll_lock.latched;
    if (resources_get_int("UseLeds") != 0)
        scroll_lock.latched = resources_get_int("WarpMode") != 0;
}

// A key that types no character is known by its scan code, as its virtual key.
uint16_t key_code_of(const key_message &message)
{
    if (keymap_current().mode == keymap_mode::scan_codes)
        return uint16_t(message.scan_code);
    return message.character != 0 ? message.character : uint16_t(message.scan_code << 8);
}

std::pair<matrix_place, matrix_place> shift_places()
{
    const keymap &map = keymap_current();
    return {{map.left_shift.row, map.left_shift.column}, {map.right_shift.row, map.right_shift.column}};
}

std::set<matrix_place> switches_of_held_keys()
{
    const auto [left_shift, right_shift] = shift_places();

    std::set<matrix_place> switches;
    for (const held_key &key : held_keys) {
        if (!key.entry)
            continue;
        switches.emplace(key.entry->row, key.entry->column);
        switch (key.entry->shift_flags) {
        case keymap_shift_left: switches.insert(left_shift); break;
        case keymap_shift_right: switches.insert(right_shift); break;
        case keymap_shift_released:
            switches.erase(left_shift);
            switches.erase(right_shift);
            break;
        }
    }
    return switches;
}

// One key message may change a key and the Shift keys that its entry asks for. The machine takes the changes one by
// one, so Shift changes after a key is let go and before one is pressed: the key is never scanned with a Shift that is
// not its own.
void update_matrix()
{
    const auto [left_shift, right_shift] = shift_places();
    const auto is_shift = [&](const matrix_place &place) { return place == left_shift || place == right_shift; };
    const std::set<matrix_place> switches = switches_of_held_keys();
    const auto change = [&](bool shifts, bool pressed) {
        const std::set<matrix_place> &from = pressed ? switches : closed_switches;
        const std::set<matrix_place> &to = pressed ? closed_switches : switches;
        for (const matrix_place &place : from) {
            if (is_shift(place) == shifts && !to.contains(place))
                keyboard_set_key(place.first, place.second, pressed);
        }
    };
    change(false, false);
    change(true, false);
    change(true, true);
    change(false, true);
    closed_switches = switches;
}

void press(const key_message &message)
{
    held_key key{message.scan_code, key_code_of(message), joystick_os2_handle_key(message.scan_code, true)};
    if (const keymap_entry *entry = keymap_find(key.key_code, message.shift); entry && !key.moves_joystick)
        key.entry = *entry;
    held_keys.push_back(key);
}

void release(int scan_code)
{
    const auto key = std::ranges::find(held_keys, scan_code, &held_key::scan_code);
    if (key->moves_joystick)
        joystick_os2_handle_key(scan_code, false);
    else if (!key->entry)
        log_message_default("proc: Unknown key %d %d pressed by user.", key->key_code & 0xff, key->key_code >> 8);
    held_keys.erase(key);
}

void handle_key(const key_message &message)
{
    const bool was_down = host_keys_down.contains(message.scan_code);
    if (message.pressed == was_down || (message.pressed && message.alt))
        return;
    if (message.pressed)
        host_keys_down.insert(message.scan_code);
    else
        host_keys_down.erase(message.scan_code);

    if (message.scan_code == scan_code_f12) {
        keyboard_set_restore_key(message.pressed);
    } else if (message.scan_code != scan_code_scroll_lock) {
        if (message.pressed)
            press(message);
        else
            release(message.scan_code);
        update_matrix();
    } else if (message.pressed) {
        scroll_lock.latched = !scroll_lock.latched;
        resources_set_int("WarpMode", scroll_lock.latched);
    }
}

} // namespace

void kbd_os2_process_char(const key_message &message)
{
    emulation_request_post([message] { handle_key(message); });
}

void kbd_os2_focus_changed(bool has_focus)
{
    emulation_request_post([has_focus] {
        while (!has_focus && !host_keys_down.empty())
            handle_key({.scan_code = *host_keys_down.begin(), .pressed = false});
        kbd_leds_select(has_focus);
    });
}
