// What the three files of the file-system device share: one unit's settings, channels and error channel.
#pragma once

#include "core/cbm_file.h"
#include "media/bus/serial_device.h"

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

// The host path of a directory that the emulated program names, in ASCII, from the unit's own.
std::string fsdevice_resolve_directory(const fsdevice_unit &unit, const std::string &name);

// The BASIC program that LOAD"$" gives. `selector` is PETSCII: a pattern, a directory, or both with "/" between them.
std::optional<byte_vector> fsdevice_list_directory(const fsdevice_unit &unit, const std::string &selector);

// Runs a command that was sent to channel 15, and gives its DOS error code.
int fsdevice_run_command(fsdevice_unit &unit, std::string_view command);
