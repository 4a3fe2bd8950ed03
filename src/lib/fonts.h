// The Commodore character sets in which directories are previewed. They are drawn in fonts.txt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct orba2_font {
    static constexpr int cell_size = 8;

    // Top row first; bit 7 is the leftmost pixel.
    using glyph = std::array<uint8_t, cell_size>;

    std::string face_name;
    std::array<glyph, 256> glyphs{}; // by screen code
};

const std::vector<orba2_font> &orba2_fonts();
