/*
 * Looks up files on a unit's disk, stores new ones there and saves data to the host. A typed name
 * is parsed into a name and a type before the directory is searched. DOS codes go through
 * tool_report, which sets the drive's error channel and picks the result. Host failures travel in
 * `errno`, from tool_save_host_file to tool_output_failed.
 */
#include "tool/transfer.h"

#include "core/util.h"
#include "media/vdrive/dir.h"
#include "tool/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

std::optional<cbm_dos_open_command> tool_parse_file_name(const std::string &ascii)
{
    // Behind a colon, "$" is a character like any other.
    cbm_dos_open_command command;
    if (cbm_dos_parse_open_command(":" + tool_to_petscii(ascii), 0, command) != dos_ok)
        return std::nullopt;
    return command;
}

std::optional<dir_slot> tool_find_file(const tool_file_argument &file)
{
    const auto command = tool_parse_file_name(file.name);
    if (!command)
        return std::nullopt;
    return vdrive_dir_find_file(vdrive_dir_read(file.unit.drive), command->name, command->file_type);
}

tool_result tool_find_source(const tool_file_argument &file, dir_slot &slot)
{
    if (!file.unit.image)
        return tool_result::not_ready;
    if (!tool_check_file_name(file))
        return tool_result::bad_name;
    const auto found = tool_find_file(file);
    // The unit's status says FILE NOT FOUND as a drive would; the name is sound all the same.
    if (!found) {
        std::ignore = tool_report(file.unit, dos_file_not_found);
        tool_print_error("Cannot read `%s': there is no such file on unit %d.\n", file.name.c_str(), file.unit.number);
        return tool_result::reported;
    }
    slot = *found;
    return tool_result::ok;
}

std::string tool_host_name(const dir_entry &entry)
{
    std::string name = tool_to_ascii(dir_entry_get_name(entry));
    // A name of spaces alone becomes empty, as npos + 1 wraps to 0.
    name.erase(name.find_last_not_of(' ') + 1);
    std::ranges::replace_if(
        name, [](char character) { return character == '/' || character == '\n'; }, '_');
    // Either name would mean a directory; `a/b` has become `a_b` by now.
    return name == "." || name == ".." ? "" : name;
}

int tool_save_host_file(const std::string &name, byte_view data)
{
    if (name.empty() || tool_is_attached_image(name)) {
        errno = name.empty() ? EINVAL : EBUSY;
        return -1;
    }
    return save_file(name, data);
}

tool_result tool_output_failed(const std::string &name)
{
    // Reads `errno`, so nothing that may change it can come between the failed save and this call.
    tool_print_error("Cannot create output file `%s': %s.\n", name.c_str(), std::strerror(errno));
    return tool_result::cannot_write_file;
}

bool tool_can_create(tool_unit &unit, std::string_view name)
{
    return tool_report(unit, vdrive_file_check_new(unit.drive, name)) == tool_result::ok;
}

tool_result tool_store_file(tool_unit &unit, const vdrive_file &file, const char *full_message)
{
    const int error = vdrive_file_store(unit.drive, file);
    if (error == dos_disk_full)
        tool_print_error("%s", full_message);
    // Whatever the DOS code, a failure comes back as `write_failed`, which cmd_tape takes as its
    // sign to stop.
    return tool_report(unit, error) == tool_result::ok ? tool_result::ok : tool_result::write_failed;
}
