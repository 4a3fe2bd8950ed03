/*
 * Parses a text of drawn characters, once, on the first call, into fonts that later calls share.
 * Each line starts with a keyword: one begins a font, one copies the glyphs of a font read
 * earlier, and one lists hexadecimal codes whose pictures follow side by side, row by row.
 */
#include "lib/fonts.h"

#include <algorithm>
#include <span>
#include <sstream>

extern const std::span<const unsigned char> orba2_font_drawings;

namespace
{

constexpr unsigned reverse_bit = 0x80;

uint8_t row_bits(const std::string &pixels)
{
    unsigned bits = 0;
    for (const char pixel : pixels)
        bits = bits << 1 | (pixel == '#');
    return uint8_t(bits);
}

void read_glyphs(std::istream &drawings, const std::string &code_list, orba2_font &font)
{
    for (int row = 0; row < orba2_font::cell_size; row++) {
        std::istringstream codes{code_list};
        std::string pixels;
        // The code is read before the picture, so a finished list takes no word from the next row.
        // Code 01 with `#......#` stores 0x81 there and the reverse, 0x7e, at code 81.
        for (unsigned code = 0; codes >> std::hex >> code && drawings >> pixels;) {
            font.glyphs.at(code)[row] = row_bits(pixels);
            font.glyphs.at(code | reverse_bit)[row] = uint8_t(~row_bits(pixels));
        }
    }
}

std::vector<orba2_font> read_fonts()
{
    std::istringstream drawings{std::string(orba2_font_drawings.begin(), orba2_font_drawings.end())};
    std::vector<orba2_font> fonts;
    for (std::string keyword, rest; drawings >> keyword && std::getline(drawings, rest);) {
        rest.erase(0, 1);
        if (keyword == "font")
            fonts.push_back({.face_name = rest});
        else if (keyword == "like")
            fonts.back().glyphs = std::ranges::find(fonts, rest, &orba2_font::face_name)->glyphs;
        else if (keyword == "codes")
            read_glyphs(drawings, rest, fonts.back());
    }
    return fonts;
}

} // namespace

const std::vector<orba2_font> &orba2_fonts()
{
    static const std::vector<orba2_font> fonts = read_fonts();
    return fonts;
}
