/*
 * Runs the DOS commands that the emulated program sends to a file-system device, and answers with
 * a DOS error code. fsdevice_run_command takes out a memory read, trims what remains, splits it at
 * the first colon and calls the first table row that matches. The handlers that touch files or
 * folders get their directory from fsdevice_guest_directory, which holds them to the unit's
 * folder. A change of directory is kept in the unit, so later commands start from there.
 */
#include "core/petscii.h"
#include "core/util.h"
#include "host/filesystem.h"
#include "media/bus/fsdevice.h"
#include "media/bus/fsdevice_unit.h"
#include "media/vdrive/command.h"

#include <tuple>

namespace
{

// Compared before the conversion to ASCII, hence the capitals: the unshifted PETSCII letters share
// their codes, while the other rows are in lower case.
constexpr std::string_view parent_directory_command = "CD\x5f"; // with the left arrow

std::string to_ascii(std::string_view text)
{
    return petscii_convert_string(text, petscii_rule::to_ascii);
}

// The address is in bytes 3 and 4, low byte first, and the count in byte 5: 00 C0 10 after "M-R"
// asks for 16 bytes from $C000. Bytes that a short command lacks count as zero.
int memory_read(const fsdevice_unit &unit, std::string_view command)
{
    const auto byte_at = [&](size_t index) { return index < command.size() ? bytes_of(command)[index] : 0u; };
    const auto address = static_cast<uint16_t>(byte_at(3) | byte_at(4) << 8);
    return vdrive_command_memory_read(*attach_get_vdrive(unit.number), address, byte_at(5));
}

// Only this unit moves: the process and the other units stay where they are.
int change_directory(fsdevice_unit &unit, const std::string &name)
{
    // To fsdevice_guest_directory an empty name is the unit's own directory, which would pass as a
    // successful change, so it is refused here. A path outside the unit's folder, a missing one
    // and a plain file end in the same code.
    const std::optional<std::string> path = name.empty() ? std::nullopt : fsdevice_guest_directory(unit, name);
    const std::optional<host_file_status> status = path ? host_fs_stat(*path) : std::nullopt;
    if (!status || !status->is_directory)
        return dos_file_not_found;

    // Like a real drive, it answers only for the change; a folder that cannot be listed fails the next LOAD.
    fsdevice_move_within(unit, *path);
    return dos_ok;
}

int change_to(fsdevice_unit &unit, const std::string &name)
{
    return change_directory(unit, to_ascii(name));
}

// The parent goes through the same check as a named directory: at the top of the unit's folder the
// answer is dos_file_not_found, and the unit stays there.
int change_to_parent(fsdevice_unit &unit, const std::string &)
{
    return change_directory(unit, "..");
}

int make_directory(fsdevice_unit &unit, const std::string &name)
{
    if (!cbm_file_name_is_safe(name))
        return dos_bad_name;
    const std::optional<std::string> directory = fsdevice_guest_directory(unit, "");
    if (!directory)
        return dos_file_not_found;
    if (host_fs_make_dir(util_join_path(*directory, to_ascii(name))) == 0)
        return dos_ok;

    // The host's last error belongs to the failed call above, so no other host call may come
    // between. Errors other than these three give dos_invalid_command.
    if (host_fs_last_error_is(host_error::not_found))
        return dos_file_not_found;
    if (host_fs_last_error_is(host_error::access_denied))
        return dos_permission_denied;
    return host_fs_last_error_is(host_error::exists) ? dos_file_exists : dos_invalid_command;
}

int remove_directory(fsdevice_unit &unit, const std::string &name)
{
    if (name.empty() || !cbm_file_name_is_safe(name))
        return dos_bad_name;
    const std::optional<std::string> directory = fsdevice_guest_directory(unit, "");
    if (!directory)
        return dos_file_not_found;

    const std::string path = util_join_path(*directory, to_ascii(name));
    const std::optional<host_file_status> status = host_fs_stat(path);
    // The directory test comes before the removal, so that this command cannot delete a plain
    // file. A missing name, a plain file and a failed removal share one answer.
    return status && status->is_directory && host_fs_remove(path) == 0 ? dos_ok : dos_directory_not_empty;
}

// The 1581's partition command: "name" selects one and "name,tsll,C" creates one. Directories stand in for them.
int partition(fsdevice_unit &unit, const std::string &argument)
{
    // Counts ",tsll,C": two commas, four parameter bytes and the C. In "WORK,tsll,C" the comma is
    // at 4 and the size is 11, which is 4 + 7. The four bytes are not used, as a host directory
    // has no place or size on a disk.
    constexpr size_t creation_suffix_size = 7;
    const size_t comma = argument.find(',');
    if (comma == std::string::npos)
        return argument.empty() ? dos_syntax : change_to(unit, argument);
    if (argument.size() == comma + creation_suffix_size && argument.ends_with(",C"))
        return make_directory(unit, argument.substr(0, comma));
    return dos_syntax;
}

// A scratch has a success code of its own, so `removed` does not become dos_ok as `done` does.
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

int rename_file(fsdevice_unit &unit, const std::string &argument)
{
    // The new name comes first: "B=A" renames A to B. An empty name on either side is a syntax
    // error, and a second "=" stays in the old name.
    const size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == argument.size())
        return dos_syntax;

