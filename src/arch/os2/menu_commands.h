// The commands of the main menu that do more than change a setting or open a window. For the window thread.
#pragma once

#include "core/types.h"

void menu_enter_monitor();
void menu_toggle_pause();
void menu_toggle_expert();

void menu_load_settings();
void menu_save_settings();
void menu_restore_defaults();

// These keep their files in the program directory.
void menu_quick_snapshot_load();
void menu_quick_snapshot_save();
void menu_quick_screenshot();

// Cancelling the dialog clears the setting.
void menu_choose_file_name(const std::string &setting);

// One step up (1) or down (-1). Steps grow while the presses keep coming.
void menu_change_speed(int direction);
