#include "media/bus/fsdevice.h"

#include "arch/os2/system/archdep.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/petscii.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"
#include "media/bus/fsdevice_unit.h"
#include "media/tape/tape_image.h"
#include "media/vdrive/vdrive.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace
{

constexpr int dos_memory_read_reply = 4;
constexpr size_t max_command_length = 1023;
constexpr uint8_t byte_after_end = 0xc7; // what a drive sends once a file is over

std::array<fsdevice_unit, disk_unit_count> units;

fsdevice_unit &unit_of(unsigned number)
{
    return units[number - first_disk_unit];
}

// The error channel

// The first error stays until it has been read.
void fsdevice_set_error(fsdevice_unit &unit, int code)
{
    if (code != dos_ok && unit.error != dos_ok && unit.error != dos_version)
        return;

    std::string text;
    if (code == dos_memory_read_reply) {
        text = attach_get_vdrive(unit.number)->mem_buffer;
    } else {
        const char *message = code == dos_version ? "ORBA FS DRIVER V2.0" : cbm_dos_error_text(code);
        text = heap_format_string("%02d,%s,00,00\r", code, message);
        if (code != dos_ok && code != dos_version)
            log_message(log_default, "Fsdevice: ERR = %02d, %s", code, message);
    }
    unit.error = code;
    unit.error_text = {byte_vector(text.begin(), text.end())};
}

int fail(fsdevice_unit &unit, int code)
{
    fsdevice_set_error(unit, code);
    return serial_status_error;
}

// Reading and writing

int read_buffer(fsdevice_buffer &buffer, uint8_t &byte)
{
    byte = buffer.position < buffer.bytes.size() ? buffer.bytes[buffer.position++] : byte_after_end;
    return buffer.position < buffer.bytes.size() ? serial_status_ok : serial_status_eof;
}

int read_error_channel(fsdevice_unit &unit, uint8_t &byte)
{
    if (unit.error_text.bytes.empty())
        fsdevice_set_error(unit, dos_ok);

    const int status = read_buffer(unit.error_text, byte);
    if (status == serial_status_eof)
        fsdevice_set_error(unit, dos_ok);
    return status;
}

void read_ahead(fsdevice_reader &reader)
{
    uint8_t byte = 0;
    reader.lookahead = cbm_file_read(reader.file, {&byte, 1}) == 1 ? std::optional{byte} : std::nullopt;
}

int fsdevice_read_file_byte(fsdevice_reader &reader, uint8_t &byte)
{
    byte = reader.lookahead.value_or(byte_after_end);
    if (reader.lookahead)
        read_ahead(reader);

    if (cbm_file_error(reader.file))
        return serial_status_error;
    return reader.lookahead ? serial_status_ok : serial_status_eof;
}

int fsdevice_read(unsigned number, uint8_t &byte, unsigned channel)
{
    fsdevice_unit &unit = unit_of(number);
    if (channel == serial_command_channel)
        return read_error_channel(unit, byte);
    if (auto *buffer = std::get_if<fsdevice_buffer>(&unit.channels[channel]))
        return buffer->read_error ? fail(unit, buffer->read_error) : read_buffer(*buffer, byte);
    if (auto *reader = std::get_if<fsdevice_reader>(&unit.channels[channel]))
        return fsdevice_read_file_byte(*reader, byte);
    return serial_status_error;
}

int fsdevice_write(unsigned number, uint8_t byte, unsigned channel)
{
    fsdevice_unit &unit = unit_of(number);
    if (channel == serial_command_channel) {
        if (unit.command.size() >= max_command_length)
            return fail(unit, dos_long_line);
        unit.command.push_back(static_cast<char>(byte));
        return serial_status_ok;
    }

    auto *writer = std::get_if<fsdevice_writer>(&unit.channels[channel]);
    if (!writer)
        return serial_status_error;
    return cbm_file_write(writer->file.file, {&byte, 1}) == 1 ? serial_status_ok : fail(unit, dos_write_verify);
}

// Opening. These give a DOS error code.

// The first file of a tape image, as it would be stored on a disk. A tape without one, or a recording that does not
// decode, gives a read error in its place.
fsdevice_buffer read_first_tape_file(tape_image &tape)
{
    if (tape_image_seek_next_file(tape, false) < 0)
        return {.read_error = dos_read_no_header};

    byte_vector bytes;
    const std::optional<tape_file_record> record = tape_image_get_current_file_record(tape);
    if (record && tape_type_is_program(record->type))
        bytes = {static_cast<uint8_t>(record->start), static_cast<uint8_t>(record->start >> 8)};

    // A T64 ends its file with -1 as well; only a recording fails that way.
    std::array<uint8_t, 256> chunk;
    int count;
    while ((count = tape_image_read(tape, chunk)) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    if (count < 0 && tape.type == tape_image_type::tap)
        return {.read_error = dos_read_data_checksum};
    return {std::move(bytes)};
}

int open_for_reading(fsdevice_unit &unit, const std::string &directory, const cbm_dos_open_command &command,
                     fsdevice_channel &channel)
{
    // A name with a slash in it is common inside a P00 file, where it is only compared and never becomes a path.
    const bool safe = cbm_file_name_is_safe(command.name);
    if (safe) {
        const std::string host_name = petscii_convert_string(command.name, petscii_rule::to_ascii);
        if (const auto tape = tape_image_open(util_join_path(directory, host_name), true)) {
            channel = read_first_tape_file(*tape);
            return dos_ok;
        }
    }

    const unsigned formats = fsdevice_formats(unit) & (safe ? ~0u : cbm_format_p00);
    auto file = cbm_file_open(command.name, directory, formats, cbm_file_access::read, command.file_type);
    if (!file)
        return safe ? dos_file_not_found : dos_bad_name;

    read_ahead(channel.emplace<fsdevice_reader>(std::move(*file)));
    return dos_ok;
}

// The host's reason in the DOS's words. A name that cannot be had is taken, or missing when it was to be added to.
int open_failure(bool append)
{
    if (host_fs_last_error_is(host_error::access_denied))
        return dos_write_protected;
    if (host_fs_last_error_is(host_error::no_space))
        return dos_disk_full;
    return append ? dos_file_not_found : dos_file_exists;
}

int open_for_writing(fsdevice_unit &unit, const std::string &directory, const cbm_dos_open_command &command,
                     bool replace, fsdevice_channel &channel)
{
    if (cbm_dos_has_wildcards(command.name) || !cbm_file_name_is_safe(command.name))
        return dos_bad_name;

    const bool append = command.access == cbm_access::append;
    const unsigned new_format = unit.save_p00 ? cbm_format_p00 : cbm_format_raw;

    // As on a disk, a name is taken once. A raw file would be cut short at once, and a second P00 file of the name
    // would hide behind the first, which is the one that a LOAD finds.
    if (!append && !replace &&
        cbm_file_open(command.name, directory, fsdevice_formats(unit) | new_format, cbm_file_access::read,
                      command.file_type))
        return dos_file_exists;

    // A P00 file of the name would still be the one that a LOAD finds, beside a new raw file too.
    const bool finds_p00 = (fsdevice_formats(unit) | new_format) & cbm_format_p00;
    const auto replaced_path = replace && !append && finds_p00 ? p00_find_file(command.name, directory) : std::nullopt;
    auto file = append ? cbm_file_append(command.name, directory, fsdevice_formats(unit))
                       : cbm_file_create(command.name, directory, cbm_file_format(new_format), command.file_type);
    if (!file)
        return open_failure(append);

    channel = fsdevice_writer{std::move(*file), replaced_path};
    return dos_ok;
}

int fsdevice_open_directory(fsdevice_unit &unit, const cbm_dos_open_command &command, unsigned channel)
{
    if (channel != 0)
        return dos_write_file_open;

    std::optional<byte_vector> listing = fsdevice_list_directory(unit, command.name);
    if (!listing)
        return dos_file_not_found;

    unit.channels[channel] = fsdevice_buffer{std::move(*listing)};
    return dos_ok;
}

int fsdevice_open(unsigned number, byte_view name, unsigned channel)
{
    if (channel == serial_command_channel) {
        int status = serial_status_ok;
        for (const uint8_t byte : name)
            status = fsdevice_write(number, byte, channel);
        return status;
    }

    fsdevice_unit &unit = unit_of(number);
    cbm_dos_open_command command;
    if (!std::holds_alternative<std::monostate>(unit.channels[channel]) ||
        cbm_dos_parse_open_command(text_of(name), channel, command) != dos_ok)
        return serial_status_error;

    const std::optional<std::string> directory = fsdevice_guest_directory(unit, "");
    int code = dos_ok;
    if (name.front() == '$')
        code = fsdevice_open_directory(unit, command, channel);
    else if (!directory)
        code = dos_file_not_found;
    else if (command.access == cbm_access::read)
        code = open_for_reading(unit, *directory, command, unit.channels[channel]);
    else
        code = open_for_writing(unit, *directory, command, name.front() == '@', unit.channels[channel]);

    fsdevice_set_error(unit, code);
    return code == dos_ok ? serial_status_ok : serial_status_error;
}

// Puts a written file in its place. Gives a DOS error code.
int finish_writing(fsdevice_writer &writer)
{
    if (cbm_file_close(writer.file) < 0)
        return dos_write_verify;
    if (writer.replaced_path && host_fs_remove(*writer.replaced_path) < 0)
        return dos_permission_denied;
    return dos_ok;
}

int fsdevice_close(unsigned number, unsigned channel)
{
    fsdevice_unit &unit = unit_of(number);
    if (channel == serial_command_channel) {
        fsdevice_set_error(unit, dos_ok);
        return serial_status_ok;
    }

    fsdevice_channel closed = std::exchange(unit.channels[channel], {});
    if (auto *writer = std::get_if<fsdevice_writer>(&closed)) {
        if (const int code = finish_writing(*writer); code != dos_ok)
            return fail(unit, code);
    }
    return std::holds_alternative<std::monostate>(closed) ? serial_status_error : serial_status_ok;
}

void fsdevice_flush(unsigned number, unsigned channel)
{
    fsdevice_unit &unit = unit_of(number);
    if (channel == serial_command_channel && !unit.command.empty())
        fsdevice_set_error(unit, fsdevice_run_command(unit, std::exchange(unit.command, {})));
}

constexpr serial_device_ops fsdevice_ops{
    .read = fsdevice_read,
    .write = fsdevice_write,
    .open = fsdevice_open,
    .close = fsdevice_close,
    .flush = fsdevice_flush,
};

// Hiding the raw files of a unit that does not read P00 files either would leave it none.
int set_hide_cbm_files(fsdevice_unit &unit, int value)
{
    // Without the conversion every file would be hidden.
    if (value && !unit.convert_p00)
        return resources_refuse("0 while P00 files are not converted");
    unit.hide_cbm_files = value;
    return 0;
}

// Whoever gives the unit a folder, the emulated program stays inside it. The folder is kept even when it cannot be
// read now, as a disk that is not there yet; but it is said at once, not only when a LOAD fails.
int set_directory(fsdevice_unit &unit, const std::string &path)
{
    unit.directory = path;
    unit.root = path;
    if (const std::optional<std::string> fault = zfile_folder_fault(path))
        return resources_refuse_file(path, *fault);
    return 0;
}

} // namespace

int fsdevice_resources_init()
{
    for (unsigned number = first_disk_unit; is_disk_unit(number); number++) {
        fsdevice_unit &unit = unit_of(number);
        const std::string prefix = "FSDevice" + std::to_string(number);
        if (resources_register_string_table(
                {{prefix + "Dir", ".", &unit.directory, resource_folder_name(),
                  [&unit](const std::string &path) { return set_directory(unit, path); }}}) < 0 ||
            resources_register_int_table({
                {prefix + "ConvertP00", 1, &unit.convert_p00, resource_switch()},
                {prefix + "SaveP00", number != 11, &unit.save_p00, resource_switch()},
                {prefix + "HideCBMFiles", 0, &unit.hide_cbm_files, resource_switch(),
                 [&unit](int value) { return set_hide_cbm_files(unit, value); }},
            }) < 0)
            return -1;
    }
    return 0;
}

int fsdevice_cmdline_options_init()
{
    for (unsigned unit = first_disk_unit; is_disk_unit(unit); unit++) {
        // A folder that cannot be read does not end the start, as a disk image that cannot be attached does not.
        const auto set_directory = [unit](const std::string &name) {
            if (fsdevice_set_directory(name.empty() || name.ends_with('/') ? name : name + '/', unit) < 0)
                ui_report_failure(resources_refusal());
            return 0;
        };
        const std::string number = std::to_string(unit);
        if (cmdline_register_options({
                option_folder("-fs" + number, set_directory, text_id::param_name,
                              "Use <name> as directory for file system device #" + number),
            }) < 0)
            return -1;
    }
    return 0;
}

int fsdevice_attach(unsigned unit, const std::string &name)
{
    if (!is_disk_unit(unit) || serial_device_attach(unit, name, fsdevice_ops) != 0)
        return 1;

    fsdevice_unit &attached = unit_of(unit);
    attached.number = unit;
    attached.command.clear();
    attached.error = dos_ok;
    fsdevice_set_error(attached, dos_version);
    return 0;
}

std::vector<std::string> fsdevice_close_all_channels(unsigned unit)
{
    std::vector<std::string> lost;
    for (fsdevice_channel &channel : unit_of(unit).channels) {
        fsdevice_channel closed = std::exchange(channel, {});
        auto *writer = std::get_if<fsdevice_writer>(&closed);
        if (writer && finish_writing(*writer) == dos_write_verify)
            lost.push_back(heap_format_string("Cannot write the file `%s' of unit %u: %s.", writer->file.target.c_str(),
                                              unit, std::strerror(errno)));
    }
    return lost;
}

std::string fsdevice_get_path(unsigned unit)
{
    if (is_disk_unit(unit))
        return unit_of(unit).directory;
    log_error(log_default, "fsdevice_get_path() called with invalid device %d.", unit);
    return "";
}

int fsdevice_set_directory(const std::string &path, unsigned unit)
{
    resources_forget_refusal();
    if (is_disk_unit(unit))
        return resources_set_string_by_format("FSDevice%iDir", static_cast<int>(unit), path);
    log_message(log_default, "Invalid unit number %d.", unit);
    return -1;
}

void fsdevice_move_within(fsdevice_unit &unit, const std::string &path)
{
    const std::string root = unit.root;
    std::ignore = fsdevice_set_directory(path, unit.number);
    unit.root = root;
}

std::optional<std::string> fsdevice_guest_directory(const fsdevice_unit &unit, const std::string &name)
{
    const auto place_of = [](const std::string &path) { return host_fs_resolve_place(path.empty() ? "." : path); };
    const std::string root = place_of(unit.root);
    const std::string place =
        place_of(archdep_path_is_relative(name) ? util_join_path(place_of(unit.directory), name) : name);
    const bool inside = place == root || place.starts_with(root.ends_with('/') ? root : root + '/');
    return !root.empty() && inside ? std::optional{place} : std::nullopt;
}
