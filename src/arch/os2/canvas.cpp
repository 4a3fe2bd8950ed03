/*
 * Shows the machine's picture in a window by double buffering. video_canvas_refresh has the
 * renderers draw into one picture, repairs what they left stale and adds the area to the pending
 * change; video_os2_take_picture, on the window thread, then swaps the drawn picture with the
 * shown one. Both sides share the pictures and rectangles of canvas_window under the canvas mutex.
 * video_canvas_create has to come first, since resizing and refreshing go through canvas.window.
 * The stretch and menu settings and a new canvas size lead to update_layout, which passes a
 * changed shape on to the front end.
 */
#include "arch/os2/canvas.h"

#include "arch/os2/frontend.h"
#include "arch/os2/vsync_os2.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "video/color.h"
#include "video/platform.h"

#include <algorithm>
#include <utility>

video_os2_settings video_os2_resources;

namespace
{

// Pixels are words of the form 0xFFRRGGBB, in the host's byte order: the window shows them as they are.
constexpr int image_depth = 32;
constexpr int red_shift = 16;
constexpr int green_shift = 8;
constexpr uint32_t opaque = 0xff000000;

constexpr int largest_stretch = 16;

log_source video_log = log_default;

// The machine has one canvas.
video_canvas_window canvas_window;
std::string window_title;
std::optional<canvas_layout> window_layout; // while there is a window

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
    // The opaque bits go in with blue alone, so joining one entry of each colour has them exactly
    // once: level 0x80 gives 0x00800000, 0x00008000 and 0xff000080.
    for (int level = 0; level < 256; level++)
        video_render_set_raw_rgb(level, level << red_shift, level << green_shift, level | opaque);
    video_color_build_output_tables();
}

canvas_layout wanted_layout()
{
    const video_os2_settings &settings = video_os2_resources;
    // The border can be converted because set_border_type stores nothing but values of
    // window_border.
    return {canvas_window.image.width, canvas_window.image.height, settings.stretch_factor,
            window_border(settings.border_type), settings.menu_bar != 0};
}

// Does nothing while there is no window, so settings may change and the canvas may be resized
// before video_canvas_create has set a layout.
void update_layout()
{
    const canvas_layout now = wanted_layout();
    if (!window_layout || window_layout == now)
        return;
    const canvas_layout old = *std::exchange(window_layout, now);
    frontend.canvas_set_layout(now);
    // A change of the border or the menu bar alone is passed on but not logged.
    if (now.width != old.width || now.height != old.height || now.stretch != old.stretch)
        log_message(video_log, "Canvas resized (%ix%i * %i --> %ix%i * %i)", old.width, old.height, old.stretch,
                    now.width, now.height, now.stretch);
}

// Only the first change since the window last looked is announced. The caller holds the canvas mutex.
void mark_changed(video_canvas_window &window, const canvas_rectangle &area)
{
    // A width of 0 means that no change is pending.
    const bool is_first = window.changed.width == 0;
    const canvas_rectangle &old = is_first ? area : window.changed;
    // The result is one box around both areas, cut to the image, so it can take in unchanged
    // pixels. In an image of 320x200, a pending {0, 0, 100, 50} and a new {80, 40, 300, 20} give
    // {0, 0, 320, 60}.
    const int left = std::max(std::min(old.x, area.x), 0);
    const int top = std::max(std::min(old.y, area.y), 0);
    const int right = std::min(std::max(old.x + old.width, area.x + area.width), window.image.width);
    const int bottom = std::min(std::max(old.y + old.height, area.y + area.height), window.image.height);
    // An area outside the image must not be stored, as its width could pass for a pending change.
    if (right <= left || bottom <= top)
        return;
    window.changed = {left, top, right - left, bottom - top};
    if (is_first && window_layout)
        frontend.canvas_changed();
}

// The image holds a bare pointer into the picture's pixels, so this has to run again whenever
// another picture becomes the drawn one. The pitch is in bytes: 320 pixels make 1280.
void point_image_at(video_canvas_window &window, canvas_picture &picture)
{
    window.image = {reinterpret_cast<uint8_t *>(picture.pixels.data()), picture.width, picture.height,
                    picture.width * image_depth / 8, image_depth};
}

