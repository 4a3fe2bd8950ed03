// The platform's side of a canvas: the image in the screen's format that the renderers draw into, and the settings
// of the windows that show it.
#pragma once

#include "arch/os2/fullscreen.h"
#include "video/canvas.h"

#include <memory>
#include <vector>

struct canvas_rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A picture in the screen's format; pixels are of the form 0xFFRRGGBB.
struct canvas_picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Guarded by the canvas mutex. The renderers draw into one picture while the window shows the other, and taking the
// picture swaps the two. The window only reads the one it shows, and keeps it while it is painting.
struct video_canvas_window {
    std::shared_ptr<canvas_picture> drawn; // the newest, which the image describes
    std::shared_ptr<canvas_picture> shown;
    video_image image;
    canvas_rectangle changed; // since the window last took the picture
    canvas_rectangle behind;  // where the drawn picture is older than the one shown
};

enum class window_border { none, thin, dialog };

struct video_os2_settings {
    int stretch_factor = 1;
    int border_type = int(window_border::dialog);
    int menu_bar = 1;
    int log_window = 1;
};

extern video_os2_settings video_os2_resources;

// What decides the shape of the window.
struct canvas_layout {
    int width = 0; // of the picture
    int height = 0;
    int stretch = 1;
    window_border border = window_border::dialog;
    bool menu_bar = true;

    window_size stretched_size() const { return {width * stretch, height * stretch}; }
    bool operator==(const canvas_layout &) const = default;
};

void video_os2_init();
void video_os2_exit();

const std::string &video_os2_title();
void video_os2_set_titles(int percent, int frames_per_second, bool warp);
// While the machine stands still, the title says so in place of its speed.
void video_os2_set_paused_title(bool paused);

// These two are for the window thread. The first hands over the newest picture and returns the part of it that differs
// from the one the window had; the window gives that one back.
canvas_rectangle video_os2_take_picture(std::shared_ptr<const canvas_picture> &picture);
void video_os2_window_closed();
