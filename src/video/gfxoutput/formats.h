// The picture file formats. The drivers collect a picture's lines; a format turns the whole into a file.
#pragma once

#include "core/file_writer.h"
#include "video/screenshot.h"

// A picture between a driver's open and close. Lines that were never written stay 0.
struct gfxoutput_picture {
    file_writer file;
    screenshot_line_mode mode = screenshot_line_mode::indices;
    size_t line_size = 0;
    byte_vector pixels;
    unsigned next_line = 0;

    std::span<uint8_t> line(unsigned number) { return std::span{pixels}.subspan(number * line_size, line_size); }
};

struct picture_format {
    const char *name;
    const char *display_name;
    const char *extension;
    screenshot_line_mode mode;
    bool needs_indices; // it refuses a palette too large for them; other formats change to RGB
    // A failed write shows when the file is closed.
    int (*write)(const screenshot_info &info, gfxoutput_picture &picture);
};

constexpr size_t max_indexed_colors = 256;

int gfxoutput_write_bmp(const screenshot_info &info, gfxoutput_picture &picture);
int gfxoutput_write_iff(const screenshot_info &info, gfxoutput_picture &picture);
int gfxoutput_write_pcx(const screenshot_info &info, gfxoutput_picture &picture);
int gfxoutput_write_png(const screenshot_info &info, gfxoutput_picture &picture);
int gfxoutput_write_ppm(const screenshot_info &info, gfxoutput_picture &picture);
