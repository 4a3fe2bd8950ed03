// The platform's side of a canvas: the image in the screen's format that the renderers draw into, and the settings
// of the windows that show it.
#pragma once

#include "video/canvas.h"

#include <vector>

struct video_canvas_window {
    std::vector<uint8_t> image_memory;
    video_image image; // guarded by the canvas mutex
};

enum class window_border { none, thin, dialog };

struct video_os2_settings {
    int stretch_factor = 1;
    int border_type = int(window_border::dialog);
    int menu_bar = 1;
    int log_window = 1;
};

extern video_os2_settings video_os2_resources;

[[nodiscard]] int video_os2_init();
