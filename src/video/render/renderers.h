// What the renderers share. Each is a template over the bytes in a screen pixel.
#pragma once

#include "video/canvas.h"

#include <bit>
#include <cstring>

struct video_render_job {
    const video_canvas &canvas;
    const video_image &target;
    const video_area &area;

    // Lines count from the top of the area, and pointers are to its left edge.
    const uint8_t *source_line(int line) const
    {
        return canvas.draw_buffer.buffer + (area.source_y + line) * canvas.draw_buffer.width + area.source_x;
    }

    uint8_t *target_line(int line) const
    {
        return target.pixels + (area.target_y + line) * target.pitch + area.target_x * (target.depth / 8);
    }
};

template <int bytes>
inline void video_store_pixel(uint8_t *line, int x, uint32_t value)
{
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(line + bytes * x, &value, bytes);
}

// For 2, 3 and 4 bytes.
template <int bytes>
void video_render_pal_1x1(const video_render_job &job);
template <int bytes>
void video_render_pal_2x2(const video_render_job &job);
