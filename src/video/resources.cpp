/*
 * Registers the display settings of a video chip and the command line options that set them, and
 * ties each change of a setting to its effect on the picture. Names are built from the chip's
 * name, so several chips can have their own set. The setters write into the chip's raster or the
 * render configuration of its canvas, then refresh the canvas, resize it or rebuild the palette.
 * They keep references to the raster and canvas, which must live as long as the settings do. What
 * a chip's capabilities rule out is skipped and counts as success, while a real failure ends the
 * registration with -1.
 */
#include "video/resources.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "video/color.h"
#include "video/platform.h"
#include "video/raster/raster.h"

namespace
{

// Stored like any other mode. As it isn't 0, set_video_cache turns the cache on for it, just as
// for 1.
constexpr int cache_automatic = 99;

// Kept in the configuration file; this platform offers no scaling by hardware.
int hardware_scaling_possible;

// A negative value leaves the stored mode alone but still applies it to the raster: after 0, a
// value of -1 switches the cache off again.
int set_video_cache(raster &raster, int value)
{
    if (value >= 0)
        raster.cache_setting = value;
    raster_enable_cache(raster, raster.cache_setting != 0);
    return 0;
}

int set_double_size(video_canvas &canvas, int value)
{
    video_render_config &config = canvas.render_config;
    // Has to be worked out before the new value is stored, or the two would always be equal.
    const bool changed = value != config.double_size;
    {
        // The flag, the mode and both factors change under one lock, so a thread that holds the
        // canvas mutex never sees them disagree. The block ends before the resize and the refresh,
        // which run with the lock released.
        const std::lock_guard lock{canvas.mutex};
        config.double_size = value;
        config.render_mode = value ? video_render_mode::double_size : video_render_mode::single_size;
        config.double_size_x = config.double_size_y = value != 0;
    }
    if (changed) {
        video_viewport_resize(canvas);
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

// A setting that isn't offered yields 0, which the callers' test for a negative result takes as
// success.
int register_if(bool offered, const resource_int_declaration &setting)
{
    return offered ? resources_register_int_table({setting}) : 0;
}

// A setting that only chooses among the renderers.
resource_int_declaration render_setting(const std::string &name, int factory_value, video_canvas &canvas, int &variable)
{
    // The setter captures the canvas and the variable themselves by reference, not this function's
    // parameters, so it stays valid after the return.
    return {name, factory_value, &variable, resource_switch(), [&](int value) {
                variable = value;
                video_canvas_refresh_all(canvas);
                return 0;
            }};
}

// Makes a pair of options: for the chip "VICII" and the option "dsize", "-VICIIdsize" sets
// "VICIIDoubleSize" to 1 and "+VICIIdsize" sets it to 0.
int register_switch(bool offered, const std::string &chip, const char *option, const char *setting, const char *feature)
{
    if (!offered)
        return 0;
    return cmdline_register_options({
        option_set("-" + chip + option, chip + setting, 1, std::string{"Enable "} + feature),
        option_set("+" + chip + option, chip + setting, 0, std::string{"Disable "} + feature),
    });
}

// Both options start with a minus, unlike the switches, because each names a source: 0 for the
// internal palette and 1 for the file.
int register_palette_source_options(const std::string &chip)
{
    return cmdline_register_options({
        option_set("-" + chip + "intpal", chip + "ExternalPalette", 0, "Use an internal calculated palette"),
        option_set("-" + chip + "extpal", chip + "ExternalPalette", 1, "Use an external palette (file)"),
    });
}

} // namespace

int video_resources_init()
{
    return video_color_resources_init() < 0 ? -1 : video_os2_resources_init();
}

int video_chip_resources_init(const std::string &chip, raster &raster, const video_chip_capability &capability)
{
    video_canvas &canvas = raster.canvas;
    video_render_config &config = canvas.render_config;
    // A chip that isn't offered double size has no setter that would choose a mode, so it stays
    // with this one.
    config.render_mode = video_render_mode::single_size;

    // The palette is rebuilt from the canvas alone, so the new name has to be in its configuration
    // first. The result of the rebuild becomes the setter's result.
    const auto set_palette_file = [&](const std::string &name) {
        config.palette_file_name = name;
        return video_color_update_palette(canvas);
    };
    const auto set_external_palette = [&](int value) {
        config.external_palette = value;
        return video_color_update_palette(canvas);
    };
    // Admits 0, 1, 99 and all negative numbers; 2, for example, is refused.
    const resource_int_domain cache_modes{
        "0, 1, 99 (automatic) or a negative number, which keeps the mode",
        [](int value) { return value < 0 || value == 0 || value == 1 || value == cache_automatic; }};
    const resource_int_declaration video_cache{chip + "VideoCache", cache_automatic, &raster.cache_setting, cache_modes,
                                               [&](int value) { return set_video_cache(raster, value); }};
    const resource_int_declaration double_scan = render_setting(chip + "DoubleScan", 1, canvas, config.double_scan);
    const resource_int_declaration hardware_scaling{"HwScalePossible", 0, &hardware_scaling_possible,
                                                    resource_switch()};
    const resource_int_declaration scale2x = render_setting(chip + "Scale2x", 0, canvas, config.scale2x);
    const resource_int_declaration double_size{chip + "DoubleSize", capability.double_size_default, &config.double_size,
                                               resource_switch(),
                                               [&](int value) { return set_double_size(canvas, value); }};
    const resource_string_declaration palette_file{chip + "PaletteFile", capability.default_palette_name,
                                                   &config.palette_file_name, resource_file_name(), set_palette_file};
    const resource_int_declaration external_palette{chip + "ExternalPalette", 0, &config.external_palette,
                                                    resource_switch(), set_external_palette};

    // The chain stops at the first failure, and settings registered before it stay registered.
    const bool failed = resources_register_int_table({video_cache}) < 0 ||
                        register_if(capability.double_scan_allowed, double_scan) < 0 ||
                        resources_register_int_table({hardware_scaling}) < 0 ||
                        register_if(capability.scale2x_allowed, scale2x) < 0 ||
                        register_if(capability.double_size_allowed, double_size) < 0 ||
                        resources_register_string_table({palette_file}) < 0 ||
                        register_if(capability.external_palette_allowed, external_palette) < 0;
    return failed ? -1 : 0;
}

int video_chip_cmdline_options_init(const std::string &chip, const video_chip_capability &capability)
{
    // These conditions match those in video_chip_resources_init, so no option names a setting that
    // the chip lacks. A new setting has to be given the same condition in both places.
    if (register_switch(true, chip, "vcache", "VideoCache", "the video cache") < 0 ||
        register_switch(capability.double_size_allowed, chip, "dsize", "DoubleSize", "double size") < 0 ||
        register_switch(capability.double_scan_allowed, chip, "dscan", "DoubleScan", "double scan") < 0 ||
        register_switch(capability.scale2x_allowed, chip, "scale2x", "Scale2x", "Scale2x") < 0 ||
        (capability.external_palette_allowed && register_palette_source_options(chip) < 0))
        return -1;
    return cmdline_register_options({
        option_value("-" + chip + "palette", chip + "PaletteFile", text_id::param_name,
                     "Specify name of file of external palette"),
    });
}
