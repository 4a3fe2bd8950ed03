/*
 * Keeps the table of units and the current one, and moves disk images into and out of their
 * drives. tool_units_init must run first, since it gives the units their numbers. Attaching opens
 * an image and sets up the drive on it; detaching separates the two and then closes the image,
 * which can still fail to be written. A non-null `image` marks a unit as occupied, and the checks
 * before a command rest on that. DOS codes are turned into command results by tool_report.
 */
#include "tool/units.h"

#include "core/petscii.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"
#include "media/vdrive/command.h"
#include "tool/terminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace
{

std::array<tool_unit, tool_unit_count> units;
tool_unit *current_unit = &units[0];

bool holds_file(const tool_unit &unit, const std::string &file_name)
{
    return unit.image && host_fs_same_file(unit.image->name, file_name);
}

tool_result detach_image(tool_unit &unit)
{
    if (!unit.image)
        return tool_result::ok;
    // The drive lets go before the image is closed. The unit is empty afterwards even if closing
    // fails, and the moved pointer keeps the image alive for its name in the message.
    vdrive_detach_image(unit.drive);
    const auto image = std::move(unit.image);
    std::string why;
    if (disk_image_close(*image, &why) == 0)
        return tool_result::ok;
    tool_print_error("Cannot write disk image `%s': %s.\n", image->name.c_str(), why.c_str());
    return tool_result::cannot_write_file;
}

tool_result attach_image(tool_unit &unit, const std::string &file_name, disk_image_access access)
{
    if (!tool_unit_takes_image(unit))
        return tool_result::bad_device;
    // An old image that cannot be written stops the new one from being attached, and leaves the
    // unit empty.
    if (const tool_result result = detach_image(unit); result != tool_result::ok)
        return result;

    // Cleared so that a code left by an earlier call is not given as the reason, and saved below
    // before zfile_fault can change it.
    errno = 0;
    unit.image = disk_image_open(file_name, access);
    if (!unit.image) {
        const int error = errno;
        const std::optional<std::string> fault = zfile_fault(file_name);
        tool_print_error("Cannot open file `%s': %s.\n", file_name.c_str(),
                         fault        ? fault->c_str()
                         : error != 0 ? std::strerror(error)
                                      : "it is no disk image that can be read");
        return tool_result::bad_image;
    }

    // An image whose BAM cannot be read stays attached: it can still be examined and formatted.
    vdrive_setup_unit(unit.drive, unit.number);
    std::ignore = vdrive_attach_image(*unit.image, unit.number, unit.drive);
    return tool_result::ok;
}

tool_result in_use_elsewhere(const std::string &file_name)
{
    tool_print_error("Disk image `%s' is in use by another program.\n", file_name.c_str());
    return tool_result::reported;
}

} // namespace

void tool_units_init()
{
    for (unsigned number = tool_first_unit; tool_unit & unit : units)
        unit.number = number++;
}

tool_unit *tool_get_unit(int number)
{
    // A number below 8 wraps to a huge index and fails the same test as one above 11: 7 gives
    // UINT_MAX, 9 gives 1.
    const unsigned index = static_cast<unsigned>(number) - tool_first_unit;
    return index < units.size() ? &units[index] : nullptr;
}

tool_unit &tool_current_unit()
{
    return *current_unit;
}

void tool_set_current_unit(tool_unit &unit)
{
    current_unit = &unit;
}

bool tool_unit_takes_image(const tool_unit &unit)
{
    return unit.number < tool_first_unit + tool_drive_count;
}

tool_result tool_check_drive(const tool_unit *unit)
{
    if (!unit)
        return tool_result::bad_device;
    return unit->image ? tool_result::ok : tool_result::not_ready;
}

tool_result tool_attach_image(tool_unit &unit, const std::string &file_name)
{
    // Two drives that wrote to one file, each by its own BAM, would overwrite each other's blocks.
    const bool read_only = tool_is_attached_image(file_name);
    return attach_image(unit, file_name, read_only ? disk_image_access::read_only : disk_image_access::through_draft);
}

tool_result tool_create_image(tool_unit &unit, const std::string &file_name, disk_image_type type,
                              const std::function<tool_result()> &fill)
{
    for (tool_unit &other : units) {
        // The unit itself must be free for the draft, and no unit may keep the file that is to be
        // replaced: tool_attach_image below would find it attached and open it read-only.
        if ((&other == &unit || holds_file(other, file_name)) && detach_image(other) != tool_result::ok)
            return tool_result::cannot_write_file;
    }
    if (disk_image_is_held_elsewhere(file_name))
        return in_use_elsewhere(file_name);

    // The new image is a draft already, and is written in place until it takes the file's place.
    tool_result result = tool_result::bad_image;
    const int written = disk_image_create(file_name, type, [&](const std::string &draft) {
        if (attach_image(unit, draft, disk_image_access::own_draft) != tool_result::ok) {
            tool_print_error("Cannot open disk image.\n");
            return -1;
        }
        result = fill();
        // Closed before the function returns, so that the draft is complete when it takes the
        // file's place. This runs after a failed `fill` too, whose result outranks that of
        // closing.
        const tool_result closed = detach_image(unit);
        if (result == tool_result::ok)
            result = closed;
        return result == tool_result::ok ? 0 : -1;
    });
    if (written < 0) {
        // `ok` means that the draft was filled and closed but a later step failed; `bad_image` is
        // what remains if it was never filled. Other results go to the caller as they are.
        if (result == tool_result::ok || result == tool_result::bad_image) {
            tool_print_error("Cannot create disk image `%s': %s.\n", file_name.c_str(), std::strerror(errno));
            return tool_result::reported;
        }
        return result;
    }
    if (tool_attach_image(unit, file_name) != tool_result::ok) {
        tool_print_error("Cannot open disk image.\n");
        return tool_result::bad_image;
    }
    return tool_result::ok;
}

