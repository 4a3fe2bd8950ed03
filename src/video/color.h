// Computes a canvas's palette and the PAL renderers' tables from a chip's colour signals or from a palette file,
// under the user's colour settings.
#pragma once

#include "core/types.h"

#include <array>
#include <span>

struct video_canvas;

struct chip_color {
    const char *name;
    float luminance;
    float angle;   // of the chroma, in degrees
    int direction; // 0: no chroma; negative: inverted
};

struct chip_color_table {
    std::span<const chip_color> entries;
    float saturation;
    float phase; // degrees
};

// Factors in thousandths.
struct video_color_settings {
    int saturation = 1000;
    int contrast = 1000;
    int brightness = 1000;
    int gamma = 880;
    int tint = 1000;
    int pal_emulation = 0;
    int scan_line_shade = 667;
    int blur = 500;
    int odd_line_phase = 1250;
    int odd_line_offset = 750;
};

extern video_color_settings video_color_resources;

// The screen's bit patterns for the component values -256 to 511, after brightness, contrast and gamma.
struct video_output_table {
    static constexpr int zero = 256;
    static constexpr int size = 768;

    std::array<uint32_t, size> red{};
    std::array<uint32_t, size> green{};
    std::array<uint32_t, size> blue{};
};

extern video_output_table video_output_plain;
extern video_output_table video_output_shaded; // for the scan lines between two lines

[[nodiscard]] int video_color_resources_init();

// Names the canvas whose palette follows the colour settings.
void video_color_set_canvas(video_canvas &canvas);

// The platform describes its pixel format, level by level (0-255), and then has the output tables built.
void video_render_set_raw_rgb(int level, uint32_t red, uint32_t green, uint32_t blue);
void video_color_build_output_tables();

// Fails when a palette file cannot be loaded, keeping the old palette, or giving the chip's own colours before the
// canvas has its window.
[[nodiscard]] int video_color_update_palette(video_canvas &canvas);
