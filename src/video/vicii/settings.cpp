// The VIC-II's variants and what the user chooses among them: frame sizes, border widths and colours.
#include "video/vicii/chip.h"

#include "c64/timing.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "video/color.h"
#include "video/resources.h"

// Keeps the user's choices and turns them, with the machine's video standard, into the chip's
// geometry and colours. A new border mode is stored and handed to machine_change_timing, while
// vicii_timing_set picks the frame for the current standard and fills the timing part of vicii
// from it. A new choice of luminances is stored and then takes effect through
// vicii_color_update_palette, which points the canvas at one of two constant colour tables. The
// resources and options registered at the end lead into these paths.
vicii_settings vicii_resources;

namespace
{

constexpr const char *chip_name = "VICII";

// Both init functions pass this same object, so the options offered agree with the resources that
// exist.
constexpr video_chip_capability capability{
    .double_size_allowed = true,
    .double_size_default = false,
    .double_scan_allowed = true,
    .scale2x_allowed = true,
    .external_palette_allowed = true,
    .default_palette_name = "default",
};

// The widths are in pixels. Both lines belong to the picture: PAL's last entry runs from 0 to 311,
// which is the whole frame of 312 lines.
struct border_size {
    int left;
    int right;
    int first_line;
    int last_line;
};

struct frame_format {
    int lines;
    int cycles_per_line;
    // vicii_timing_set uses the mode itself as the index, so the entries must stay in the order of
    // the modes' values.
    std::array<border_size, 3> borders; // by border mode
};

// An NTSC picture runs on into the first lines of the next frame.
constexpr frame_format pal_frame{312, pal_cycles_per_line, {{{32, 32, 16, 287}, {48, 36, 8, 300}, {136, 48, 0, 311}}}};
constexpr frame_format ntsc_frame{263, 65, {{{32, 32, 28, 274}, {56, 44, 30, 271}, {136, 64, 20, 282}}}};
constexpr frame_format old_ntsc_frame{262, 64, {{{32, 32, 28, 274}, {56, 44, 30, 271}, {136, 56, 20, 281}}}};

// The NTSC chips have their extra cycles before the fetch of sprite 0, so the sprites keep their places before the
// end of the line.
constexpr int pal_sprite_fetch_cycle = 54;

// An entry's place is its colour code, 0 to 15, so the order is fixed. old_colors goes by the same
// order.
constexpr std::array<chip_color, 16> new_colors{{
    {"Black", 0, -45.0, 0},
    {"White", 256, 157.5, 0},
    {"Red", 74, 112.5, 1},
    {"Cyan", 163, 112.5, -1},
    {"Purple", 92, -135.0, -1},
    {"Green", 128, -135.0, 1},
    {"Blue", 56, 0.0, 1},
    {"Yellow", 199, 0.0, -1},
    {"Orange", 92, -45.0, -1},
    {"Brown", 56, 157.5, 1},
    {"Light Red", 128, 112.5, 1},
    {"Dark Grey", 74, 112.5, 0},
    {"Medium Grey", 117, -135.0, 0},
    {"Light Green", 199, -135.0, 1},
    {"Light Blue", 117, 0.0, 1},
    {"Light Grey", 163, 0.0, 0},
}};

// The first chips had the same hues, but only five levels of luminance.
constexpr auto old_colors = [] {
    // The array takes its size from the list, and the loop below needs a value for each of the 16
    // colours; with one too few, the constant evaluation would not compile. Red and Blue, 74 and
    // 56 in new_colors, both become 56 here.
    constexpr std::array luminances{0, 256, 56, 191, 128, 128, 56, 191, 128, 56, 128, 56, 128, 191, 128, 191};
    auto colors = new_colors;
    for (size_t i = 0; i < colors.size(); i++)
        colors[i].luminance = float(luminances[i]);
    return colors;
}();

// The canvas is given the address of one of these tables, so they must live as long as the
// program.
constexpr chip_color_table vicii_colors_new{.entries = new_colors, .saturation = 48.0, .phase = -4.5};
constexpr chip_color_table vicii_colors_old{.entries = old_colors, .saturation = 48.0, .phase = -4.5};

// A standard that has no case here gets the PAL frame without any notice, so a new one needs its
// own case.
const frame_format &current_frame_format()
{
    switch (machine_get_timing().video_standard) {
    case video_standard_ntsc: return ntsc_frame;
    case video_standard_ntsc_old: return old_ntsc_frame;
    default: return pal_frame;
    }
}

// Does not compare the mode with the old one. The setter of the resource does that itself, while
// the option relies on coming through here even when nothing changes.
int apply_border_mode(int mode)
{
    vicii_resources.border_mode = mode;
    machine_change_timing(machine_get_timing().video_standard, mode);
    return 0;
}

// The timing knows no other mode: it would keep the old one and call the new one unknown.
int vicii_set_border_mode(int mode)
{
    return mode == vicii_resources.border_mode ? 0 : apply_border_mode(mode);
}

// The option also takes the modes by name, and gives the timing a new start even for the mode it has. Any other word
// gives the normal borders.
int vicii_option_set_borders(const std::string &mode)
{
    if (mode == "1" || mode == "full")
        return apply_border_mode(vicii_full_borders);
    if (mode == "2" || mode == "debug")
        return apply_border_mode(vicii_debug_borders);
    // An unknown word is no failure: "3" is logged and then handled like "0", with the result 0.
    if (mode != "0" && mode != "normal")
        log_warning(log_default, "`-VICIIborders' takes 0 or normal, 1 or full, 2 or debug; \"%s\" is taken as normal.",
                    mode.c_str());
    return apply_border_mode(vicii_normal_borders);
}

int vicii_set_new_luminances(int value)
{
    // Must be stored before the call, which chooses the table by this field.
    vicii_resources.new_luminances = value;
    return vicii_color_update_palette();
}

} // namespace

