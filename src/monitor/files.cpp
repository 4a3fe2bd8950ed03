/*
 * Moves bytes between the emulated memory and host files, files on disk images or single disk
 * blocks, and handles the host's directories. Device 0 uses the host's file functions, the others
 * the virtual drive of their unit. Access to a disk begins by flushing what the true drive has
 * written, and a save, block write or disk command that got as far as the image ends by making an
 * enabled true drive reload it. Failures are explained from errno, cleared beforehand, or from the
 * drive's last status code.
 */
#include "monitor/files.h"

#include "c64/memory.h"
#include "core/cbm_dos.h"
#include "core/file_writer.h"
#include "core/heap.h"
#include "core/util.h"
#include "drive/context.h"
#include "drive/drive.h"
#include "drive/image.h"
#include "host/filesystem.h"
#include "media/bus/attach.h"
#include "media/vdrive/command.h"
#include "media/vdrive/hooks.h"
#include "media/vdrive/iec.h"
#include "media/vdrive/serial_status.h"
#include "media/vdrive/vdrive.h"
#include "monitor/mon_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int host_device = 0;
constexpr unsigned load_channel = 0;
constexpr unsigned save_channel = 1;
constexpr size_t max_load_size = 16 << 20; // keeps an endless device or a looping chain of blocks from hanging us
constexpr size_t block_bytes_per_line = 16;

// The unit's virtual drive if it has a disk, with all that the true drive has written to it; else null.
vdrive *drive_with_disk(int unit)
{
    vdrive *drive = attach_get_vdrive(static_cast<unsigned>(unit));
    if (!drive || !drive->image)
        return nullptr;
    drive_machine_flush_images();
    return drive;
}

// A true drive works on a copy of the tracks, and would write that back over what has been changed in the image.
void show_changes_to_true_drive(int unit)
{
    if (drive_unit_is_enabled(unit))
        drive_reload_image(drive_get_context(unit - drive_first_unit).state);
}

// Null both when the unit has no disk and when the drive refuses to open the file; failure_reason
// tells the two apart afterwards.
vdrive *open_disk_file(const std::string &name, int unit, unsigned channel)
{
    vdrive *drive = drive_with_disk(unit);
    return drive && vdrive_iec_open(*drive, bytes_of(name), channel) == serial_status_ok ? drive : nullptr;
}

std::optional<byte_vector> read_file(const std::string &name, int device)
{
    if (device == host_device)
        return util_read_file(name, max_load_size);

    vdrive *drive = open_disk_file(name, device, load_channel);
    if (!drive)
        return std::nullopt;
    byte_vector content;
    int status = serial_status_ok;
    // The byte is stored before its status is looked at, so one that arrives together with an end
    // status is kept. The size limit ends the loop if no such status comes.
    while (status == serial_status_ok && content.size() < max_load_size)
        status = vdrive_iec_read(*drive, content.emplace_back(), load_channel);
    vdrive_iec_close(*drive, load_channel);
    return content;
}

// BASIC programs begin one byte into a page.
bool is_basic_address(uint16_t address)
{
    return (address & 0xff) == 1;
}

// A program file begins with the block's start address, low byte first: a block at $0801 begins
// with 01 08. mon_file_load reads the same two bytes back.
byte_vector saved_bytes(monitor_block block, file_format format)
{
    byte_vector content;
    if (format == file_format::program)
        content = {static_cast<uint8_t>(block.start.offset), static_cast<uint8_t>(block.start.offset >> 8)};
    std::ranges::copy(mon_read_bytes(block), std::back_inserter(content));
    return content;
}

// Why a file could not be read or written: the system's reason for a host file, the drive's answer for one on a disk.
std::string failure_reason(int device, int error)
{
    // Without an error number the reason stays empty, since strerror would describe 0 as the
    // absence of an error.
    if (device == host_device)
        return error != 0 ? std::strerror(error) : "";
    const vdrive *drive = attach_get_vdrive(static_cast<unsigned>(device));
    if (!drive || !drive->image)
        return heap_format_string("unit %d holds no disk", device);
    const int code = drive->status.last_code;
    return code == dos_ok ? "" : heap_format_string("the drive answers %02d, %s", code, cbm_dos_error_text(code));
}

