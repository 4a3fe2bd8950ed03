/*
 * Converts single bytes by range checks and fixed offsets or bit flips, without tables. The string
 * functions apply these byte by byte, so the length stays the same. Several codes share one
 * result, so a round trip need not restore the input.
 */
#include "core/petscii.h"

#include <algorithm>

namespace
{

constexpr uint8_t case_bit = 0x20;
constexpr uint8_t shift_bit = 0x80;
constexpr uint8_t letter_bit = 0x40;
constexpr uint8_t petscii_pi = 0xff;
constexpr uint8_t screencode_pi = 0x5e;

constexpr bool within(uint8_t code, uint8_t first, uint8_t last)
{
    return code >= first && code <= last;
}

} // namespace

uint8_t petscii_to_screencode(uint8_t code)
{
    if (within(code, 0x40, 0x5f) || within(code, 0xa0, 0xbf))
        return code - 0x40;
    if (within(code, 0x60, 0x7f))
        return code - 0x20;
    // Stops short of 0xff, because pi becomes 0x5e and not 0x7f.
    if (within(code, 0xc0, 0xfe))
        return code - 0x80;
    return code == petscii_pi ? screencode_pi : code;
}

uint8_t petscii_from_screencode(uint8_t code)
{
    if (code <= 0x1f)
        return code + 0x40;
    return within(code, 0x40, 0x5f) ? code + 0x20 : code;
}

uint8_t petscii_from_ascii(char character)
{
    const auto code = uint8_t(character);
    // `a' (0x61) becomes 0x41; `A' (0x41) gets the shift bit below and becomes 0xc1.
    if (within(code, '[', '~'))
        return code ^ case_bit;
    return within(code, 'A', 'Z') ? code | shift_bit : code;
}

char petscii_to_ascii(uint8_t code, bool show_controls)
{
    // Tested before the line ends: with show_controls, 0x0d becomes `M' and not a newline.
    if (show_controls && within(code, 0x01, 0x1f))
        return char(code | letter_bit);
    if (code == '\n' || code == '\r')
        return '\n';
    if (code == 0xa0 || code == 0xe0)
        return ' ';
    // Flipping 0x60 would give `@', so it is left to the last line, which keeps it.
    if (within(code, 0x41, 0x7f) && code != 0x60)
        return char(code ^ case_bit);
    if (within(code, 0xc0, 0xdf))
        return char(code ^ shift_bit);
    return within(code, ' ', '~') ? char(code) : '.';
}

std::string petscii_convert_string(std::string_view text, petscii_rule rule)
{
    std::string converted{text};
    for (char &c : converted) {
        c = rule == petscii_rule::from_ascii
                ? char(petscii_from_ascii(c))
                : petscii_to_ascii(uint8_t(c), rule == petscii_rule::to_ascii_with_controls);
    }
    return converted;
}

byte_vector petscii_string_to_screencodes(std::string_view text)
{
    byte_vector codes(text.size());
    std::ranges::transform(bytes_of(text), codes.begin(), petscii_to_screencode);
    return codes;
}
