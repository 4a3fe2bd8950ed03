// The tool's drives, the results of its commands, and the arguments that name a unit or a file in one.
#pragma once

#include "core/cbm_dos.h"
#include "media/vdrive/vdrive.h"

#include <functional>
#include <optional>

// A command that has explained its failure itself gives `reported`.
enum class [[nodiscard]] tool_result{
    ok = 0,
    reported = 1,
    not_ready = -2,
    image_changed = -3,
    cannot_read_file = -4,
    cannot_write_file = -5,
    write_failed = -6,
    read_failed = -7,
    wrong_dos_version = -8,
    bad_image = -9,
    bad_name = -10,
    bad_value = -11,
    bad_device = -12,
    bad_block = -13,
};

// The command word, and then the arguments.
using tool_words = std::span<const std::string>;

constexpr unsigned tool_first_unit = 8;
constexpr unsigned tool_unit_count = 4;

// Units 10 and 11 can be named but take no image.
constexpr unsigned tool_drive_count = 2;

struct tool_unit {
    unsigned number = 0;
    vdrive drive{};
    std::unique_ptr<disk_image> image{};
    bool saves_p00 = false;
};

void tool_units_init();

// Null for a number other than 8 to 11.
tool_unit *tool_get_unit(int number);
tool_unit &tool_current_unit();
void tool_set_current_unit(tool_unit &unit);

bool tool_unit_takes_image(const tool_unit &unit);

// `bad_device` for no unit, `not_ready` for one without an image.
tool_result tool_check_drive(const tool_unit *unit);

tool_result tool_attach_image(tool_unit &unit, const std::string &file_name);

// Makes a blank image, has the function fill it while it is attached to the unit, and then puts it in place of any file
// of that name and attaches it there. A file of that name stays as it was unless all of this worked.
tool_result tool_create_image(tool_unit &unit, const std::string &file_name, disk_image_type type,
                              const std::function<tool_result()> &fill);

// For a command that changes the disk in the unit: `bad_device` and `not_ready` as above, and a message if another
// program holds the image, which can only be read then.
tool_result tool_check_changeable(const tool_unit *unit);

// Each command's changes take the place of the image files once it has ended, so that each file holds what it held
// before a command or after it. Fails, with a message, if one could not be written.
tool_result tool_commit_images();

// Fails if an image could not be written or packed back.
tool_result tool_detach_all_images();

bool tool_is_attached_image(const std::string &file_name);

// Leaves a DOS code on the drive's error channel, whatever was there, and gives the result that fits it.
tool_result tool_report(tool_unit &unit, int dos_code);

// Runs a DOS command, given in ASCII, and gives its DOS code.
int tool_run_dos_command(tool_unit &unit, const std::string &command);

std::optional<int> tool_parse_number(const std::string &text);

// The unit that the word at `index` names, null if it names none, or `absent` if there are not so many words.
tool_unit *tool_unit_argument(tool_words words, std::size_t index, tool_unit &absent = tool_current_unit());

struct tool_file_argument {
    tool_unit &unit;
    std::string name; // ASCII
};

// Takes "@8:" or "@9:" off the front. Without it the file is in the current unit.
tool_file_argument tool_parse_unit_prefix(const std::string &text);

// False, with a message that ends in `ending`, if the name cannot be one on a disk.
bool tool_check_file_name(const tool_file_argument &file, const char *ending = ".");

std::string tool_to_petscii(std::string_view ascii);
std::string tool_to_ascii(std::string_view petscii);
