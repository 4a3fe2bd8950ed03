/*
 * Prepares a raster for drawing, sizes its buffers and passes finished pictures on to the window.
 * The geometry has to be set before the raster is realized, because the window takes its size from
 * the canvas dimensions stored there. After that, raster_line_emulate collects the changed pixels
 * in update_area and calls the flush when a picture is complete. The created flag gates the flush
 * and the destruction of the window, while redraw_all makes the flush show the whole canvas.
 */
#include "video/raster/raster.h"

#include "core/machine_state.h"
#include "video/color.h"
#include "video/platform.h"
#include "video/screenshot.h"

#include <algorithm>

namespace
{

constexpr int screenshot_dpi = 100;

// How far the PAL filter carries a pixel's colour.
constexpr int pal_reach_x = 4;
constexpr int pal_reach_y = 1;

} // namespace

// The mode table is copied, but its by_video_mode is a span, so the array of modes behind it must
// outlive the raster.
void raster_init(raster &raster, const raster_mode_table &modes, const raster_sprite_hooks &sprite_hooks)
{
    raster.modes = modes;
    raster.sprite_hooks = sprite_hooks;
    raster.canvas.initialized = true;
}

// Queued changes are applied first, so that none can later overwrite a value reset here. Colours,
// scroll values and the line cache stay as they are.
void raster_reset(raster &raster)
{
    // The registers that survive a reset already hold the queued values.
    raster.changes.apply_all();

    raster.current_line = 0;
    raster.skip_frame = false;
    raster.scroll_shift_left = 0;
    raster.scroll_shift_right = 0;
    raster.sprites_ignore_foreground = false;
    raster.blank = false;
    raster.blank_this_line = false;
    raster.open_left_border = false;
    raster.open_right_border = false;
    raster.display_enable_latched = false;
    raster.draw_idle_state = false;
    raster.row_counter = 0;
    raster.previous_video_mode = -1;
}

void raster_set_geometry(raster &raster, int canvas_width, int canvas_height, const video_geometry &geometry)
{
    video_canvas &canvas = raster.canvas;
    const int width = geometry.extra_offscreen_left + geometry.screen_width + geometry.extra_offscreen_right;
    // Lines before the first displayed one can be stored below the frame, so the buffer may need
    // more rows than the screen has: with 312 lines and a last displayed line of 320, it gets 321.
    const int height = std::max(geometry.screen_height, geometry.last_displayed_line + 1);

    if (width != canvas.draw_buffer.width || height != canvas.draw_buffer.height) {
        video_canvas_allocate_draw_buffer(canvas, width, height);
        raster.fake_draw_buffer_line.assign(width, 0);
    }
    // This compares with the old geometry, so it must come before the new one is stored. The
    // modulo keeps current_line a valid index into the resized cache.
    if (geometry.screen_height != canvas.geometry.screen_height) {
        raster.cache.assign(geometry.screen_height, {});
        raster.current_line %= geometry.screen_height;
    }
    raster.update_area.reset();

    raster_changes &changes = raster.changes;
    changes.background.end = geometry.screen_width;
    changes.border.end = geometry.screen_width;
    changes.foreground.end = geometry.text_columns;
    // Sprite changes left of the screen are queued too, so the range starts below zero. The other
    // lists keep their start of 1, where a change at 0 takes effect at once.
    changes.sprites.first = -geometry.extra_offscreen_left;
    changes.sprites.end = geometry.screen_width + geometry.extra_offscreen_right;
    changes.sprites.sorted = true;

    const std::lock_guard lock{canvas.mutex};
    canvas.geometry = geometry;
    canvas.draw_buffer.canvas_width = canvas_width;
    canvas.draw_buffer.canvas_height = canvas_height;
}

void raster_set_title(raster &raster, const std::string &name)
{
    raster.canvas.viewport.title = "ORBA: " + name + " emulator";
}

