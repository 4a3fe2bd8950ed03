/*
 * Encodes pixels into a PNG held in memory: libpng hands its output to a callback that appends it
 * to a vector owned by the caller of the encoding step, so a long jump skips no destructor.
 */
#include "lib/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace
{

constexpr size_t bytes_per_pixel = 4;

struct png_handles {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Must stay behind `png`, which it is made from. Without a `png` it is null too, so one check
    // of `info` covers both.
    png_infop info = png_create_info_struct(png);

    ~png_handles() { png_destroy_write_struct(&png, &info); }
};

void append_output(png_structp png, png_bytep bytes, size_t count)
{
    auto &file = *static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    file.insert(file.end(), bytes, bytes + count);
}

// libpng reports an error by a long jump, so nothing in this function may need a destructor.
bool encode(const png_handles &handles, unsigned width, unsigned height, const uint8_t *pixels)
{
    if (setjmp(png_jmpbuf(handles.png)))
        return false;
    png_set_compression_level(handles.png, Z_BEST_COMPRESSION);
    png_set_IHDR(handles.png, handles.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(handles.png, handles.info);
    // The caller's 0 for opaque becomes the 255 that PNG expects.
    png_set_invert_alpha(handles.png);
    for (size_t row = 0; row < height; row++)
        png_write_row(handles.png, pixels + row * width * bytes_per_pixel);
    png_write_end(handles.png, handles.info);
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> orba2_encode_png(unsigned width, unsigned height, std::span<const uint8_t> pixels)
{
    const png_handles handles;
    // An image of 2 by 3 pixels must come as exactly 24 bytes, or rows would be read past the end.
    if (!handles.info || pixels.size() != bytes_per_pixel * width * height)
        return std::nullopt;

    std::vector<uint8_t> file;
    png_set_write_fn(handles.png, &file, append_output, [](png_structp) {});
    if (!encode(handles, width, height, pixels.data()))
        return std::nullopt;
    return file;
}
