// The NL-10's print head: characters and bit images become dots in the band.
// The head's steps are fractions of a pixel, so advances alternate, and a dot between two pixels gets a blunter shape.
#include "printer/nl10/nl10.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr int glyph_rows = 8;
constexpr int cbm_needles = 7;
constexpr int half_pitch = nl10_needle_pitch / 2;
constexpr int subscript_drop = 16;

enum class dot_shape { plus, block };

constexpr dot_shape block_if(bool condition)
{
    return condition ? dot_shape::block : dot_shape::plus;
}

void set_pixel(nl10_state &nl10, int x, int y)
{
    if (x >= 0 && x < nl10_page_width && y < nl10_band_height)
        nl10.band[y].set(x);
}

void draw_dot(nl10_state &nl10, dot_shape shape, int x, int y)
{
    for (int row = y; row < y + 3; row++) {
        set_pixel(nl10, x, row);
        if (shape == dot_shape::block)
            set_pixel(nl10, x + 1, row);
    }
    if (shape == dot_shape::plus) {
        set_pixel(nl10, x - 1, y + 1);
        set_pixel(nl10, x + 1, y + 1);
    }
}

// Where the dots of a character lie, from top to bottom.
struct row_layout {
    int count; // of a glyph's rows; the underline is the row after them
    int pitch;
    int top = 0;
    int drop = 0; // rows by which the glyph sits lower
};

int descender_drop(byte_view glyph)
{
    return glyph[0] & nl10_upper_needles ? 0 : 1;
}

// `dots` has the top row in its highest bit.
void draw_glyph_column(nl10_state &nl10, const row_layout &rows, unsigned dots, dot_shape shape, int x)
{
    const int first = nl10.enlarge_part == nl10_enlarge_part::lower_half ? rows.count / 2 : 0;
    const int end = nl10.enlarge_part == nl10_enlarge_part::upper_half ? rows.count / 2 : rows.count;
    for (int row = first; row < end; row++) {
        if (!(dots >> (rows.count - 1 - row) & 1))
            continue;
        const int place = row + rows.drop;
        const bool on_underline = nl10.mode.underline && place == rows.count;
        for (int copy = on_underline ? 1 : 0; copy < nl10.scale; copy++)
            draw_dot(nl10, shape, x, rows.top + (place * nl10.scale + copy) * rows.pitch);
    }
}

void draw_underline(nl10_state &nl10, const row_layout &rows, int from)
{
    for (int x = from; x < nl10.x && nl10.mode.underline; x++) {
        if (x % 4 == 1)
            draw_dot(nl10, dot_shape::block, x, rows.top + rows.count * nl10.scale * rows.pitch);
    }
}

// Bold print needs the head's full width.
bool prints_condensed(const nl10_mode &mode)
{
    return mode.condensed && !mode.emphasized && !mode.double_strike;
}

int draft_column_advance(const nl10_state &nl10, int column)
{
    const int width = nl10.horizontal_scale();
    if (prints_condensed(nl10.mode))
        return width == 1 ? 2 - column % 2 : 3 * (width / 2);
    if (nl10.mode.elite)
        return 2 * width;
    return width == 1 ? 2 + column % 2 : 5 * (width / 2);
}

int draft_character_gap(const nl10_state &nl10)
{
    const int width = nl10.horizontal_scale();
    if (prints_condensed(nl10.mode))
        return width / 2 + (nl10.characters_on_line % 5 % 2 == 0 ? width : 0);
    return nl10.mode.elite ? 3 * width : 3 * width - width / 2;
}

// Emphasized print strikes again a little to the right, double strike a little lower.
void draw_draft_column(nl10_state &nl10, const row_layout &rows, uint8_t dots, int column)
{
    const nl10_mode &mode = nl10.mode;
    const int width = nl10.horizontal_scale();
    row_layout lower_rows = rows;
    lower_rows.top += half_pitch;

    for (int pass = 0; pass < (mode.emphasized ? 2 : 1); pass++) {
        const dot_shape shape = block_if(width == 1 && !mode.elite && (column + pass) % 2 == 1);
        for (int copy = 0; copy < width; copy++) {
            const int x = nl10.x + pass * (mode.condensed ? 2 : 3) + copy * (mode.elite ? 4 : 5);
            draw_glyph_column(nl10, rows, dots, shape, x);
            if (mode.double_strike)
                draw_glyph_column(nl10, lower_rows, dots, shape, x);
        }
    }
}

void drv_nl10_draw_draft_char(nl10_state &nl10, byte_view glyph)
{
    const nl10_mode &mode = nl10.mode;
    const row_layout rows{
        .count = glyph_rows,
        .pitch = mode.superscript || mode.subscript ? half_pitch : nl10_needle_pitch,
        .top = mode.subscript ? subscript_drop : 0,
        .drop = descender_drop(glyph),
    };
    const int first = mode.proportional ? nl10_start_column(glyph[0]) : 0;
    const int end = mode.proportional ? std::min(nl10_end_column(glyph[0]), nl10_draft_columns) : nl10_draft_columns;

    const int start = nl10.x;
    for (int column = first; column < end; column++) {
        draw_draft_column(nl10, rows, glyph[1 + column], column);
        nl10.x += draft_column_advance(nl10, column);
    }
    nl10.x += draft_character_gap(nl10);
    draw_underline(nl10, rows, start);
}

