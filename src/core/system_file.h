// ROM images, keymaps, palettes and other files that are found along the search path of the setting "Directory".
#pragma once

#include "core/types.h"
#include "host/file.h"

#include <optional>

void system_file_init(std::string_view machine);
[[nodiscard]] int system_file_resources_init();
[[nodiscard]] int system_file_cmdline_options_init();

// Null when the file is not on the path.
host_file system_file_open(const std::string &name, std::string *full_path = nullptr);
// Whether there is such a file on the path at all, readable or not.
bool system_file_is_on_path(const std::string &name);
// Why a system file that is there cannot be read, in words that follow its name; nothing for one that is in none of the
// folders, or that can be read.
std::optional<std::string> system_file_fault(const std::string &name);

// Returns the number of bytes loaded, or -1 with the destination untouched and, in `why`, the reason in words that
// follow the file's name. The destination's size is the most that is loaded; a shorter image fills its end. An image
// of another size that is still used is reported on the terminal.
[[nodiscard]] int system_file_load_rom(const std::string &name, std::span<uint8_t> destination, size_t min_size,
                                       std::string *why = nullptr);

// The directories that are searched, in order.
std::vector<std::string> system_file_directories();
