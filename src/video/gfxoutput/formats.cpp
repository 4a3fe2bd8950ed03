/*
 * Writes a finished picture as BMP, IFF, PCX, PNG or PPM. Each writer gets the whole picture, its
 * lines already in the mode that the driver chose, and puts header, colours and pixels into the
 * picture's file in the order of its format. The small helpers pack rows, compress runs and start
 * chunks. Sizes that a header announces are computed ahead of the data, so they have to change
 * together with what is written. Closing or discarding the file is left to the driver.
 */
#include "video/gfxoutput/formats.h"

#include "lib/png_encoder.h"

#include <algorithm>

namespace
{

// The colour table of IFF and PCX.
void write_256_colors(file_writer &file, const palette &colors)
{
    for (const palette_entry &color : colors.entries)
        file.write(std::array{color.red, color.green, color.blue});
    // Fills up to 768 bytes: 16 colours leave 720 zeros. The palette must not exceed 256 entries,
    // or the subtraction wraps round; open_picture refuses such palettes for both formats.
    file.fill(0, 3 * (max_indexed_colors - colors.entries.size()));
}

// Pixels of 1, 4 or 8 bits, the leftmost in the top bits of its byte; or blue, green and red.
void pack_bmp_row(byte_view line, unsigned depth, std::span<uint8_t> row)
{
    // The row is used again for each line and its bits are added with OR, so old pixels must go;
    // this also zeroes the padding.
    std::ranges::fill(row, 0);
    if (depth == 24) {
        for (size_t i = 0; i < line.size(); i += 3)
            std::ranges::reverse_copy(line.subspan(i, 3), &row[i]);
        return;
    }
    if (depth == 1) {
        // Any index but 0 sets the bit. Pixel 10 goes to byte 1, shifted left by 5.
        for (size_t x = 0; x < line.size(); x++)
            row[x / 8] |= uint8_t((line[x] != 0) << (7 - x % 8));
        return;
    }
    // For 4 bits, pixel 2 fills the upper half of byte 1 and pixel 3 the lower half; for 8 bits
    // the shift is 0. The remainder keeps a large index out of its neighbour's bits.
    for (size_t x = 0; x < line.size(); x++)
        row[x * depth / 8] |= (line[x] % (1u << depth)) << (8 - depth - x * depth % 8);
}

uint32_t pixels_per_metre(unsigned dpi)
{
    // An inch is 0.0254 metres, and whole numbers round down: 72 dpi gives 2834.
    return dpi * 10000 / 254;
}

void write_pcx_line(file_writer &file, byte_view line)
{
    constexpr uint8_t run_marker = 0xc0;
    // The two top bits mark a count, which leaves six bits for its value.
    constexpr size_t longest_run = 63;
    while (!line.empty()) {
        size_t run = 1;
        while (run < std::min(line.size(), longest_run) && line[run] == line[0])
            run++;
        // Five pixels of 7 become c5 07, and a lone 7 stays 07. A lone c8 has to become c1 c8, as
        // it would otherwise be read as a count.
        if (run > 1 || line[0] >= run_marker)
            file.u8(uint8_t(run_marker | run));
        file.u8(line[0]);
        line = line.subspan(run);
    }
}

void start_iff_chunk(file_writer &file, const char *name, size_t size)
{
    file.text(name);
    // Big-endian, and without the eight bytes of name and size. IFF wants chunks padded to an even
    // length; all sizes used here are even already.
    file.be32(uint32_t(size));
}

} // namespace

int gfxoutput_write_bmp(const screenshot_info &info, gfxoutput_picture &picture)
{
    constexpr uint32_t file_header_size = 14;
    constexpr uint32_t info_header_size = 40;
    const size_t count = info.palette->entries.size();
    // The step to 24 bits has the same limit as open_picture's change to RGB, so depth and bytes
    // per pixel agree.
    const unsigned depth = count <= 2 ? 1 : count <= 16 ? 4 : count <= max_indexed_colors ? 8 : 24;
    const uint32_t colors = depth == 24 ? 0 : uint32_t(count);
    const uint32_t pixels_offset = file_header_size + info_header_size + 4 * colors;
    // Ten pixels of 4 bits take 5 bytes and are padded to (40 + 31) / 32 * 4 = 8.
    byte_vector row((info.width * depth + 31) / 32 * 4); // padded to whole words

    file_writer &file = picture.file;
    file.text("BM");
    file.le32(uint32_t(pixels_offset + row.size() * info.height));
    file.le32(0);
    file.le32(pixels_offset);

    file.le32(info_header_size);
    file.le32(info.width);
    file.le32(info.height);
    file.le16(1); // planes
    file.le16(uint16_t(depth));
    file.le32(0); // no compression
    file.le32(0); // and so no size
    file.le32(pixels_per_metre(info.dpi_x));
    file.le32(pixels_per_metre(info.dpi_y));
    file.le32(colors); // used
    file.le32(colors); // important
    for (const palette_entry &color : std::span{info.palette->entries}.first(colors))
        file.write(std::array<uint8_t, 4>{color.blue, color.green, color.red, 0});

    for (unsigned y = info.height; y-- > 0;) {
        pack_bmp_row(picture.line(y), depth, row);
        file.write(row);
    }
    return 0;
}

