#include "core/petscii.h"
#include "core/util.h"
#include "host/filesystem.h"
#include "media/bus/fsdevice.h"
#include "media/bus/fsdevice_unit.h"
#include "media/vdrive/command.h"

#include <tuple>

namespace
{

constexpr std::string_view parent_directory_command = "CD\x5f"; // with the left arrow

std::string to_ascii(std::string_view text)
{
    return petscii_convert_string(text, petscii_rule::to_ascii);
}

int memory_read(const fsdevice_unit &unit, std::string_view command)
{
    const auto byte_at = [&](size_t index) { return index < command.size() ? bytes_of(command)[index] : 0u; };
    const auto address = static_cast<uint16_t>(byte_at(3) | byte_at(4) << 8);
    return vdrive_command_memory_read(*attach_get_vdrive(unit.number), address, byte_at(5));
}

// Only this unit moves: the process and the other units stay where they are.
int change_directory(const fsdevice_unit &unit, const std::string &name)
{
    const std::string path = fsdevice_resolve_directory(unit, name);
    const std::optional<host_file_status> status = host_fs_stat(path);
    if (name.empty() || !status || !status->is_directory)
        return dos_file_not_found;

    // Like a real drive, it answers only for the change; a folder that cannot be listed fails the next LOAD.
    std::ignore = fsdevice_set_directory(host_fs_resolve(path), unit.number);
    return dos_ok;
}

int make_directory(const fsdevice_unit &unit, const std::string &name)
{
    if (!cbm_file_name_is_safe(name))
        return dos_bad_name;
    if (host_fs_make_dir(fsdevice_resolve_directory(unit, to_ascii(name))) == 0)
        return dos_ok;

    if (host_fs_last_error_is(host_error::not_found))
        return dos_file_not_found;
    if (host_fs_last_error_is(host_error::access_denied))
        return dos_permission_denied;
    return host_fs_last_error_is(host_error::exists) ? dos_file_exists : dos_invalid_command;
}

int remove_directory(const fsdevice_unit &unit, const std::string &name)
{
    if (name.empty() || !cbm_file_name_is_safe(name))
        return dos_bad_name;

    const std::string path = fsdevice_resolve_directory(unit, to_ascii(name));
    const std::optional<host_file_status> status = host_fs_stat(path);
    return status && status->is_directory && host_fs_remove(path) == 0 ? dos_ok : dos_directory_not_empty;
}

// The 1581's partition command: "name" selects one and "name,tsll,C" creates one. Directories stand in for them.
int partition(const fsdevice_unit &unit, const std::string &argument)
{
    constexpr size_t creation_suffix_size = 7;
    const size_t comma = argument.find(',');
    if (comma == std::string::npos)
        return argument.empty() ? dos_syntax : change_directory(unit, to_ascii(argument));
    if (argument.size() == comma + creation_suffix_size && argument.ends_with(",C"))
        return make_directory(unit, argument.substr(0, comma));
    return dos_syntax;
}

int dos_code_of(cbm_file_result result)
{
    switch (result) {
    case cbm_file_result::done: break;
    case cbm_file_result::not_found: return dos_file_not_found;
    case cbm_file_result::exists: return dos_file_exists;
    case cbm_file_result::access_denied: return dos_permission_denied;
    case cbm_file_result::removed: return dos_files_scratched;
    }
    return dos_ok;
}

int rename_file(const fsdevice_unit &unit, const std::string &argument)
{
    const size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == argument.size())
        return dos_syntax;

    const std::string new_name = argument.substr(0, equals);
    const std::string old_name = argument.substr(equals + 1);
    if (!cbm_file_name_is_safe(new_name) || !cbm_file_name_is_safe(old_name))
        return dos_bad_name;
    return dos_code_of(cbm_file_rename(old_name, new_name, unit.directory, fsdevice_formats(unit)));
}

int scratch_file(const fsdevice_unit &unit, const std::string &name)
{
    if (!cbm_file_name_is_safe(name))
        return dos_bad_name;
    return dos_code_of(cbm_file_remove(name, unit.directory, fsdevice_formats(unit)));
}

} // namespace

int fsdevice_run_command(fsdevice_unit &unit, std::string_view command)
{
    // Its parameters are binary, and may well be carriage returns.
    if (command.starts_with("M-R"))
        return memory_read(unit, command);

    while (command.ends_with('\r'))
        command.remove_suffix(1);
    while (command.starts_with(' '))
        command.remove_prefix(1);

    const size_t colon = command.find(':');
    const bool has_argument = colon != std::string_view::npos;
    const std::string word = to_ascii(command.substr(0, colon));
    const std::string argument{has_argument ? command.substr(colon + 1) : ""};

    if (word == "cd")
        return change_directory(unit, to_ascii(argument));
    if (command.substr(0, colon) == parent_directory_command)
        return change_directory(unit, "..");
    if (word.starts_with('/'))
        return partition(unit, has_argument ? argument : std::string{command.substr(1)});
    if (word == "md")
        return make_directory(unit, argument);
    if (word == "rd")
        return remove_directory(unit, argument);
    if (word == "ui")
        return dos_version;
    if (word.starts_with('i') && has_argument)
        return dos_ok;
    if (word.starts_with('r') && has_argument)
        return rename_file(unit, argument);
    if (word.starts_with('s') && !argument.empty())
        return scratch_file(unit, argument);
    return dos_syntax;
}
