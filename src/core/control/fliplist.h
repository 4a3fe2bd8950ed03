// Flip lists: a ring of disk images for each of the units 8 to 11, for programs that come on several disks.
#pragma once

#include <string>

constexpr int fliplist_all_units = -1;

[[nodiscard]] int fliplist_resources_init();
[[nodiscard]] int fliplist_cmdline_options_init();

// Notes the image that was attached last, which `fliplist_add_current_image` adds to its unit's ring.
void fliplist_set_current(unsigned unit, const std::string &file_name);
void fliplist_add_current_image();

// An empty name removes the ring's current image.
void fliplist_remove_image(unsigned unit, const std::string &file_name = {});

// Attaches the next or the previous image of the ring; does nothing when that is empty.
int fliplist_flip(unsigned unit, bool forward);

// `unit` may be `fliplist_all_units`.
[[nodiscard]] int fliplist_load_file(int unit, const std::string &file_name, bool attach);
[[nodiscard]] int fliplist_save_file(int unit, const std::string &file_name);
