// Saves the picture of a canvas through a graphics output driver, or feeds a recording driver frame by frame.
#pragma once

#include "core/types.h"
#include "video/palette.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct gfxoutput_picture;
struct video_canvas;

// A pixel is a palette index; red, green, blue and 0; red, green and blue.
enum class screenshot_line_mode { indices, rgb32, rgb24 };

constexpr size_t screenshot_pixel_size(screenshot_line_mode mode)
{
    switch (mode) {
    case screenshot_line_mode::indices: return 1;
    case screenshot_line_mode::rgb32: return 4;
    case screenshot_line_mode::rgb24: return 3;
    }
    return 0;
}

// A picture as a driver sees it. A driver needs only the first group of fields.
struct screenshot_info {
    const ::palette *palette = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    unsigned dpi_x = 0;
    unsigned dpi_y = 0;
    std::function<void(const screenshot_info &, std::span<uint8_t> destination, unsigned line, screenshot_line_mode)>
        convert_line;
    std::shared_ptr<gfxoutput_picture> driver_data; // between open and close

    const uint8_t *draw_buffer = nullptr;
    unsigned line_pitch = 0;
    unsigned screen_width = 0;
    unsigned first_displayed_line = 0;
    unsigned last_displayed_line = 0;
    unsigned x_offset = 0;
    unsigned y_offset = 0;
    std::array<uint8_t, 256> color_map{}; // from draw buffer value to palette index
};

void screenshot_init();

// The driver adds its extension to a file name that lacks it.
[[nodiscard]] int screenshot_save(const std::string &driver_name, const std::string &file_name, video_canvas *canvas);

// The line converter for pictures in a draw buffer.
void screenshot_convert_line(const screenshot_info &info, std::span<uint8_t> destination, unsigned line,
                             screenshot_line_mode mode);

// Gives the finished frame to the recording driver, if one is active; a failure is logged.
int screenshot_record();
bool screenshot_is_recording();
void screenshot_stop_recording();

// These two enclose a restart of the sound device, so that a recording goes on afterwards.
bool screenshot_prepare_reopen();
void screenshot_try_reopen();
