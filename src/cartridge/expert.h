// The Expert: a freezer with 8 KB of RAM in place of a ROM, and a three-way switch in place of a button. Switched on,
// it takes the machine over at every NMI and every reset.
#pragma once

#include <string>

// The switch: the "CartridgeMode" setting, where 0 is off.
constexpr int expert_mode_program = 1; // the RAM is at $8000, to be filled
constexpr int expert_mode_on = 2;

extern int expert_mode;

// Takes effect at once if an Expert is attached.
void expert_set_mode(int mode);

[[nodiscard]] int expert_save_image(const std::string &file_name);