unsigned interleave_passes(uint8_t first, uint8_t second)
{
    unsigned dots = 0;
    for (int bit = glyph_rows - 1; bit >= 0; bit--)
        dots = dots << 2 | (first >> bit & 1) << 1 | (second >> bit & 1);
    return dots;
}

void draw_nlq_char(nl10_state &nl10, byte_view glyph)
{
    const row_layout rows{.count = 2 * glyph_rows, .pitch = half_pitch, .drop = descender_drop(glyph)};
    const int width = nl10.horizontal_scale();

    const int start = nl10.x;
    for (int column = 0; column < nl10_nlq_columns; column++) {
        const unsigned dots = interleave_passes(glyph[1 + column], glyph[1 + nl10_nlq_columns + column]);
        for (int copy = 0; copy < width; copy++) {
            draw_glyph_column(nl10, rows, dots, block_if(width == 1 && column % 4 < 2), nl10.x + copy - width / 2);
            nl10.x += (column * width + copy) % 4 == 1 ? 2 : 1;
        }
    }
    nl10.x += width;
    draw_underline(nl10, rows, start);
}

// The seven upper needles fire wherever the glyph has no dot, neither in this column nor in the one before.
void draw_reverse_char(nl10_state &nl10, byte_view glyph)
{
    constexpr int column_with_both_shapes = 7;
    const int width = nl10.horizontal_scale();
    uint8_t previous = 0;
    for (int column = 0; column <= nl10_draft_columns; column++) {
        const uint8_t current = column < nl10_draft_columns ? glyph[1 + column] : 0;
        const uint8_t blank = current | std::exchange(previous, current);
        for (int copy = 0; copy < width; copy++) {
            for (int row = 0; row < cbm_needles * nl10.scale; row++) {
                if (blank & 0x80 >> row / nl10.scale)
                    continue;
                draw_dot(nl10, block_if(column % 2 == 1), nl10.x, row * nl10_needle_pitch);
                if (column == column_with_both_shapes)
                    draw_dot(nl10, dot_shape::plus, nl10.x, row * nl10_needle_pitch);
            }
            nl10.x += 2 + (column * width + copy) % 2;
        }
    }
}

// NLQ has no small characters, so its superscripts and subscripts are plain draft.
void print_nlq_script(nl10_state &nl10, uint8_t code)
{
    const nl10_mode mode = nl10.mode;
    nl10.mode = {.expanded = mode.expanded,
                 .expanded_line = mode.expanded_line,
                 .underline = mode.underline,
                 .superscript = mode.superscript,
                 .subscript = mode.subscript};
    drv_nl10_print_char(nl10, code);
    nl10.mode = mode;
}

struct graphics_step {
    dot_shape shape;
    int advance;
    bool doubled = false; // a second dot, one pixel to the right
};

graphics_step next_graphics_step(nl10_graphics graphics, unsigned count)
{
    switch (graphics) {
    case nl10_graphics::dpi_120:
    case nl10_graphics::cbm_double: return {block_if(count % 2 == 0), count % 2 == 0 ? 3 : 2};
    case nl10_graphics::dpi_240: return {block_if(count % 4 == 0), count % 4 == 0 ? 2 : 1};
    case nl10_graphics::dpi_80: return {block_if(count % 4 == 3), count % 4 == 0 ? 3 : 4};
    case nl10_graphics::dpi_72: return {dot_shape::plus, count % 6 == 0 ? 5 : 4, count % 6 == 0};
    case nl10_graphics::dpi_90: return {block_if(count % 3 != 2), count % 3 == 0 ? 4 : 3};
    default: return {dot_shape::plus, 5};
    }
}

} // namespace

void drv_nl10_print_char(nl10_state &nl10, uint8_t code)
{
    const byte_view glyph = drv_nl10_find_glyph(nl10, code);
    if (glyph.empty())
        return;
    if (nl10.mode.nlq && (nl10.mode.superscript || nl10.mode.subscript))
        print_nlq_script(nl10, code);
    else if (nl10.mode.nlq)
        draw_nlq_char(nl10, glyph);
    else if (nl10.mode.reverse)
        draw_reverse_char(nl10, glyph);
    else
        drv_nl10_draw_draft_char(nl10, glyph);
}

// CBM bit images have the top needle in bit 0, the others in bit 7.
void drv_nl10_draw_graphics_column(nl10_state &nl10, uint8_t byte)
{
    const bool is_cbm = nl10.in_cbm_bit_image();
    const uint8_t dots = nl10.graphics == nl10_graphics::cbm_reverse ? uint8_t(~byte) : byte;
    const graphics_step step = next_graphics_step(nl10.graphics, nl10.graphics_count);
    for (int row = 0; row < (is_cbm ? cbm_needles : glyph_rows); row++) {
        if (!(dots & (is_cbm ? 1 << row : 0x80 >> row)))
            continue;
        draw_dot(nl10, step.shape, nl10.x, row * nl10_needle_pitch);
        if (step.doubled)
            draw_dot(nl10, step.shape, nl10.x + 1, row * nl10_needle_pitch);
    }
    if (nl10.x <= nl10_page_width)
        nl10.x += step.advance;
    if (nl10.graphics == nl10_graphics::cbm_double)
        nl10.graphics_count++;
}
