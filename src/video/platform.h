// What the video core asks of the platform, which owns the windows. None of the canvas calls is made for a canvas
// without a window, and none with the canvas mutex held.
#pragma once

#include "video/canvas.h"

// Register the platform's own video settings and options.
[[nodiscard]] int video_os2_resources_init();
[[nodiscard]] int video_os2_cmdline_options_init();

// Makes the window, of a size in emulated pixels, and installs the canvas's palette.
[[nodiscard]] int video_canvas_create(video_canvas &canvas, int width, int height);
void video_canvas_destroy(video_canvas &canvas);
void video_canvas_resize(video_canvas &canvas, int width, int height);

// Turns the colours into screen values; storing the palette in the canvas is left to the caller.
void video_canvas_set_palette(video_canvas &canvas, const palette &colors);

// Shows an area of the draw buffer, given wholly in emulated pixels.
void video_canvas_refresh(video_canvas &canvas, video_area area);
