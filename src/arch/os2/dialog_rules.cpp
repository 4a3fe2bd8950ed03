/*
 * Decides what the dialogs offer and carries out their choices. The enabling functions work from
 * their arguments alone, while the drive functions read and change the resources, the fliplist and
 * the attached images. A unit is either a true drive or served by the file system, and the rest of
 * the drive dialog follows from that.
 */
#include "arch/os2/dialog_rules.h"

#include "core/cmdline.h"
#include "core/control/fliplist.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/zfile.h"
#include "drive/drive.h"
#include "host/filesystem.h"
#include "media/bus/attach.h"

#include <algorithm>

namespace
{

constexpr int first_unit = 8;

constexpr drive_type_choice drive_type_choices[] = {
    {0, "None"},
    {1541, "1541, 5\"1/4, SS"},
    {1542, "1541-II, 5\"1/4 SS"},
    {1551, "1551"},
    {1571, "1571, 5\"1/4, DS"},
    {1581, "1581, 3\"1/2, DS"},
    {2031, "2031, 5\"1/4, SS, IEEE488"},
    {2040, "2040, dual drive, 170k/disk"},
    {3040, "3040, dual drive, 170k/disk"},
    {4040, "4040, dual drive, 170k/disk"},
    {1001, "1001, single drive, 1M/disk"},
    {8050, "8050, dual drive, 0.5M/disk"},
    {8250, "8250, dual drive, 1M/disk"},
};

} // namespace

// Exactly one of drive_options and file_system is set. Unit 10 gets the file system even with true
// emulation on, because it cannot be a true drive.
drive_setup_enabling drive_setup_enabled(int unit, bool true_emulation, bool file_system, bool p00_files)
{
    const bool true_drive = drive_setup_has_drive(unit) && true_emulation;
    return {
        .drive_options = true_drive,
        .file_system = !true_drive,
        .file_system_options = !true_drive && file_system,
        .hide_files = !true_drive && file_system && p00_files,
    };
}

std::vector<drive_type_choice> drive_setup_types(int unit)
{
    std::vector<drive_type_choice> allowed;
    for (const drive_type_choice &choice : drive_type_choices) {
        // The unit is tested first, so units above 9 get an empty list. Drives are numbered from 0
        // here: unit 9 is drive 1.
        if (drive_setup_has_drive(unit) && drive_type_allowed(choice.type, unit - first_unit))
            allowed.push_back(choice);
    }
    return allowed;
}

void drive_setup_add_to_fliplist(int unit)
{
    // The current image has to be set first, as the next call adds whatever is current.
    fliplist_set_current(unit, attach_get_image_name(unit));
    fliplist_add_current_image();
}

void drive_setup_set_folder(int unit, const std::string &folder)
{
    // Entering the folder is the test, so a name that is only half typed leaves the setting as it
    // was.
    if (host_fs_change_dir(folder) == 0)
        resources_set_string_by_format("FSDevice%dDir", unit, folder);
}

void drive_setup_check_folder(int unit, const std::string &folder)
{
    if (const std::optional<std::string> fault = zfile_folder_fault(folder))
        ui_report_failure(
            heap_format_string("Cannot use the folder `%s' for unit %d: %s.", folder.c_str(), unit, fault->c_str()));
}

void drive_setup_settle_p00_options(int unit)
{
    // This works one way: turning P00 files on does not hide the others by itself.
    if (resources_get_int_by_format("FSDevice%dConvertP00", unit) == 0)
        resources_set_int_by_format("FSDevice%dHideCBMFiles", unit, 0);
}

bool datasette_button_enabled(datasette_command button, const ui_status_state &status)
{
    // Commands before reset are modes, and the one already in force is disabled; reset and those
    // after it stay enabled while there is a tape.
    return status.tape_present && (button >= datasette_command::reset || int(button) != status.tape_control);
}

std::vector<std::string> option_list_lines(std::span<const cmdline_option> options)
{
    std::vector<std::string> lines;
    size_t width = 0;
    for (const cmdline_option &option : options) {
        lines.push_back(option.name + ' ' + option.parameter + ' ');
        width = std::max(width, lines.back().size());
    }
    // The width is known only after the first pass. "-a <n> " has 7 characters, so "-b  " is
    // padded to 7 and both descriptions start in the same column.
    for (size_t i = 0; i < lines.size(); i++) {
        lines[i].resize(width, ' ');
        lines[i] += options[i].description;
    }
    return lines;
}