bool write_and_close(file_writer &file, byte_view content)
{
    file.write(content);
    // The result is taken from the close, so the file is finished before the caller looks at
    // errno.
    return file.close() >= 0;
}

bool write_and_close(vdrive &drive, byte_view content)
{
    // Stops at the first byte that the drive refuses.
    const bool written = std::ranges::all_of(
        content, [&](uint8_t byte) { return vdrive_iec_write(drive, byte, save_channel) == serial_status_ok; });
    // The close stands on the left so that it runs after a failed write too; the other way round,
    // && would skip it and leave the channel open.
    return vdrive_iec_close(drive, save_channel) == serial_status_ok && written;
}

// The user has been told when this gives null, so callers just return.
disk_image *block_disk()
{
    if (vdrive *drive = drive_with_disk(drive_first_unit))
        return drive->image;
    mon_out("No disk attached\n");
    return nullptr;
}

void show_block(const disk_sector &data)
{
    for (size_t offset = 0; offset < data.size(); ++offset) {
        if (offset % block_bytes_per_line == 0)
            mon_out(">%04x", static_cast<unsigned>(offset));
        // An extra blank sets off groups of four bytes: offset 20 gets two blanks before it,
        // offset 21 one.
        mon_out(offset % 4 == 0 ? "  %02x" : " %02x", data[offset]);
        if ((offset + 1) % block_bytes_per_line == 0)
            mon_out("\n");
    }
}

} // namespace

// A given address wins over the one in the file, but the two header bytes of a program are left
// out of the data either way. Without a given address, a program whose header names the second
// byte of a page, such as $0801, goes to the current start of BASIC instead; one with $C000 goes
// to $C000.
void mon_file_load(file_format format, const std::string &name, int device, std::optional<monitor_address> address)
{
    const bool is_program = format == file_format::program;
    const size_t header_size = is_program ? sizeof(uint16_t) : 0;
    // A value left by an earlier call would otherwise be reported as the reason.
    errno = 0;
    const auto content = read_file(name, device);
    // A program needs at least its two header bytes, which are read below without another check.
    if (!content || content->size() < header_size) {
        const std::string why = content ? "it ends before its load address" : failure_reason(device, errno);
        mon_out_failure(heap_format_string("Cannot open %s", heap_shown_text(name).c_str()), why);
        return;
    }
    if (!address && !is_program) {
        mon_out("No LOAD address given.\n");
        return;
    }

    // Only a program can get here without an address, so the header that is read in its place does
    // exist.
    const monitor_address wanted =
        mon_address_apply_default(address ? *address : monitor_address{.offset = util_read_le_word(content->data())});
    // A given address counts as BASIC only in the computer's memory: a program loaded to $1001 in
    // another space must not move the computer's BASIC bounds.
    const bool is_basic =
        is_program && is_basic_address(wanted.offset) && (!address || wanted.space == memspace::computer);
    const monitor_address start =
        is_basic && !address ? monitor_address{memspace::computer, c64mem_get_basic_bounds().start} : wanted;
    const byte_view data = byte_view{*content}.subspan(header_size);
    // The first address behind the data, in 16 bits: $10 bytes at $0801 end at $0811, and $20
    // bytes at $FFF0 wrap to $0010.
    const uint16_t end = (start + data.size()).offset;

    mon_out("Loading %s from %04X\n", name.c_str(), start.offset);
    mon_store_bytes(start, data);
    mon_out("to %04X (%x bytes)\n", end, static_cast<unsigned>(data.size()));
    if (is_basic)
        c64mem_set_basic_bounds(start.offset, end);
}