int raster_realize(raster &raster)
{
    video_canvas &canvas = raster.canvas;
    if (!melo_mode) {
        if (video_canvas_create(canvas, canvas.draw_buffer.canvas_width, canvas.draw_buffer.canvas_height) < 0)
            return -1;
        // Set only once the window exists, so after a failure, or in melo_mode, shutdown has
        // nothing to destroy.
        canvas.created = true;
    }
    video_viewport_resize(canvas);
    video_canvas_refresh_all(canvas);
    return 0;
}

void raster_shutdown(raster &raster)
{
    if (raster.canvas.created)
        video_canvas_destroy(raster.canvas);
    raster.canvas.created = false;
}

void raster_force_repaint(raster &raster)
{
    raster.redraw_all = true;
    // Counting restarts, so a request in mid-frame still lasts for a full frame's worth of
    // displayed lines.
    raster.redrawn_lines = 0;
}

void raster_enable_cache(raster &raster, bool enabled)
{
    raster.cache_enabled = enabled;
    // A reset can restart the frame, so counting redrawn lines does not guarantee that every entry is refilled.
    for (raster_cache_entry &entry : raster.cache)
        entry.is_dirty = true;
    raster_force_repaint(raster);
}

void raster_update_canvas(raster &raster)
{
    if (raster.canvas.created)
        video_canvas_set_palette(raster.canvas, raster.canvas.palette);
    // Passing the current setting changes nothing but marks every cache entry dirty and forces a
    // repaint.
    raster_enable_cache(raster, raster.cache_enabled);
    video_viewport_resize(raster.canvas);
}

void raster_flush_update_area(raster &raster)
{
    video_canvas &canvas = raster.canvas;
    // A skipped frame keeps its rectangle, which the next flush then includes.
    if (!canvas.created || raster.skip_frame)
        return;
    if (raster.redraw_all) {
        video_canvas_refresh_all(canvas);
        return;
    }
    if (!raster.update_area)
        return;

    const video_viewport &viewport = canvas.viewport;
    const bool pal = video_color_resources.pal_emulation;
    const int reach_x = pal ? pal_reach_x : 0;
    const int reach_y = pal ? pal_reach_y : 0;
    const raster_update_area changed = *raster.update_area;
    const int x = std::max(changed.first_x - reach_x, viewport.first_x);
    const int y = std::max(changed.first_y - reach_y, viewport.first_line);
    raster.update_area.reset();

    video_area area;
    area.source_x = x + canvas.geometry.extra_offscreen_left;
    area.source_y = y;
    area.target_x = x - viewport.first_x + viewport.x_offset;
    area.target_y = y - viewport.first_line + viewport.y_offset;
    // Both ends are inclusive, hence the 1: with PAL emulation and a viewport starting at 0,
    // pixels 100 to 107 give x = 96 and a width of 16. A change wholly outside the viewport gives
    // a size of zero or less and is not shown.
    area.width = std::min(changed.last_x + reach_x + 1 - x, canvas.draw_buffer.canvas_width - area.target_x);
    area.height = std::min(changed.last_y + reach_y + 1 - y, canvas.draw_buffer.canvas_height - area.target_y);
    if (area.width > 0 && area.height > 0)
        video_canvas_refresh(canvas, area);
}

// The palette and pixels are lent, not copied, so the info must not be used after the draw buffer
// is reallocated.
void raster_get_screenshot_info(const raster &raster, screenshot_info &info)
{
    const video_canvas &canvas = raster.canvas;
    info.palette = &canvas.palette;
    info.draw_buffer = canvas.draw_buffer.buffer;
    info.line_pitch = canvas.draw_buffer.width;
    info.screen_width = canvas.geometry.screen_width;
    info.first_displayed_line = canvas.geometry.first_displayed_line;
    info.last_displayed_line = canvas.geometry.last_displayed_line;
    info.x_offset = canvas.geometry.extra_offscreen_left;
    info.dpi_x = screenshot_dpi;
    info.dpi_y = screenshot_dpi;
}
