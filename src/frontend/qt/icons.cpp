// The program's icons, drawn in the C64's colours.
#include "frontend/qt/widgets.h"

#include <QImage>
#include <QPixmap>

#include <array>

namespace
{

// Each drawing needs 16 rows of 16 letters, because icon_of reads all of them. A missing row would
// compile as an empty string and then be read past its end.
constexpr int icon_size = 16;
using icon_drawing = std::array<std::string_view, icon_size>;

// clang-format off
constexpr icon_drawing application_drawing{
    " llllllllllllll ",
    "llllllllllllllll",
    "llbbbbbbbbbbbbll",
    "llbbwwwwbbbbbbll",
    "llbwwbbwwbbbbbll",
    "llbwwbbwwbbbbbll",
    "llbwwbbwwbbbbbll",
    "llbwwbbwwbbbbbll",
    "llbbwwwwbblllbll",
    "llbbbbbbbblllbll",
    "llbbbbbbbbbbbbll",
    "llllllllllllllll",
    " llllllllllllll ",
    "      gggg      ",
    "   gggggggggg   ",
    "   gggggggggg   ",
};

// Here r fills the disc and w draws the mark on it. The spaces around it become transparent, so
// the icon looks round on whatever background it has.
constexpr icon_drawing error_drawing{
    "     rrrrrr     ",
    "   rrrrrrrrrr   ",
    "  rrrrrrrrrrrr  ",
    " rrrrrrwwrrrrrr ",
    " rrrrrrwwrrrrrr ",
    "rrrrrrrwwrrrrrrr",
    "rrrrrrrwwrrrrrrr",
    "rrrrrrrwwrrrrrrr",
    "rrrrrrrwwrrrrrrr",
    "rrrrrrrrrrrrrrrr",
    "rrrrrrrrrrrrrrrr",
    " rrrrrrwwrrrrrr ",
    " rrrrrrwwrrrrrr ",
    "  rrrrrrrrrrrr  ",
    "   rrrrrrrrrr   ",
    "     rrrrrr     ",
};

constexpr icon_drawing question_drawing{
    "     bbbbbb     ",
    "   bbbbbbbbbb   ",
    "  bbbbbbbbbbbb  ",
    " bbbbbwwwwbbbbb ",
    " bbbbwwbbwwbbbb ",
    "bbbbbbbbbwwbbbbb",
    "bbbbbbbbbwwbbbbb",
    "bbbbbbbbwwbbbbbb",
    "bbbbbbbwwbbbbbbb",
    "bbbbbbbwwbbbbbbb",
    "bbbbbbbbbbbbbbbb",
    " bbbbbbwwbbbbbb ",
    " bbbbbbwwbbbbbb ",
    "  bbbbbbbbbbbb  ",
    "   bbbbbbbbbb   ",
    "     bbbbbb     ",
};

constexpr icon_drawing player_drawing{
    "                ",
    "     llllllllll ",
    "     llllllllll ",
    "     bbbbbbbbbb ",
    "     bb      bb ",
    "     bb      bb ",
    "     bb      bb ",
    "     bb      bb ",
    "     bb      bb ",
    "     bb   lllbb ",
    "  lllbb  llllbb ",
    " llllbb  llllbb ",
    " llllbb   lllb  ",
    "  lllb          ",
    "                ",
    "                ",
};
// clang-format on

constexpr std::array drawings{application_drawing, error_drawing, question_drawing, player_drawing};

// Translates one letter of a drawing into a pixel. A space, like other letters without a case, has
// an alpha of 0 and lets the background through. A new colour needs a case here before a drawing
// can use it.
QRgb color_of(char letter)
{
    switch (letter) {
    case 'b': return qRgb(0x40, 0x38, 0xb0);
    case 'g': return qRgb(0x80, 0x80, 0x80);
    case 'l': return qRgb(0x90, 0x88, 0xf0);
    case 'r': return qRgb(0xc0, 0x38, 0x30);
    case 'w': return qRgb(0xff, 0xff, 0xff);
    default: return qRgba(0, 0, 0, 0);
    }
}

} // namespace

// The value of the icon is used directly as an index into drawings, so that array has to keep the
// order of the enumeration.
QIcon icon_of(program_icon icon)
{
    // The format has an alpha channel, which the transparent pixels need.
    QImage image{icon_size, icon_size, QImage::Format_ARGB32};
    for (int y = 0; y < icon_size; y++) {
        // Rows come first in a drawing, so a pixel is read as [y][x] although setPixel takes x
        // before y.
        for (int x = 0; x < icon_size; x++)
            image.setPixel(x, y, color_of(drawings[size_t(icon)][y][x]));
    }

    QIcon sizes;
    // Gives 16, 32, 48, 64 and 128 pixels. Whole factors and the plain scaling that scaled() uses
    // by default turn each pixel into an even block, so the edges stay sharp. The 64 pixels of the
    // about box are met exactly by factor 4.
    for (const int factor : {1, 2, 3, 4, 8})
        sizes.addPixmap(QPixmap::fromImage(image.scaled(image.size() * factor)));
    return sizes;
}
