/*
 * Turns a screenshot file into its size and a list of pixels as 0xRRGGBB, top row first, so that
 * pictures from different formats can be compared directly. The extension of the name picks the
 * reader. Each reader checks some fixed properties of its format with EXPECT, which fails the
 * running test but lets decoding go on, while the checked reads through at() throw when the file
 * is too short.
 */
#include "pictures.h"

#include "core/util.h"

#include <gtest/gtest.h>
#include <png.h>

#include <map>
#include <sstream>

namespace
{

uint32_t big_endian(const byte_vector &file, size_t offset, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; i++)
        value = value << 8 | file.at(offset + i);
    return value;
}

picture read_bmp(const byte_vector &file)
{
    // Checking the last of the four bytes and stepping back covers the whole field.
    const auto dword = [&](size_t offset) { return util_read_le_dword(&file.at(offset + 3) - 3); };
    picture result{dword(18), dword(22), {}};
    const unsigned depth = file.at(28);
    // Rows are padded to four bytes: 404 pixels of 4 bits take 202 bytes and are stored in 204.
    const size_t stride = (result.width * depth + 31) / 32 * 4;
    EXPECT_EQ(dword(2), file.size());
    EXPECT_EQ(dword(10) + stride * result.height, file.size());

    // The file holds the bottom row first, so the rows are read backwards.
    for (unsigned y = result.height; y-- > 0;) {
        for (unsigned x = 0; x < result.width; x++) {
            size_t color = dword(10) + y * stride + x * depth / 8;
            // At depth 4, pixel 3 is the low half of byte 1: $2e shifted left by 4 and back gives
            // 14, whose palette entry is at 54 + 4 * 14 = 110.
            if (depth <= 8)
                color = 54 + 4 * (uint8_t(file.at(color) << x * depth % 8) >> (8 - depth));
            result.pixels.push_back(file.at(color + 2) << 16 | file[color + 1] << 8 | file[color]);
        }
    }
    return result;
}

picture read_pcx(const byte_vector &file)
{
    picture result{util_read_le_word(&file.at(8)) + 1u, util_read_le_word(&file.at(10)) + 1u, {}};
    EXPECT_EQ(big_endian(file, 0, 4), 0x0a050108u);
    // With as many bytes in a row as pixels there is no padding, so the loop below can ignore row
    // ends.
    EXPECT_EQ(util_read_le_word(&file.at(66)), result.width);
    const size_t colors = file.size() - 768;
    EXPECT_EQ(file.at(colors - 1), 12);
    for (size_t at = 128; at < colors - 1; at++) {
        // A byte from $c0 up is a count for the byte after it: $c5 $0e is five pixels of colour
        // 14.
        const int count = file[at] >= 0xc0 ? file[at++] & 0x3f : 1;
        result.pixels.insert(result.pixels.end(), count, big_endian(file, colors + 3 * file[at], 3));
    }
    return result;
}

picture read_iff(const byte_vector &file)
{
    EXPECT_EQ(big_endian(file, 4, 4) + 8, file.size());
    std::map<std::string_view, size_t> chunks;
    for (size_t at = 12; at < file.size(); at += 8 + big_endian(file, at + 4, 4))
        chunks[text_of(file).substr(at, 4)] = at + 8;

    picture result{big_endian(file, chunks.at("BMHD"), 2), big_endian(file, chunks.at("BMHD") + 2, 2), {}};
    const unsigned planes = file.at(chunks.at("BMHD") + 8);
    const size_t stride = (result.width + 15) / 16 * 2;
    const size_t body = chunks.at("BODY");
    const size_t colors = chunks.at("CMAP");
    for (unsigned y = 0; y < result.height; y++) {
        for (unsigned x = 0; x < result.width; x++) {
            unsigned index = 0;
            // The planes of a row follow one another, the lowest bit of the index first. Pixel 10
            // is bit 5 of byte 1 in each.
            for (unsigned plane = 0; plane < planes; plane++)
                index |= (file.at(body + (y * planes + plane) * stride + x / 8) >> (7 - x % 8) & 1) << plane;
            result.pixels.push_back(big_endian(file, colors + 3 * index, 3));
        }
    }
    return result;
}

picture read_png(const byte_vector &file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    // This has to stand between the two calls, as the first fills in the file's own format and the
    // second converts to the one set here.
    image.format = PNG_FORMAT_BGRA;
    picture result{image.width, image.height, std::vector<uint32_t>(image.width * image.height)};
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr));
    for (uint32_t &pixel : result.pixels)
        pixel ^= 0xff000000; // leaves a trace unless it is opaque
    return result;
}

picture read_ppm(const byte_vector &file)
{
    std::istringstream text{std::string{text_of(file)}};
    std::string magic, comment;
    unsigned maximum = 0;
    picture result;
    std::getline(std::getline(text, magic), comment) >> result.width >> result.height >> maximum;
    EXPECT_EQ(magic, "P3");
    EXPECT_EQ(maximum, 255u);
    for (unsigned red, green, blue; text >> red >> green >> blue;)
        result.pixels.push_back(red << 16 | green << 8 | blue);
    return result;
}

} // namespace

picture read_picture(const test_folder &folder, const std::string &name)
{
    const std::map<std::string, picture (*)(const byte_vector &)> readers{
        {"bmp", read_bmp}, {"iff", read_iff}, {"pcx", read_pcx}, {"png", read_png}, {"ppm", read_ppm}};
    // An extension that is not in the table throws.
    return readers.at(*util_get_extension(name))(folder.read(name));
}