int gfxoutput_write_iff(const screenshot_info &info, gfxoutput_picture &picture)
{
    constexpr uint8_t planes = 8;
    constexpr size_t bitmap_header_size = 20;
    constexpr size_t color_map_size = 3 * max_indexed_colors;
    constexpr size_t view_mode_size = 4;
    constexpr size_t chunk_header_size = 8;
    // Each plane's row is rounded up to 16-bit words: 20 pixels take 4 bytes.
    byte_vector row((info.width + 15) / 16 * 2);
    const size_t body_size = row.size() * planes * info.height;

    file_writer &file = picture.file;
    // Counts the form type, four chunk headers and the four chunk bodies; another chunk would have
    // to be added here too.
    start_iff_chunk(file, "FORM",
                    4 + 4 * chunk_header_size + bitmap_header_size + color_map_size + view_mode_size + body_size);
    file.text("ILBM");

    start_iff_chunk(file, "BMHD", bitmap_header_size);
    file.be16(uint16_t(info.width));
    file.be16(uint16_t(info.height));
    file.be32(0); // position
    file.u8(planes);
    file.fill(0, 7);                 // no mask, compression, transparent colour or aspect ratio
    file.be16(uint16_t(info.width)); // of the page
    file.be16(uint16_t(info.height));

    start_iff_chunk(file, "CMAP", color_map_size);
    write_256_colors(file, *info.palette);
    start_iff_chunk(file, "CAMG", view_mode_size);
    file.be32(0);

    start_iff_chunk(file, "BODY", body_size);
    for (unsigned y = 0; y < info.height; y++) {
        const byte_view line = picture.line(y);
        // The bits of an index are spread over eight rows, lowest plane first: index 5 sets its
        // pixel in planes 0 and 2.
        for (unsigned plane = 0; plane < planes; plane++) {
            std::ranges::fill(row, 0);
            for (size_t x = 0; x < line.size(); x++)
                row[x / 8] |= (line[x] >> plane & 1) << (7 - x % 8);
            file.write(row);
        }
    }
    return 0;
}

int gfxoutput_write_pcx(const screenshot_info &info, gfxoutput_picture &picture)
{
    constexpr size_t planes_offset = 65;
    constexpr size_t header_size = 128;
    constexpr uint8_t palette_marker = 12;

    file_writer &file = picture.file;
    file.write(std::array<uint8_t, 4>{10, 5, 1, 8}); // maker, version, run-length encoding, bits per pixel
    file.le32(0);                                    // the top left corner
    // The corner is inclusive, hence the 1 less.
    file.le16(uint16_t(info.width - 1));
    file.le16(uint16_t(info.height - 1));
    file.le16(uint16_t(info.dpi_x));
    file.le16(uint16_t(info.dpi_y));
    // Sixteen bytes are written so far; the zeros reach up to the plane count at offset 65. That
    // and the line size take three more, and the next fill completes 128.
    file.fill(0, planes_offset - 16);
    file.u8(1);
    file.le16(uint16_t(info.width)); // bytes per line
    file.fill(0, header_size - planes_offset - 3);

    for (unsigned y = 0; y < info.height; y++)
        write_pcx_line(file, picture.line(y));
    // Readers look for this byte 769 bytes before the end of the file, so nothing may follow the
    // colour table.
    file.u8(palette_marker);
    write_256_colors(file, *info.palette);
    return 0;
}

int gfxoutput_write_png(const screenshot_info &info, gfxoutput_picture &picture)
{
    const std::optional<byte_vector> encoded = orba2_encode_png(info.width, info.height, picture.pixels);
    // The failure makes close_picture discard the file.
    if (!encoded)
        return -1;
    picture.file.write(*encoded);
    return 0;
}

int gfxoutput_write_ppm(const screenshot_info &info, gfxoutput_picture &picture)
{
    picture.file.print("P3\n# ORBA generated PPM screenshot\n%d %d\n255\n", info.width, info.height);
    const byte_vector &pixels = picture.pixels;
    // Lines lie in the buffer without padding, so one pass in steps of three bytes covers the
    // picture from the top left.
    for (size_t i = 0; i < pixels.size(); i += 3)
        picture.file.print("%3d %3d %3d\n", pixels[i], pixels[i + 1], pixels[i + 2]);
    return 0;
}
