// Full screen: the video modes that the host offers, the choice among them, and when the canvas is shown in one.
// All but the first two calls belong to the window thread.
#pragma once

#include "core/types.h"

#include <optional>

struct video_mode {
    int id = 0;
    int width = 0;
    int height = 0;
    int refresh_rate = 0;

    bool operator==(const video_mode &) const = default;
};

// Of the canvas in its window, with the stretch factor.
struct window_size {
    int width;
    int height;
};

// Without a screen, and after the shutdown, the other calls do nothing.
void fullscreen_init();
void fullscreen_shutdown();

void fullscreen_toggle(window_size size);
void fullscreen_change_refresh_rate(window_size size, int direction);
void fullscreen_switch_mode(window_size size);

// Full screen stays selected while another window has the keyboard, but the desktop is back.
void fullscreen_window_activated(window_size size);
void fullscreen_window_deactivated();

// A line for each mode; their number goes to the log.
std::vector<std::string> fullscreen_list_modes();

std::optional<video_mode> fullscreen_find_best_mode(std::span<const video_mode> modes, window_size size, int rate);