// Brings what the renderers left out of the drawn picture up to the one shown.
void catch_up(video_canvas_window &window, const video_area &rendered)
{
    // Emptying the rectangle makes the repair happen once for each swap.
    const canvas_rectangle behind = std::exchange(window.behind, {});
    const uint32_t *source = window.shown->pixels.data();
    uint32_t *target = window.drawn->pixels.data();
    // One width serves both pictures, because video_canvas_resize replaces them together.
    const int width = window.drawn->width;
    const auto copy = [&](int y, int left, int right) {
        if (left < right)
            std::copy(source + y * width + left, source + y * width + right, target + y * width + left);
    };
    const int right = behind.x + behind.width;
    for (int y = behind.y; y < behind.y + behind.height; y++) {
        if (y < rendered.target_y || y >= rendered.target_y + rendered.height || rendered.width <= 0) {
            copy(y, behind.x, right);
        } else {
            // The rendered middle is newer than the shown picture and must not be overwritten.
            // With columns 0 to 319 behind and 100 to 149 rendered, this copies 0 to 99 and 150 to
            // 319.
            copy(y, behind.x, std::min(right, rendered.target_x));
            copy(y, std::max(behind.x, rendered.target_x + rendered.width), right);
        }
    }
}

// "ORBA: C64 emulator" gives "ORBA/2 2.1 - C64".
std::string title_for(const std::string &viewport_title)
{
    // In "ORBA: C64 emulator" the spaces are at 5 and 9, so three characters from 6 on are taken.
    // Without a space, npos + 1 wraps to 0 and the whole title is the machine's name.
    const size_t start = viewport_title.find(' ') + 1;
    const std::string machine = viewport_title.substr(start, viewport_title.rfind(' ') - start);
    return heap_format_string("ORBA/2 %s - %s", program_version, machine.c_str());
}

int set_stretch_factor(int value)
{
    video_os2_resources.stretch_factor = value;
    update_layout();
    return 0;
}

int set_menu_bar(int value)
{
    video_os2_resources.menu_bar = value;
    update_layout();
    return 0;
}

int set_border_type(int value)
{
    // A number without a border of its own is stored as none, so 7 reads back as 0.
    const bool known = value == int(window_border::thin) || value == int(window_border::dialog);
    video_os2_resources.border_type = known ? value : int(window_border::none);
    return 0;
}

} // namespace

