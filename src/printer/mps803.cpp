// The Commodore MPS-803. It collects a line of seven dot rows and prints it when the line ends or is full.
#include "printer/driver.h"

#include "core/system_file.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr int line_width = 480;
constexpr unsigned page_height = 594;
constexpr unsigned page_dpi = 72;
constexpr int needle_count = 7;
constexpr int rows_between_text_lines = 3;

constexpr int glyph_width = 6;
constexpr int glyphs_per_charset = 256;

// A column of dots has the top needle in bit 6. Bit 7 marks such a byte in a bit image.
constexpr uint8_t top_needle = 0x40;
constexpr uint8_t all_needles = 0x7f;
constexpr uint8_t column_marker = 0x80;

enum control_code : uint8_t {
    bit_image_on = 8,
    line_feed = 10,
    carriage_return = 13,
    double_width_on = 14,
    double_width_off = 15,
    set_position = 16,
    second_charset_off = 17,
    reverse_on = 18,
    set_repeat_count = 26,
    dot_address_on = 27,
    second_charset_on = 145,
    reverse_off = 146,
};

struct mps803_state {
    unsigned printer = 0;
    std::array<uint8_t, line_width> columns{};
    int position = 0; // may lie outside the line
    int bit_image_count = 0;
    int repeat_count = 0;
    int pending_parameters = 0;
    uint8_t first_parameter = 0;

    bool reverse = false;
    bool second_charset = false;
    bool bit_image = false;
    bool double_width = false;
    bool repeat_count_expected = false;
    bool dot_address = false;
};

// A glyph is seven rows, with its dots in the upper six bits of each.
std::array<uint8_t, 2 * glyphs_per_charset * needle_count> character_rom;
std::optional<palette> colors;
std::array<mps803_state, printer_count> states;

void print_line(mps803_state &mps)
{
    for (int row = 0; row < needle_count; row++) {
        for (const uint8_t column : mps.columns)
            output_select_putc(mps.printer, column & top_needle >> row ? output_ink : output_paper);
        output_select_putc(mps.printer, output_row_end);
    }
    for (int row = 0; row < rows_between_text_lines && !mps.bit_image; row++)
        output_select_putc(mps.printer, output_row_end);
    mps.columns.fill(0);
    mps.position = 0;
}

void put_column(mps803_state &mps, uint8_t dots)
{
    if (mps.position >= 0 && mps.position < line_width)
        mps.columns[mps.position] = dots & all_needles;
    mps.position++;
}

void put_character(mps803_state &mps, uint8_t code)
{
    const int glyph = code + (mps.second_charset ? glyphs_per_charset : 0);
    for (int column = 0; column < glyph_width; column++) {
        uint8_t dots = mps.reverse ? all_needles : 0;
        for (int row = 0; row < needle_count; row++) {
            if (character_rom[glyph * needle_count + row] & 0x80 >> column)
                dots ^= top_needle >> row;
        }
        put_column(mps, dots);
        if (mps.double_width)
            put_column(mps, dots);
    }
}

// A repeat count that is pending applies to the columns that came after it.
void end_bit_image(mps803_state &mps)
{
    if (!std::exchange(mps.bit_image, false))
        return;
    const int length = std::min(mps.bit_image_count, mps.position);
    const int copies = std::exchange(mps.repeat_count, 0);
    for (int left = length * copies; left > 0 && mps.position < line_width; left--)
        put_column(mps, mps.columns[mps.position - length]);
}

// What two characters spell, read as far as they are a decimal number.
int decimal_number(uint8_t first, uint8_t second)
{
    const auto is_digit = [](uint8_t byte) { return byte >= '0' && byte <= '9'; };
    const int units = is_digit(second) ? second - '0' : 0;
    if (is_digit(first))
        return is_digit(second) ? 10 * (first - '0') + units : first - '0';
    if (first == '-')
        return -units;
    return first == ' ' || first == '+' ? units : 0;
}

void take_parameter(mps803_state &mps, uint8_t byte)
{
    if (--mps.pending_parameters > 0)
        mps.first_parameter = byte;
    else if (std::exchange(mps.dot_address, false))
        mps.position = mps.first_parameter << 8 | byte;
    else
        mps.position = glyph_width * decimal_number(mps.first_parameter, byte);
}

void take_code(mps803_state &mps, uint8_t code)
{
    switch (code) {
    case bit_image_on:
        mps.bit_image = true;
        mps.bit_image_count = 0;
        break;
    case carriage_return: mps.second_charset = false; [[fallthrough]];
    case line_feed: print_line(mps); break;
    case double_width_on:
    case double_width_off:
        mps.double_width = code == double_width_on;
        end_bit_image(mps);
        break;
    case set_position: mps.pending_parameters = 2; break;
    case second_charset_on: mps.second_charset = true; break;
    case second_charset_off: mps.second_charset = false; break;
    case reverse_on: mps.reverse = true; break;
    case reverse_off: mps.reverse = false; break;
    case set_repeat_count:
        mps.repeat_count_expected = true;
        mps.bit_image_count = 0;
        break;
    case dot_address_on: mps.dot_address = true; break;
    default:
        if (!mps.bit_image)
            put_character(mps, code);
    }
}

int drv_mps803_putc(unsigned printer, unsigned, uint8_t byte)
{
    mps803_state &mps = states[printer];
    if (mps.position >= line_width)
        print_line(mps);
    if (mps.pending_parameters > 0) {
        take_parameter(mps, byte);
        return 0;
    }
    if (byte != set_position)
        mps.dot_address = false;

    if (std::exchange(mps.repeat_count_expected, false)) {
        mps.repeat_count = byte;
    } else if (mps.bit_image && (byte & column_marker)) {
        put_column(mps, byte);
        mps.bit_image_count = std::min(mps.bit_image_count + 1, line_width);
    } else {
        take_code(mps, byte);
    }
    return 0;
}

int drv_mps803_open(unsigned printer, unsigned secondary)
{
    states[printer].printer = printer;
    if (secondary == second_charset_secondary)
        states[printer].second_charset = true;
    return output_select_open(printer, {line_width, page_height, page_dpi, page_dpi, colors});
}

} // namespace

void drv_mps803_resources_init()
{
    driver_select_register({.name = "mps803", .open = drv_mps803_open, .putc = drv_mps803_putc});
}

// The printers start as they are at power-on, with the head at the left and the first set chosen.
void drv_mps803_init()
{
    states = {};
    constexpr const char *rom_name = "mps803";
    const log_source log = log_open("MPS-803");
    if (system_file_load_rom(rom_name, character_rom, character_rom.size()) < 0)
        log_error(log, "Could not load MPS-803 charset '%s'.", rom_name);
    colors = output_graphics_load_palette(log);
}