tool_result tool_check_changeable(const tool_unit *unit)
{
    if (const tool_result result = tool_check_drive(unit); result != tool_result::ok)
        return result;
    return unit->image->held_elsewhere ? in_use_elsewhere(unit->image->name) : tool_result::ok;
}

tool_result tool_commit_images()
{
    tool_result result = tool_result::ok;
    for (tool_unit &unit : units) {
        // One failure does not end the loop, so the other units' images are still committed.
        if (std::string why; unit.image && disk_image_commit(*unit.image, &why) < 0) {
            tool_print_error("Cannot write disk image `%s': %s.\n", unit.image->name.c_str(), why.c_str());
            result = tool_result::reported;
        }
    }
    return result;
}

tool_result tool_detach_all_images()
{
    tool_result result = tool_result::ok;
    for (tool_unit &unit : units) {
        if (detach_image(unit) != tool_result::ok)
            result = tool_result::cannot_write_file;
    }
    return result;
}

bool tool_is_attached_image(const std::string &file_name)
{
    return std::ranges::any_of(units, [&](const tool_unit &unit) { return holds_file(unit, file_name); });
}

tool_result tool_report(tool_unit &unit, int dos_code)
{
    // A code that is already on the channel is left alone. For another, `dos_ok` goes first, as an
    // older error would hide the new one.
    if (unit.drive.status.last_code != dos_code) {
        vdrive_command_set_error(unit.drive, dos_ok);
        vdrive_command_set_error(unit.drive, dos_code);
    }
    if (dos_code == dos_ok || dos_code == dos_files_scratched)
        return tool_result::ok;
    if (dos_code == dos_not_ready)
        return tool_result::not_ready;
    if (dos_code == dos_file_not_found || (dos_code >= dos_syntax && dos_code <= dos_no_name))
        return tool_result::bad_name;
    if (dos_code == dos_no_block || dos_code == dos_illegal_block)
        return tool_result::bad_block;
    // Several codes share the text of a read error, so the texts are compared and not the numbers.
    // Whatever is left, a full disk among them, counts as a failed write.
    const bool is_read_error = std::string_view{cbm_dos_error_text(dos_code)} == cbm_dos_error_text(dos_read_no_header);
    return is_read_error ? tool_result::read_failed : tool_result::write_failed;
}

int tool_run_dos_command(tool_unit &unit, const std::string &command)
{
    // An older message would hide this command's.
    vdrive_command_set_error(unit.drive, dos_ok);
    return vdrive_command_execute(unit.drive, tool_to_petscii(command));
}

std::optional<int> tool_parse_number(const std::string &text)
{
    char *end;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // `errno` catches what overflows a long, and the bounds what fits a long but not an int.
    // Trailing blanks are accepted: "12 " gives 12, while "12x" and an empty text give none.
    if (errno != 0 || value < INT_MIN || value > INT_MAX || end == text.c_str() ||
        end[std::strspn(end, " \t\r\n")] != 0)
        return std::nullopt;
    return static_cast<int>(value);
}

tool_unit *tool_unit_argument(tool_words words, std::size_t index, tool_unit &absent)
{
    // A word that is no number becomes 0, which is no unit, so it gives null; `absent` stands for
    // a missing word alone.
    return index < words.size() ? tool_get_unit(tool_parse_number(words[index]).value_or(0)) : &absent;
}

tool_file_argument tool_parse_unit_prefix(const std::string &text)
{
    // "@9:a" gives unit 9 and `a`. "@10:a" is not taken apart and keeps its colon, for which
    // tool_check_file_name refuses it.
    if (text.starts_with("@8:") || text.starts_with("@9:"))
        return {*tool_get_unit(text[1] - '0'), text.substr(3)};
    return {tool_current_unit(), text};
}

bool tool_check_file_name(const tool_file_argument &file, const char *ending)
{
    if (file.name.find(':') == std::string::npos)
        return true;
    tool_print_error("`%s' is not a valid CBM DOS file name%s\n", file.name.c_str(), ending);
    return false;
}

std::string tool_to_petscii(std::string_view ascii)
{
    return petscii_convert_string(ascii, petscii_rule::from_ascii);
}

std::string tool_to_ascii(std::string_view petscii)
{
    return petscii_convert_string(petscii, petscii_rule::to_ascii);
}
