// The file-system device: a host directory that stands in for a disk drive on units 8 to 11.
#pragma once

#include <string>
#include <vector>

[[nodiscard]] int fsdevice_resources_init();
[[nodiscard]] int fsdevice_cmdline_options_init();

// Makes the unit a file-system device in the serial device table.
[[nodiscard]] int fsdevice_attach(unsigned unit, const std::string &name);

// Closes the unit's open files, before another device takes its place or at the end. Gives a text for each file that
// could not be written.
[[nodiscard]] std::vector<std::string> fsdevice_close_all_channels(unsigned unit);

std::string fsdevice_get_path(unsigned unit);
// The refusal (resources_refusal) says why a folder that is kept all the same cannot be read.
[[nodiscard]] int fsdevice_set_directory(const std::string &path, unsigned unit);
