// The main menu: its items, what each one does, and when it is checked or enabled. All of it belongs to the window
// thread. Commands reach the machine as requests, and states come from the published copy of the settings.
#pragma once

#include "core/types.h"

#include <functional>

struct menu_item {
    std::string text; // "~" marks the mnemonic, and a tab the accelerator's name; empty for a separator
    int id = 0;
    std::function<void()> command;
    std::function<bool()> checked; // none for an item without a check mark
    std::function<bool()> enabled; // none for an item that always is
    bool is_choice = false;        // one of several that exclude each other
    std::vector<menu_item> items;  // of a submenu
};

// The items of the menu bar. The SID player has only "Sound" and "Help".
const std::vector<menu_item> &menu_items();

// An id that neither an item nor an accelerator has does nothing.
void menu_command(int id);

// Every accelerator is pressed with Alt; letters and function keys also work with Shift.
struct menu_accelerator {
    const char *key;
    int id;
    bool repeats = false;
};

std::span<const menu_accelerator> menu_accelerators();
