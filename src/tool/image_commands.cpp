// The commands that attach, show, format and check whole images.
#include "core/petscii.h"
#include "media/vdrive/bam.h"
#include "media/vdrive/command.h"
#include "media/vdrive/dir.h"
#include "media/vdrive/image_contents.h"
#include "tool/commands.h"
#include "tool/terminal.h"

#include <cctype>

namespace
{

constexpr unsigned dump_line_bytes = 16;

// Lowers the first letter only, so `D64` is looked up as `d64`. Text that matches no geometry's
// extension gives no type.
std::optional<disk_image_type> parse_image_type(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    for (const disk_geometry &geometry : disk_geometries()) {
        if (text == geometry.extension)
            return geometry.type;
    }
    return std::nullopt;
}

void print_dump_line(const disk_sector &data, unsigned offset)
{
    std::string characters;
    tool_print("> %02X ", offset);
    for (unsigned i = 0; i < dump_line_bytes; ++i) {
        // The offset wraps at the end of the sector to keep each line full: a line from offset 250
        // shows bytes 250 to 255 and then 0 to 9.
        const uint8_t byte = data[(offset + i) % data.size()];
        tool_print(" %02X", byte);
        // Control codes below the space would disturb the terminal, so a dot stands for them in
        // the text column.
        characters += byte < ' ' ? '.' : petscii_to_ascii(byte);
    }
    tool_print("  ;%s\n", characters.c_str());
}

} // namespace

tool_result cmd_attach(tool_words words)
{
    tool_unit *const unit = tool_unit_argument(words, 2);
    return unit ? tool_attach_image(*unit, words[1]) : tool_result::bad_device;
}

// Serves two forms, told apart by the number of words. `format <diskname,id>` with an optional
// unit formats the attached image, while a type and an image name after the disk name create a new
// image first. The unit then moves from the third word to the fifth.
tool_result cmd_format(tool_words words)
{
    const bool creates = words.size() > 3;
    const auto type = creates ? parse_image_type(words[2]) : std::nullopt;
    tool_unit *const unit =
        creates ? tool_unit_argument(words, 4, *tool_get_unit(tool_first_unit)) : tool_unit_argument(words, 2);
    if (creates && !type)
        return tool_result::bad_value;
    // Without `creates` the unit was read from words[2], so a type found there means that the
    // image's name was left out. This relies on tool_unit_argument giving a unit when that word is
    // missing.
    if (!unit && !creates && parse_image_type(words[2])) {
        tool_print_error("Illegal device number.\n`%s' is a type of image, which needs the image's name after it: "
                         "format <diskname,id> %s <imagename>.\n",
                         words[2].c_str(), words[2].c_str());
        return tool_result::reported;
    }
    if (!unit)
        return tool_result::bad_device;
    if (creates && !tool_unit_takes_image(*unit))
        return tool_result::bad_image;

    // Counts from the first unit, which is shown as 0, while the message in `format` gives the
    // unit's own number.
    tool_print("Unit: %i\n", unit->number - tool_first_unit);
    // Checked before tool_create_image is called, so a name without an ID does not leave a new
    // image behind.
    if (words[1].find(',') == std::string::npos) {
        tool_print_error("There must be ID on the name.\n");
        return tool_result::bad_value;
    }
    // Shared by both forms: tool_create_image receives it as a callback, and the other form calls
    // it directly once the attached image has passed its check.
    const auto format = [&] {
        tool_print("Formatting in unit %d...\n", unit->number);
        return tool_report(*unit, vdrive_command_format(unit->drive, tool_to_petscii(words[1])));
    };
    if (creates)
        return tool_create_image(*unit, words[3], *type, format);
    const tool_result ready = tool_check_changeable(unit);
    return ready == tool_result::ok ? format() : ready;
}

tool_result cmd_dir(tool_words words)
{
    const tool_unit &unit = tool_parse_unit_prefix(words.size() > 1 ? words[1] : "").unit;
    // Only the image is tested, as the unit is a reference and cannot be null.
    if (!unit.image)
        return tool_result::not_ready;
    const auto contents = disk_contents_read_image(unit.drive);
    if (!contents)
        return tool_result::read_failed;
    tool_pager_print(image_contents_to_string(*contents, image_contents_charset::ascii));
    return tool_result::ok;
}

