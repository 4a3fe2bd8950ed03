#include "arch/os2/canvas.h"

#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "video/color.h"
#include "video/platform.h"

video_os2_settings video_os2_resources;

namespace
{

// Pixels are words of the form 0x00RRGGBB.
constexpr int image_depth = 32;
constexpr int red_shift = 16;
constexpr int green_shift = 8;

log_source video_log = log_default;

// The machine has one canvas.
video_canvas_window canvas_window;

int x_scale(const video_canvas &canvas)
{
    return canvas.render_config.double_size_x ? 2 : 1;
}

int y_scale(const video_canvas &canvas)
{
    return canvas.render_config.double_size_y ? 2 : 1;
}

void video_os2_init_color_tables()
{
    for (int level = 0; level < 256; level++)
        video_render_set_raw_rgb(level, level << red_shift, level << green_shift, level);
    video_color_build_output_tables();
}

int set_border_type(int value)
{
    const bool known = value == int(window_border::thin) || value == int(window_border::dialog);
    video_os2_resources.border_type = known ? value : int(window_border::none);
    return 0;
}

} // namespace

int video_os2_resources_init()
{
    if (!melo_mode &&
        resources_register_int_table({
            {"WindowStretchFactor", 1, &video_os2_resources.stretch_factor},
            {"PMBorderType", int(window_border::dialog), &video_os2_resources.border_type, set_border_type},
            {"Menubar", 1, &video_os2_resources.menu_bar},
        }) < 0)
        return -1;
    return resources_register_int_table({{"Logwin", 1, &video_os2_resources.log_window}});
}

int video_os2_cmdline_options_init()
{
    return cmdline_register_options({
        option_value("-stretch", "WindowStretchFactor", "<number>",
                     "Specify stretch factor for PM Windows (1,2,3,...)"),
        option_value("-border", "PMBorderType", "<number>",
                     "Specify window border type (1=small, 2=dialog, else=no border)"),
        option_set("-menu", "Menubar", 1, "Enable Main Menu Bar"),
        option_set("+menu", "Menubar", 0, "Disable Main Menu Bar"),
        option_set("-logwin", "Logwin", 1, "Enable Logging Window"),
        option_set("+logwin", "Logwin", 0, "Disable Logging Window"),
    });
}

int video_os2_init()
{
    video_log = log_open("Video");
    return 0;
}

int video_canvas_create(video_canvas &canvas, int width, int height)
{
    log_message(video_log, "Creation of '%s' (%ix%i) requested%s.", canvas.viewport.title.c_str(), width, height,
                melo_mode ? " (melo mode)" : "");
    canvas.window = &canvas_window;
    video_os2_init_color_tables();
    video_canvas_resize(canvas, width, height);
    video_canvas_set_palette(canvas, canvas.palette);
    return 0;
}

void video_canvas_destroy(video_canvas &canvas)
{
    const std::lock_guard lock{canvas.mutex};
    *canvas.window = {};
    canvas.window = nullptr;
}

void video_canvas_resize(video_canvas &canvas, int width, int height)
{
    width *= x_scale(canvas);
    height *= y_scale(canvas);

    const std::lock_guard lock{canvas.mutex};
    video_canvas_window &window = *canvas.window;
    if (width == window.image.width && height == window.image.height)
        return;
    const int pitch = width * image_depth / 8;
    window.image_memory.assign(pitch * height, 0);
    window.image = {window.image_memory.data(), width, height, pitch, image_depth};
}

void video_canvas_set_palette(video_canvas &canvas, const palette &colors)
{
    const std::lock_guard lock{canvas.mutex};
    for (int index = 0; const palette_entry &color : colors.entries)
        video_render_set_physical_color(canvas.render_config, index++,
                                        color.red << red_shift | color.green << green_shift | color.blue, image_depth);
}

void video_canvas_refresh(video_canvas &canvas, video_area area)
{
    area.target_x *= x_scale(canvas);
    area.width *= x_scale(canvas);
    area.target_y *= y_scale(canvas);
    area.height *= y_scale(canvas);

    const std::lock_guard lock{canvas.mutex};
    video_canvas_render(canvas, canvas.window->image, area);
}