void mon_file_save(file_format format, const std::string &name, int device, const monitor_range &range)
{
    const auto block = mon_require_range(range);
    if (!block)
        return;
    // Both ends are read here, so this has to come after mon_require_range has accepted the range.
    // Equal ends pass.
    if (range.end->offset < range.start->offset) {
        mon_out("Start address must be below end address.\n");
        return;
    }

    file_writer file;
    errno = 0;
    vdrive *drive = device == host_device ? nullptr : open_disk_file(name, device, save_channel);
    // Just one of the two targets is opened; from here on, a null drive means that the host file
    // is the one to write.
    if (device == host_device ? file.replace(name) < 0 : !drive) {
        const std::string why = failure_reason(device, errno);
        mon_out_failure(heap_format_string("Cannot open %s", heap_shown_text(name).c_str()), why);
        return;
    }
    std::fputs(heap_format_string("Saving file `%s'...\n", name.c_str()).c_str(), stdout);
    const byte_vector content = saved_bytes(*block, format);
    // Cleared again, so that the reason comes from writing and not from opening.
    errno = 0;
    if (!(drive ? write_and_close(*drive, content) : write_and_close(file, content))) {
        const std::string why = failure_reason(device, errno);
        mon_out_failure(heap_format_string("Saving for `%s' failed", name.c_str()), why);
    }
    // Done after a failed write too, as part of the file may have reached the image.
    show_changes_to_true_drive(device);
}

void mon_block_read(int track, int sector, std::optional<monitor_address> address)
{
    const disk_image *image = block_disk();
    if (!image)
        return;

    // The sector goes into a buffer first, so a failed read leaves the emulated memory as it was.
    disk_sector data{};
    if (disk_image_read_sector(*image, data, static_cast<unsigned>(track), static_cast<unsigned>(sector)) != 0) {
        mon_out("Error reading track %d sector %d\n", track, sector);
    } else if (address) {
        mon_store_bytes(*address, data);
        mon_out("Read track %d sector %d into address $%04x\n", track, sector, address->offset);
    } else {
        show_block(data);
    }
}

void mon_block_write(int track, int sector, monitor_address address)
{
    disk_image *image = block_disk();
    if (!image)
        return;

    disk_sector data{};
    // The length comes from the buffer, so a whole sector is fetched from memory, whatever lies
    // there.
    std::ranges::copy(mon_read_bytes({address, data.size()}), data.begin());
    if (disk_image_write_sector(*image, data, static_cast<unsigned>(track), static_cast<unsigned>(sector)) < 0)
        mon_out("Error writing track %d sector %d\n", track, sector);
    else
        mon_out("Write data from address $%04x to track %d sector %d\n", address.offset, track, sector);
    show_changes_to_true_drive(drive_first_unit);
}

// Prints nothing if unit 8 has no disk. Commands can rename or delete files in the image, so the
// true drive reloads it after each one.
void mon_disk_command(const std::string &command)
{
    if (vdrive *drive = drive_with_disk(drive_first_unit)) {
        vdrive_command_execute(*drive, command);
        show_changes_to_true_drive(drive_first_unit);
    }
}

void mon_dir(const std::optional<std::string> &directory)
{
    const std::string path = directory.value_or(host_fs_get_current_dir());
    errno = 0;
    const auto names = host_fs_list_dir(path);
    if (!names) {
        // Copied before the message is formatted, since the calls made for that may change errno.
        const int error = errno;
        mon_out_failure(heap_format_string("Couldn't open directory `%s'", path.c_str()), error);
        return;
    }
    mon_out("Displaying directory: `%s'\n", path.c_str());
    for (const std::string &name : *names) {
        // An entry can vanish or be unreadable after the directory was listed; it then gets
        // question marks in place of a size and the listing goes on.
        const auto status = host_fs_stat(util_join_path(path, name));
        if (!status)
            mon_out("%-20s?????\n", name.c_str());
        else if (status->is_directory)
            mon_out("     <dir> %s\n", name.c_str());
        else
            mon_out("%10s %s\n", std::to_string(status->size).c_str(), name.c_str());
    }
}

void mon_chdir(const std::string &directory)
{
    errno = 0;
    if (host_fs_change_dir(directory) < 0) {
        // Kept for the same reason as in mon_dir: formatting may overwrite errno.
        const int error = errno;
        mon_out_failure(heap_format_string("Cannot change to directory `%s'", directory.c_str()), error);
    } else {
        mon_out("Changing to directory: `%s'\n", directory.c_str());
    }
}

void mon_pwd()
{
    mon_out("%s\n", host_fs_get_current_dir().c_str());
}
