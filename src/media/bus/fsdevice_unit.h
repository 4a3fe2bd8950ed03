// What the three files of the file-system device share: one unit's settings, channels and error channel.
#pragma once

#include "core/cbm_file.h"
#include "media/bus/serial_device.h"

#include <span>
#include <variant>

// A directory listing or a program from a tape image, complete at the open.
struct fsdevice_buffer {
    byte_vector bytes;
    size_t position = 0;
    int read_error = dos_ok; // what every read answers, in place of the bytes
};

// Reads one byte ahead, so that the last byte can come with end of file.
struct fsdevice_reader {
    cbm_file file;
    std::optional<uint8_t> lookahead;
};

struct fsdevice_writer {
    cbm_file_draft file;
    std::optional<std::string> replaced_path; // an older P00 file of the name, which goes once this one is complete
};

using fsdevice_channel = std::variant<std::monostate, fsdevice_buffer, fsdevice_reader, fsdevice_writer>;

struct fsdevice_unit {
    unsigned number = 0;

    std::string directory;
    // The folder that the unit was given, from the settings, an option, the monitor or an autostart. The emulated
    // program's own changes of directory keep below it.
    std::string root = ".";
    int convert_p00 = 0;
    int save_p00 = 0;
    int hide_cbm_files = 0;

    std::array<fsdevice_channel, serial_command_channel> channels;
    std::string command;
    int error = dos_ok;
    fsdevice_buffer error_text;
};

// The formats in which files are read, listed, renamed and scratched.
inline unsigned fsdevice_formats(const fsdevice_unit &unit)
{
    return (unit.convert_p00 ? cbm_format_p00 : 0u) | (unit.hide_cbm_files ? 0u : cbm_format_raw);
}

// The host path, without links, of the directory that the emulated program names in ASCII, from the unit's own; an
// empty name is the unit's directory itself. Nothing when that lies outside the unit's folder: every path that the
// program gives is held to it here.
std::optional<std::string> fsdevice_guest_directory(const fsdevice_unit &unit, const std::string &name);

// The emulated program's change of the unit's directory: the folder that holds the program stays as it was.
void fsdevice_move_within(fsdevice_unit &unit, const std::string &path);

// The BASIC program that LOAD"$" gives. `selector` is PETSCII: a pattern, a directory, or both with "/" between them.
std::optional<byte_vector> fsdevice_list_directory(const fsdevice_unit &unit, const std::string &selector);

enum class fsdevice_word_match { whole, start, whole_petscii };
enum class fsdevice_argument_need { none, colon, text }; // text: a colon and something after it

// A command of channel 15, found by its word: what comes before the first colon, in ASCII unless the row says PETSCII.
struct fsdevice_command {
    std::string_view word;
    fsdevice_word_match match;
    fsdevice_argument_need argument;
    // Gives the DOS error code. The argument is PETSCII: what follows the colon, or without one what follows the word.
    int (*run)(fsdevice_unit &unit, const std::string &argument);
};

// In the order in which they are tried. The memory read comes before them, its parameters being binary.
extern const std::span<const fsdevice_command> fsdevice_commands;

// Runs a command that was sent to channel 15, and gives its DOS error code.
int fsdevice_run_command(fsdevice_unit &unit, std::string_view command);
