// What the drive, datasette, colour, joystick and image-creation dialogs offer, and when.
#pragma once

#include "arch/os2/ui.h"
#include "media/datasette/datasette.h"
#include "media/disk/geometry.h"

// Only the units 8 and 9 can be true drives.
constexpr bool drive_setup_has_drive(int unit)
{
    return unit <= 9;
}

struct drive_setup_enabling {
    bool drive_options;
    bool file_system;
    bool file_system_options;
    bool hide_files;

    bool operator==(const drive_setup_enabling &) const = default;
};
drive_setup_enabling drive_setup_enabled(int unit, bool true_emulation, bool file_system, bool p00_files);

struct drive_type_choice {
    int type;
    const char *text;
};

// These four are for the emulation thread.
std::vector<drive_type_choice> drive_setup_types(int unit);
void drive_setup_add_to_fliplist(int unit);
void drive_setup_set_folder(int unit, const std::string &folder); // does nothing unless it can be entered
// Once the folder has been typed in full, one that cannot be used is reported with the reason.
void drive_setup_check_folder(int unit, const std::string &folder);
void drive_setup_settle_p00_options(int unit); // other files are only hidden while P00 files are used

bool datasette_button_enabled(datasette_command button, const ui_status_state &status);

struct color_slider {
    static constexpr int last_position = 200;

    const char *label;
    const char *setting;
    int step;
    int default_value;
};

inline constexpr color_slider color_sliders[] = {
    {"Saturation", "ColorSaturation", 10, 1000},
    {"Contrast", "ColorContrast", 10, 1000},
    {"Brightness", "ColorBrightness", 10, 1000},
    {"Gamma", "ColorGamma", 10, 880},
    {"PAL-ScanLine", "PALScanLineShade", 5, 667},
    {"PAL-Blur", "PALBlur", 5, 500},
    {"Tint", "ColorTint", 10, 1000},
    {"Oddline Phase", "PALOddLinePhase", 10, 1250},
    {"Oddline Offset", "PALOddLineOffset", 10, 750},
};

// Which of two joysticks, or of two key sets, a dialog shows: the only one in use, or else the one it showed.
constexpr int joystick_dialog_selection(int shown, bool first_used, bool second_used)
{
    return first_used == second_used ? shown : second_used;
}

struct new_image_type {
    const char *text;
    const char *extension;
    disk_image_type type;
};

inline constexpr new_image_type new_image_types[] = {
    {"<1541> *.d64", "d64", disk_image_type::d64}, {"<1541> *.g64", "g64", disk_image_type::g64},
    {"<1541> *.zyn", "zyn", disk_image_type::zyn}, {"<1571> *.d71", "d71", disk_image_type::d71},
    {"<1581> *.d81", "d81", disk_image_type::d81}, {"<8050> *.d80", "d80", disk_image_type::d80},
    {"<8250> *.d82", "d82", disk_image_type::d82},
};

// The lines of the option list, with the descriptions in one column.
std::vector<std::string> option_list_lines(std::span<const cmdline_option> options);
