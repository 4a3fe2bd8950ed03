// A canvas is one display surface: the draw buffer that a raster fills with palette indices, the part of it that
// is shown, and the way its indices become screen pixels.
#pragma once

#include "core/types.h"
#include "video/palette.h"
#include "video/render.h"

#include <mutex>
#include <string>
#include <vector>

// One palette index per pixel. Blank lines lie above and below it, so that filters may look past any edge.
struct video_draw_buffer {
    std::vector<uint8_t> storage;
    uint8_t *buffer = nullptr;
    int width = 0; // off-screen borders included; also the pitch
    int height = 0;
    int canvas_width = 0; // the visible size in emulated pixels
    int canvas_height = 0;
};

struct video_viewport {
    std::string title;
    int x_offset = 0; // where the picture starts in the canvas
    int y_offset = 0;
    int first_line = 0; // the screen lines shown
    int last_line = 0;
    int first_x = 0;
};

struct video_geometry {
    int screen_width = 0;
    int screen_height = 0;
    int graphics_width = 0;
    int graphics_height = 0;
    int text_columns = 0;
    int text_rows = 0;
    int graphics_x = 0;
    int graphics_y = 0;
    int first_displayed_line = 0;
    int last_displayed_line = 0; // at or beyond screen_height when the picture runs on into the next frame
    int extra_offscreen_left = 0;
    int extra_offscreen_right = 0;
};

// The platform's side of a canvas: its window and image buffer.
struct video_canvas_window;

struct video_canvas {
    bool initialized = false; // a raster draws into it
    bool created = false;     // it has a window
    video_render_config render_config;
    video_draw_buffer draw_buffer;
    video_viewport viewport;
    video_geometry geometry;
    ::palette palette;
    // Held while rendering, and while the draw buffer or the colour tables are replaced.
    std::mutex mutex;
    video_canvas_window *window = nullptr;
};

// Canvas 0 is the VIC-II's; there is no other.
video_canvas *video_canvas_by_number(int number);

// Gives the canvas a new, black draw buffer.
void video_canvas_allocate_draw_buffer(video_canvas &canvas, int width, int height);
void video_canvas_install_palette(video_canvas &canvas, palette colors);
void video_canvas_refresh_all(video_canvas &canvas);

// Converts an area of the draw buffer into the target image, as far as it lies within both, and returns that part. The
// caller holds the canvas mutex.
video_area video_canvas_render(video_canvas &canvas, const video_image &target, video_area area);

// Centres the screen in the canvas and gives the window the canvas's size.
void video_viewport_resize(video_canvas &canvas);