int video_os2_resources_init()
{
    // In melo mode these three are not registered and keep the defaults of video_os2_settings;
    // only the log window can be set.
    if (!melo_mode &&
        resources_register_int_table({
            {"WindowStretchFactor", 1, &video_os2_resources.stretch_factor, resource_range(1, largest_stretch),
             set_stretch_factor},
            {"PMBorderType", int(window_border::dialog), &video_os2_resources.border_type,
             resource_any_number("1 (thin), 2 (dialog) or any other number for no border"), set_border_type},
            {"Menubar", 1, &video_os2_resources.menu_bar, resource_switch(), set_menu_bar},
        }) < 0)
        return -1;
    return resources_register_int_table({{"Logwin", 1, &video_os2_resources.log_window, resource_switch()}});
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

void video_os2_init()
{
    video_log = log_open("Video");
    if (melo_mode)
        return;
    log_message(video_log, "Initializing Fullscreen Capabilities...");
    fullscreen_init();
}

void video_os2_exit()
{
    fullscreen_shutdown();
}

const std::string &video_os2_title()
{
    return window_title;
}

void video_os2_set_titles(int percent, int frames_per_second, bool warp)
{
    if (window_layout)
        frontend.canvas_set_title(heap_format_string("%s - %d%% - %dfps %s", window_title.c_str(), percent,
                                                     frames_per_second, warp ? "(Warp)" : ""));
}

void video_os2_set_paused_title(bool paused)
{
    if (window_layout)
        frontend.canvas_set_title(paused ? heap_format_string("%s - Paused", window_title.c_str()) : window_title);
}

canvas_rectangle video_os2_take_picture(std::shared_ptr<const canvas_picture> &picture)
{
    const std::lock_guard lock{video_canvas_by_number(0)->mutex};
    video_canvas_window &window = canvas_window;
    // With the change emptied, the next refresh counts as the first again and is announced.
    canvas_rectangle area = std::exchange(window.changed, {});
    if (area.width != 0) {
        std::swap(window.drawn, window.shown);
        point_image_at(window, *window.drawn);
        // The picture now to be drawn lacks just this area. The old value can be dropped: a change
        // comes only from video_canvas_refresh, which has caught up before it marks one.
        window.behind = area;
    }
    if (picture != window.shown) {
        picture = window.shown;
        area = picture ? canvas_rectangle{0, 0, picture->width, picture->height} : canvas_rectangle{};
    }
    return area;
}

void video_os2_window_closed()
{
    log_message(video_log, "Window '%s': Quit!", window_title.c_str());
    log_message(video_log, "Triggering Shutdown of Emulation Thread.");
    shutdown_flag = true;
}

int video_canvas_create(video_canvas &canvas, int width, int height)
{
    log_message(video_log, "Creation of '%s' (%ix%i) requested%s.", canvas.viewport.title.c_str(), width, height,
                melo_mode ? " (melo mode)" : "");
    // The steps below use this pointer.
    canvas.window = &canvas_window;
    video_os2_init_color_tables();
    video_canvas_resize(canvas, width, height);
    video_canvas_set_palette(canvas, canvas.palette);

    window_title = title_for(canvas.viewport.title);
    // Set before the window opens, so the resize above has not yet reached the front end, but
    // later changes do.
    window_layout = wanted_layout();
    const unsigned window_id = frontend.canvas_open(window_title, *window_layout);
    log_message(video_log, "'%s' completely initialized.", window_title.c_str());
    log_message(video_log, "Canvas '%s' (%ix%i) created: hwnd=0x%x.", canvas.viewport.title.c_str(), width, height,
                window_id);
    return 0;
}

void video_canvas_destroy(video_canvas &canvas)
{
    log_message(video_log, "Destroying data structure for '%s'.", window_title.c_str());
    // From here on titles, layouts and changes are no longer sent to the front end.
    window_layout.reset();
    const std::lock_guard lock{canvas.mutex};
    *canvas.window = {};
    canvas.window = nullptr;
}

void video_canvas_resize(video_canvas &canvas, int width, int height)
{
    width *= x_scale(canvas);
    height *= y_scale(canvas);

    std::unique_lock lock{canvas.mutex};
    video_canvas_window &window = *canvas.window;
    // An unchanged size keeps the pictures and what they show.
    if (width == window.image.width && height == window.image.height)
        return;
    const canvas_picture black{width, height, std::vector<uint32_t>(width * height, opaque)};
    // Each side gets its own copy. As both are equally black, nothing is pending and nothing is
    // behind.
    window.drawn = std::make_shared<canvas_picture>(black);
    window.shown = std::make_shared<canvas_picture>(black);
    point_image_at(window, *window.drawn);
    window.changed = {};
    window.behind = {};
    // The front end is told without the mutex held, so the window thread can take a picture
    // meanwhile.
    lock.unlock();
    update_layout();
}

void video_canvas_set_palette(video_canvas &canvas, const palette &colors)
{
    const std::lock_guard lock{canvas.mutex};
    // Red 0x12, green 0x34 and blue 0x56 make 0xff123456.
    for (int index = 0; const palette_entry &color : colors.entries)
        video_render_set_physical_color(canvas.render_config, index++,
                                        opaque | color.red << red_shift | color.green << green_shift | color.blue,
                                        image_depth);
}

void video_canvas_refresh(video_canvas &canvas, video_area area)
{
    // The caller counts in unscaled pixels, while the image was scaled by video_canvas_resize:
    // with double width, x 10 and width 20 become 20 and 40.
    area.target_x *= x_scale(canvas);
    area.width *= x_scale(canvas);
    area.target_y *= y_scale(canvas);
    area.height *= y_scale(canvas);

    const std::lock_guard lock{canvas.mutex};
    video_canvas_window &window = *canvas.window;
    const video_area rendered = video_canvas_render(canvas, window.image, area);
    // This comes after rendering, because only then is it known which pixels are already new.
    if (window.behind.width != 0)
        catch_up(window, rendered);
    mark_changed(window, {area.target_x, area.target_y, area.width, area.height});
}
