// ROM set files (".ors"): the configuration lines that name the ROM images of the computer and the drives.
#pragma once

#include <span>
#include <string>

[[nodiscard]] int romset_resources_init();
void romset_init();

// Writes each of the settings whose companion "Romset<name>" is on.
[[nodiscard]] int romset_write_file(const std::string &file_name, std::span<const char *const> resource_names);

// 0 when every line was valid, 1 when some were not, -1 when the file does not open.
[[nodiscard]] int romset_read_file(const std::string &file_name);

// The same for the ROMs of the C64 and its drives.
[[nodiscard]] int machine_romset_save_file(const std::string &file_name);
[[nodiscard]] int machine_romset_load_file(const std::string &file_name);
