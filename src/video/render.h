// The renderers, which turn palette indices into screen pixels of 8, 16, 24 or 32 bits: plain, doubled, smoothed
// by Scale2x or through an imitation of a PAL receiver.
#pragma once

#include "core/types.h"

#include <array>
#include <string>

struct chip_color_table;
struct video_canvas;

// An image in the screen's format; pixels are stored least significant byte first.
struct video_image {
    uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes per line
    int depth = 0; // bits per pixel
};

// A rectangle on its way from the draw buffer to the screen. For a renderer the source position counts emulated
// pixels and all else screen pixels.
struct video_area {
    int source_x = 0;
    int source_y = 0;
    int target_x = 0;
    int target_y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const video_area &) const = default;
};

enum class video_render_mode { none, single_size, double_size };

// What each palette index adds to the signal of the PAL renderers.
struct video_color_tables {
    using table = std::array<int, 256>;
    struct chroma {
        table u{};
        table v{};
    };

    table luma_side{}; // the blur's weight for the two neighbours of a pixel
    table luma_center{};
    chroma even_lines;
    chroma odd_lines;
};

struct video_render_config {
    video_render_mode render_mode = video_render_mode::none;
    int double_size = 0;
    bool double_size_x = false;
    bool double_size_y = false;
    int double_scan = 0;
    int scale2x = 0;
    int external_palette = 0;
    std::string palette_file_name;
    const chip_color_table *chip_colors = nullptr;
    std::array<uint32_t, 256> physical_colors{}; // the screen value of each palette index
    video_color_tables color_tables;
};

// Values of 8 and 16 bits are stored twice over, so that one store writes a doubled pixel.
void video_render_set_physical_color(video_render_config &config, int index, uint32_t value, int depth);

// Runs the renderer that the canvas's settings and the target's depth call for. False when none draws the area.
bool video_render_dispatch(const video_canvas &canvas, const video_image &target, const video_area &area);