tool_result cmd_info(tool_words words)
{
    const tool_unit *const unit = tool_unit_argument(words, 1);
    // The unit may be null here, so this check has to come before the first use of `unit`.
    if (const tool_result result = tool_check_drive(unit); result != tool_result::ok)
        return result;
    tool_print("Description: %s\n", "None.");
    tool_print("Disk Format: %s.\n", std::to_string(unit->drive.layout->model).c_str());
    tool_print("Tracks\t   : %d.\n", unit->image->tracks);
    tool_print(unit->image->error_info.empty() ? "No Error Block.\n" : "Error Block present.\n");
    tool_print("Write protect: %s.\n", unit->image->read_only ? "On" : "Off");
    return tool_result::ok;
}

tool_result cmd_block(tool_words words)
{
    const auto track = tool_parse_number(words[1]);
    const auto sector = tool_parse_number(words[2]);
    const auto displacement = tool_parse_number(words[3]);
    const tool_unit *const unit = tool_unit_argument(words, 4);
    if (!track || !sector)
        return tool_result::bad_block;
    // The cast turns a negative displacement into a huge number, so one comparison rejects both
    // ends: -1 becomes 4294967295.
    if (!displacement || static_cast<unsigned>(*displacement) >= disk_sector_size)
        return tool_result::bad_value;
    // Must precede the sector check, which dereferences both the unit and its image.
    if (const tool_result result = tool_check_drive(unit); result != tool_result::ok)
        return result;
    if (disk_image_check_sector(*unit->image, *track, *sector) < 0)
        return tool_result::bad_block;

    disk_sector data;
    if (disk_image_read_sector(*unit->image, data, *track, *sector) != dos_ok) {
        tool_print_error("Cannot read track %i sector %i.\n", *track, *sector);
        return tool_result::read_failed;
    }
    tool_print("<%2d: %2d %2d>\n", unit->number - tool_first_unit, *track, *sector);
    // Steps by whole lines from the displacement, not from a multiple of 16. From 0 this prints
    // sixteen lines, from 250 just one, which print_dump_line fills from the start of the sector.
    for (unsigned offset = *displacement; offset < data.size(); offset += dump_line_bytes)
        print_dump_line(data, offset);
    return tool_result::ok;
}

tool_result cmd_name(tool_words words)
{
    tool_unit *const unit = tool_unit_argument(words, 2);
    if (const tool_result result = tool_check_changeable(unit); result != tool_result::ok)
        return result;
    vdrive &drive = unit->drive;
    // The name is changed in the drive's copy of the block map and written back with it, so the
    // map has to be read first.
    if (const int error = vdrive_bam_read(drive))
        return tool_report(*unit, error);
    if (const int error = vdrive_check_writable(drive))
        return tool_report(*unit, error);
    // As every other change, the name waits until the directory is whole again.
    if (const int error = vdrive_dir_read(drive).chain.error)
        return tool_report(*unit, error);

    const std::string label = tool_to_petscii(words[1]);
    // The last comma separates the ID, so the name may contain commas itself: `A,B,01` gives the
    // name `A,B` and the ID `01`. Unlike cmd_format, this accepts a label without a comma and then
    // passes an empty ID.
    const std::size_t comma = label.rfind(',');
    vdrive_bam_set_disk_name(drive, label.substr(0, comma), comma == std::string::npos ? "" : label.substr(comma + 1));
    return tool_report(*unit, vdrive_bam_write(drive));
}

tool_result cmd_unit(tool_words words)
{
    tool_unit *const unit = tool_unit_argument(words, 1);
    if (!unit)
        return tool_result::bad_device;
    tool_set_current_unit(*unit);
    return tool_result::ok;
}

tool_result cmd_validate(tool_words words)
{
    tool_unit *const unit = tool_unit_argument(words, 1);
    if (const tool_result result = tool_check_changeable(unit); result != tool_result::ok)
        return result;
    tool_print("Validating in unit %d...\n", unit->number);
    // Validation goes through the drive's own command interpreter, as if the command had been sent
    // to it.
    return tool_report(*unit, tool_run_dos_command(*unit, "v"));
}

tool_result cmd_dos_command(tool_words words)
{
    tool_unit &unit = tool_current_unit();
    if (!unit.image)
        return tool_result::not_ready;
    // The command's result is not used, since the status message printed below tells how it went.
    // Without an argument the command only shows the present status.
    if (words.size() > 1)
        tool_run_dos_command(unit, words[1]);
    const std::string &message = unit.drive.status.message;
    // The comparison with the closing carriage return counts as 1 or 0, so just that one character
    // is cut off, and an empty message stays empty.
    tool_print("%s\n", message.substr(0, message.size() - message.ends_with('\r')).c_str());
    return tool_result::ok;
}