// Expects the machine's timing to name the new video standard already, since the frame is chosen
// by it.
void vicii_timing_set(int border_mode)
{
    const frame_format &frame = current_frame_format();
    const bool known = vicii_border_mode_is_known(border_mode);
    const border_size &border = frame.borders[known ? border_mode : vicii_normal_borders];
    // Replaces just the vicii_timing part of vicii; registers and counters outside it stay. With
    // the 65 cycles of NTSC, two more than PAL has, sprite 0 is fetched from cycle 54 + 2 = 56 on
    // and X positions wrap at 8 * 65 = 520.
    static_cast<vicii_timing &>(vicii) = {
        .screen_height = frame.lines,
        .cycles_per_line = frame.cycles_per_line,
        .sprite_fetch_cycle = pal_sprite_fetch_cycle + frame.cycles_per_line - pal_cycles_per_line,
        .sprite_wrap_x = 8 * frame.cycles_per_line,
        .left_border_width = border.left,
        .right_border_width = border.right,
        .first_displayed_line = border.first_line,
        .last_displayed_line = border.last_line,
    };
}

int vicii_color_update_palette()
{
    video_canvas &canvas = vicii.raster.canvas;
    // The canvas keeps a pointer and no copy, and it has to be set before the palette is worked
    // out from it.
    canvas.render_config.chip_colors = vicii_resources.new_luminances ? &vicii_colors_new : &vicii_colors_old;
    return video_color_update_palette(canvas);
}

int vicii_resources_init()
{
    if (video_chip_resources_init(chip_name, vicii.raster, capability) < 0)
        return -1;
    // The border mode and the luminances name a setter because timing and palette depend on them;
    // the collision switches name none.
    return resources_register_int_table({
        {"VICIIBorderMode", vicii_normal_borders, &vicii_resources.border_mode,
         resource_range(vicii_normal_borders, vicii_debug_borders), vicii_set_border_mode},
        {"VICIICheckSsColl", 1, &vicii_resources.sprite_sprite_collisions_enabled, resource_switch()},
        {"VICIICheckSbColl", 1, &vicii_resources.sprite_background_collisions_enabled, resource_switch()},
        {"VICIINewLuminances", 1, &vicii_resources.new_luminances, resource_switch(), vicii_set_new_luminances},
    });
}

int vicii_cmdline_options_init()
{
    if (video_chip_cmdline_options_init(chip_name, capability) < 0)
        return -1;
    constexpr const char *range = "<0-2000>";
    // The borders go through a function, because VICIIBorderMode takes numbers alone and its
    // setter ignores a mode that is already set.
    return cmdline_register_options({
        option_call("-VICIIborders", vicii_option_set_borders, text_id::param_mode, text_id::help_vicii_borders),
        option_set("-VICIIchecksb", "VICIICheckSbColl", 1, text_id::help_background_collisions_on),
        option_set("+VICIIchecksb", "VICIICheckSbColl", 0, text_id::help_background_collisions_off),
        option_set("-VICIIcheckss", "VICIICheckSsColl", 1, text_id::help_sprite_collisions_on),
        option_set("+VICIIcheckss", "VICIICheckSsColl", 0, text_id::help_sprite_collisions_off),
        option_set("-newluminance", "VICIINewLuminances", 1, text_id::help_new_luminances),
        option_set("+newluminance", "VICIINewLuminances", 0, text_id::help_old_luminances),
        option_value("-saturation", "ColorSaturation", range, text_id::help_saturation),
        option_value("-contrast", "ColorContrast", range, text_id::help_contrast),
        option_value("-brightness", "ColorBrightness", range, text_id::help_brightness),
        option_value("-gamma", "ColorGamma", range, text_id::help_gamma),
        option_value("-tint", "ColorTint", range, text_id::help_tint),
        option_value("-oddlinesphase", "PALOddLinePhase", range, text_id::help_odd_lines_phase),
        option_value("-oddlinesoffset", "PALOddLineOffset", range, text_id::help_odd_lines_offset),
    });
}