    const std::string new_name = argument.substr(0, equals);
    const std::string old_name = argument.substr(equals + 1);
    if (!cbm_file_name_is_safe(new_name) || !cbm_file_name_is_safe(old_name))
        return dos_bad_name;
    const std::optional<std::string> directory = fsdevice_guest_directory(unit, "");
    if (!directory)
        return dos_file_not_found;
    // The order turns round here: cbm_file_rename takes the old name first.
    return dos_code_of(cbm_file_rename(old_name, new_name, *directory, fsdevice_formats(unit)));
}

// An empty name does not get here through the table, whose row asks for text after the colon.
int scratch_file(fsdevice_unit &unit, const std::string &name)
{
    if (!cbm_file_name_is_safe(name))
        return dos_bad_name;
    const std::optional<std::string> directory = fsdevice_guest_directory(unit, "");
    if (!directory)
        return dos_file_not_found;
    return dos_code_of(cbm_file_remove(name, *directory, fsdevice_formats(unit)));
}

int answer_version(fsdevice_unit &, const std::string &)
{
    return dos_version;
}

int answer_ok(fsdevice_unit &, const std::string &)
{
    return dos_ok;
}

using enum fsdevice_word_match;
using enum fsdevice_argument_need;

// The first match wins, so "rd" has to stand before "r": "RD:X" also starts with "r" and has a
// colon, and would be run as a rename. Rows with `start` take longer spellings too, such as
// "RENAME0:B=A" or "SCRATCH:A".
constexpr fsdevice_command command_table[] = {
    {"cd", whole, none, change_to},        {parent_directory_command, whole_petscii, none, change_to_parent},
    {"/", start, none, partition},         {"md", whole, none, make_directory},
    {"rd", whole, none, remove_directory}, {"ui", whole, none, answer_version},
    {"i", start, colon, answer_ok}, // initialise: a directory has nothing to read in
    {"r", start, colon, rename_file},      {"s", start, text, scratch_file},
};

// `colon` is content with an empty argument, `text` is not, and `none` accepts a command with or
// without one.
bool matches(const fsdevice_command &command, std::string_view petscii_word, const std::string &word,
             const std::optional<std::string> &argument)
{
    const bool word_matches = command.match == whole           ? word == command.word
                              : command.match == whole_petscii ? petscii_word == command.word
                                                               : word.starts_with(command.word);
    if (command.argument == colon)
        return word_matches && argument;
    return word_matches && (command.argument == none || (argument && !argument->empty()));
}

} // namespace

const std::span<const fsdevice_command> fsdevice_commands{command_table};

int fsdevice_run_command(fsdevice_unit &unit, std::string_view command)
{
    // Its parameters are binary, and may well be carriage returns.
    if (command.starts_with("M-R"))
        return memory_read(unit, command);

    // PRINT# ends its output with a carriage return, which would otherwise become part of a name.
    while (command.ends_with('\r'))
        command.remove_suffix(1);
    while (command.starts_with(' '))
        command.remove_prefix(1);

    // This local hides the enumerator `colon` that the rows use. Without a colon it is npos, and
    // the word is the entire command.
    const size_t colon = command.find(':');
    const std::string_view petscii_word = command.substr(0, colon);
    const std::string word = to_ascii(petscii_word);
    const std::optional<std::string> argument =
        colon == std::string_view::npos ? std::nullopt : std::optional<std::string>{command.substr(colon + 1)};

    for (const fsdevice_command &row : fsdevice_commands) {
        // Without a colon the argument is what follows the row's word: "/GAMES" gives "GAMES", and
        // "CD" gives an empty name, which change_directory refuses.
        if (matches(row, petscii_word, word, argument))
            return row.run(unit, argument.value_or(std::string{petscii_word.substr(row.word.size())}));
    }
    return dos_syntax;
}
