// What the commands share that move files between a disk and the host.
#pragma once

#include "media/vdrive/file.h"
#include "tool/units.h"

// A name as the user typed it, which may end in a type such as ",s". None if its options are malformed.
std::optional<cbm_dos_open_command> tool_parse_file_name(const std::string &ascii);

// The first file that matches a name the user typed.
std::optional<dir_slot> tool_find_file(const tool_file_argument &file);

// The same for a file that is to be read to the host, with the checks and messages that go before that.
tool_result tool_find_source(const tool_file_argument &file, dir_slot &slot);

// A name from a disk as a host name that stays in the current directory. Empty if there can be none.
std::string tool_host_name(const dir_entry &entry);

// Creates or replaces a host file, unless it is an attached image. On failure `errno` tells why.
[[nodiscard]] int tool_save_host_file(const std::string &name, byte_view data);

// Prints why the host file could not be created.
tool_result tool_output_failed(const std::string &name);

// Whether the disk takes a new file of that name; the error channel tells why not.
bool tool_can_create(tool_unit &unit, std::string_view name);

// `full_message` is printed if the disk has no room.
tool_result tool_store_file(tool_unit &unit, const vdrive_file &file, const char *full_message);
