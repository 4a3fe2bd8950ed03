/*
 * Keeps a canvas's draw buffer, viewport and palette in step with its window. The canvas size and
 * the geometry go into video_viewport_resize, which works out the viewport;
 * video_canvas_refresh_all turns that into an area to repaint, and video_canvas_render cuts an
 * area to what both images hold before its pixels are converted. Buffer and viewport change under
 * the canvas mutex. Without a window nothing is repainted, but the palette is still stored for
 * later.
 */
#include "video/canvas.h"

#include "video/platform.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr int spare_lines = 2;

void center_horizontally(video_viewport &viewport, const video_geometry &geometry, int width)
{
    viewport.x_offset = std::max(width - geometry.screen_width, 0) / 2;
    viewport.first_x = 0;
    // A canvas narrower than the screen shares the room beside the graphics evenly: width 384,
    // graphics_width 320 and graphics_x 136 give first_x 136 - 64 / 2 = 104.
    if (width < geometry.screen_width)
        viewport.first_x = std::max(geometry.graphics_x - std::max(width - geometry.graphics_width, 0) / 2, 0);
}

void center_vertically(video_viewport &viewport, const video_geometry &geometry, int height)
{
    const int lines = std::min(height, geometry.screen_height);
    const int border_lines = std::max(height - geometry.graphics_height, 0);
    viewport.y_offset = (height - lines) / 2;
    const bool from_top = height >= geometry.screen_height || geometry.graphics_y < border_lines;
    viewport.first_line = from_top ? 0 : geometry.graphics_y - border_lines / 2;
    viewport.last_line = viewport.first_line + lines - 1;

    // No displayed line may be given up for one that is never drawn.
    const int top = viewport.first_line - geometry.first_displayed_line;
    const int bottom = viewport.last_line - geometry.last_displayed_line;
    if ((top < 0 && bottom < 0) || (top > 0 && bottom > 0)) {
        viewport.first_line = geometry.first_displayed_line;
        viewport.last_line = geometry.first_displayed_line + height - 1;
    }
}

} // namespace

void video_canvas_allocate_draw_buffer(video_canvas &canvas, int width, int height)
{
    const std::lock_guard lock{canvas.mutex};
    video_draw_buffer &buffer = canvas.draw_buffer;
    buffer.storage.assign(width * (height + 2 * spare_lines), 0);
    // Taken afresh after each assign, which may move the storage. At width 520 it points 1040
    // bytes in, past the upper spare lines.
    buffer.buffer = &buffer.storage[width * spare_lines];
    buffer.width = width;
    buffer.height = height;
}

void video_canvas_install_palette(video_canvas &canvas, palette colors)
{
    // The window gets the colours before the move below takes them away.
    if (canvas.created)
        video_canvas_set_palette(canvas, colors);
    canvas.palette = std::move(colors);
    video_canvas_refresh_all(canvas);
}

void video_canvas_refresh_all(video_canvas &canvas)
{
    if (!canvas.created)
        return;
    const video_viewport &viewport = canvas.viewport;
    const video_area area{
        .source_x = canvas.geometry.extra_offscreen_left + viewport.first_x,
        .source_y = viewport.first_line,
        .target_x = viewport.x_offset,
        .target_y = viewport.y_offset,
        .width = std::min(canvas.draw_buffer.canvas_width, canvas.geometry.screen_width - viewport.first_x),
        .height = std::min(canvas.draw_buffer.canvas_height, viewport.last_line - viewport.first_line + 1),
    };
    video_canvas_refresh(canvas, area);
}

video_area video_canvas_render(video_canvas &canvas, const video_image &target, video_area area)
{
    // A window may repaint between a change of size and its own resizing.
    const video_draw_buffer &source = canvas.draw_buffer;
    const int scale = canvas.render_config.render_mode == video_render_mode::double_size ? 2 : 1;
    // Sizes count target pixels. When doubling, an odd target_x starts on the second half of a
    // source pixel, so one pixel fewer is left: 20 source columns from target_x 33 give 2 * 20 - 1
    // = 39.
    area.width = std::min(
        {area.width, target.width - area.target_x, scale * (source.width - area.source_x) - area.target_x % scale});
    area.height = std::min(
        {area.height, target.height - area.target_y, scale * (source.height - area.source_y) - area.target_y % scale});
    if (std::min({area.source_x, area.source_y, area.target_x, area.target_y}) < 0 ||
        !video_render_dispatch(canvas, target, area))
        return {};
    return area;
}

void video_viewport_resize(video_canvas &canvas)
{
    if (!canvas.initialized)
        return;
    const int width = canvas.draw_buffer.canvas_width;
    const int height = canvas.draw_buffer.canvas_height;
    {
        // Released before the window is resized, since std::mutex cannot be locked twice by one
        // thread.
        const std::lock_guard lock{canvas.mutex};
        center_horizontally(canvas.viewport, canvas.geometry, width);
        center_vertically(canvas.viewport, canvas.geometry, height);
    }
    if (canvas.created)
        video_canvas_resize(canvas, width, height);
}
