// The VIC-II's display modes. Each has one rule for what a cell fetches and one for how it looks; whole lines, cached
// lines and the segments between register changes are all drawn by these two. Eight pixels travel in one word.
#include "video/vicii/chip.h"
#include "video/vicii/text_cells.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#define VICII_TEXT_CELLS_X86 1
#include <immintrin.h>
#endif

namespace
{

constexpr int mode_count = 8;
constexpr uint8_t extended_code_mask = 0x3f; // the two bits above select the background
constexpr uint8_t color_is_multicolor = 0x08;
constexpr unsigned bitmap_address_mask = 0x1fff;
// Clears address bits 9 and 10, so 0x0745 becomes 0x0145.
constexpr unsigned extended_bitmap_mask = 0x19ff; // extended colour holds two address lines low
constexpr unsigned bitmap_high_half = 0x1000;

using background_colors = std::array<uint8_t, 4>;

// All ones in each pixel whose bit is set, bit 7 being the leftmost.
constexpr auto pixel_masks = [] {
    // The array is built in pixel order and then cast, so byte 0 in memory is the leftmost pixel
    // whatever the byte order of the host. Bits 0x81 give ff 00 00 00 00 00 00 ff in memory.
    std::array<uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < masks.size(); bits++) {
        std::array<uint8_t, 8> pixels{};
        for (unsigned i = 0; i < pixels.size(); i++)
            pixels[i] = bits << i & 0x80 ? 0xff : 0;
        masks[bits] = std::bit_cast<uint64_t>(pixels);
    }
    return masks;
}();

// Copies the colour into all eight bytes by multiplication. It must fit in a byte, or it would
// carry into the pixel beside it.
constexpr uint64_t solid(unsigned color)
{
    return color * uint64_t{0x0101010101010101};
}

// Where the mask is ones the two XORs with clear cancel and leave set; where it is zero only clear
// remains.
constexpr uint64_t select_pixels(uint8_t bits, uint64_t set, uint64_t clear)
{
    return clear ^ ((set ^ clear) & pixel_masks[bits]);
}

// Each pair's upper or lower bit, on both of its pixels. Pairs 10 and 11 count as foreground.
constexpr uint8_t upper_bits(uint8_t data)
{
    // For 0xb4, the pairs 10 11 01 00, the shift and mask leave 0x50, and times 3 gives 0xf0.
    // Masked bits are two apart, so the multiplication never carries from one pair into the next.
    return (data >> 1 & 0x55) * 3;
}

constexpr uint8_t lower_bits(uint8_t data)
{
    // 0xb4 gives 0x14 and then 0x3c: the pairs 11 and 01 have their lower bit set.
    return (data & 0x55) * 3;
}

// What one cell looks like, apart from where it goes. draw_cells stores the pixels whole, while
// overlay_cell uses painted to leave the background already in the line where the cell shows none
// of its own.
struct cell {
    uint64_t pixels;
    // Goes into the raster's foreground mask. It can differ from painted: a multicolour pair 01 is
    // painted but is not foreground.
    uint8_t foreground;
    uint8_t painted; // the pixels that show something other than background colour 0
    bool multicolor = false;
};

constexpr cell hires_cell(uint8_t data, unsigned set, unsigned clear)
{
    return {select_pixels(data, solid(set), solid(clear)), data, data};
}

constexpr cell multicolor_cell(uint8_t data, unsigned color_00, unsigned color_01, unsigned color_10, unsigned color_11)
{
    const uint8_t upper = upper_bits(data);
    const uint8_t lower = lower_bits(data);
    const uint64_t pixels = select_pixels(upper, select_pixels(lower, solid(color_11), solid(color_10)),
                                          select_pixels(lower, solid(color_01), solid(color_00)));
    return {pixels, upper, uint8_t(upper | lower), true};
}

// For cells whose clear pixels have a colour of their own. Without this, overlay_cell would let
// the background beneath show through them.
constexpr cell covering(cell cell)
{
    cell.painted = 0xff;
    return cell;
}

// Must read no input that inputs_of_mode does not list for the mode, because fetch_cells records
// only the listed ones.
template <int mode>
constexpr cell decode(uint8_t data, uint8_t code, uint8_t color, const background_colors &background)
{
    if constexpr (mode == mode_text) {
        return hires_cell(data, color, background[0]);
    } else if constexpr (mode == mode_multicolor_text) {
        if (color & color_is_multicolor)
            return multicolor_cell(data, background[0], background[1], background[2], color & 7);
        return hires_cell(data, color, background[0]);
    } else if constexpr (mode == mode_bitmap) {
        return covering(hires_cell(data, code >> 4, code & color_mask));
    } else if constexpr (mode == mode_multicolor_bitmap) {
        return multicolor_cell(data, background[0], code >> 4, code & color_mask, color);
    } else if constexpr (mode == mode_extended_text) {
        const cell plain = hires_cell(data, color, background[code >> 6]);
        // Codes up to 0x3f use background 0, which is already in the line, so their clear pixels
        // can stay unpainted. Code 0x41 uses background 1 and has to cover.
        return code > extended_code_mask ? covering(plain) : plain;
    } else {
        // Black, but sprites still collide with the graphics.
        const bool pairs = mode == mode_invalid_text ? color & color_is_multicolor : mode != mode_invalid_bitmap;
        return {0, pairs ? upper_bits(data) : data, 0xff};
    }
}

background_colors current_backgrounds()
{
    const auto &extra = vicii.ext_background_colors;
    return {uint8_t(vicii.raster.background_color), uint8_t(extra[0]), uint8_t(extra[1]), uint8_t(extra[2])};
}

uint8_t glyph_byte(uint8_t code, bool extended)
{
    return vicii.graphics.char_ptr[8 * (extended ? code & extended_code_mask : code) + vicii.raster.row_counter];
}

// The address counts eight bytes per cell and wraps at 8 KB. With a counter base of 40, column 3
// in row 5 is 8 * 43 + 5 = 349.
unsigned bitmap_address(int column)
{
    return (8 * (vicii.video_counter_base + column) + vicii.raster.row_counter) & bitmap_address_mask;
}

// Bit 12 picks the half, and the rest is the offset in it, since the two pointers need not be
// adjacent in memory.
uint8_t bitmap_byte(unsigned address)
{
    const uint8_t *half = address & bitmap_high_half ? vicii.graphics.bitmap_high_ptr : vicii.graphics.bitmap_low_ptr;
    return half[address % bitmap_high_half];
}

inline uint8_t fetch_byte(int mode, int column, uint8_t code)
{
    const bool extended = mode & mode_bit_extended;
    if (mode & mode_bit_bitmap)
        return bitmap_byte(bitmap_address(column) & (extended ? extended_bitmap_mask : bitmap_address_mask));
    return glyph_byte(code, extended);
}

// Includes the present scroll, so a position taken before a scroll change is stale after it. The
// column is not checked against the width of the line.
uint8_t *cell_position(int column)
{
    return vicii.raster.draw_buffer_ptr + vicii.left_border_width + vicii.raster.horizontal_scroll + 8 * column;
}

uint64_t load_pixels(const uint8_t *position)
{
    uint64_t pixels;
    // The scroll moves cells by single pixels, so positions are often not aligned to eight bytes;
    // memcpy allows that.
    std::memcpy(&pixels, position, sizeof pixels);
    return pixels;
}

void store_pixels(uint8_t *position, uint64_t pixels)
{
    std::memcpy(position, &pixels, sizeof pixels);
}

// What each mode's looks depend on besides the graphics bytes; a change of anything else redraws nothing.
struct mode_inputs {
    int backgrounds;
    bool codes;
    bool colors;
};

// Indexed by mode number, so the rows keep the order of vicii_video_mode. Each row has to agree
// with what decode reads: multicolour text, for example, takes backgrounds 0 to 2 and the colour,
// but not the code.
constexpr std::array<mode_inputs, mode_count> inputs_of_mode{{
    {1, false, true},
    {3, false, true},
    {0, true, false},
    {1, true, true},
    {4, true, true},
    {0, false, true},
    {0, false, false},
    {0, false, false},
}};

template <int mode>
void fetch_cells(raster_cells &cells)
{
    constexpr mode_inputs inputs = inputs_of_mode[mode];
    raster_cells::row graphics;
    for (int column = 0; column < raster_columns; column++)
        graphics[column] = fetch_byte(mode, column, vicii.matrix_buffer[column]);

    // Fields that the mode does not use keep their old contents. draw_cells hands them to decode
    // all the same, which ignores them.
    cells.mode = mode;
    cells.graphics = graphics;
    std::copy_n(current_backgrounds().begin(), inputs.backgrounds, cells.backgrounds.begin());
    if (inputs.codes)
        cells.codes = vicii.matrix_buffer;
    if (inputs.colors)
        cells.colors = vicii.color_buffer;
}

// line is the position of column 0, not of first, and last is included. Nothing is drawn when
// first is beyond last, as can happen when the AVX2 form leaves no remainder.
void draw_text_cells_plain(const raster_cells &cells, int first, int last, uint8_t *line)
{
    const uint64_t background = solid(cells.backgrounds[0]);
    for (int column = first; column <= last; column++)
        store_pixels(line + 8 * column, select_pixels(cells.graphics[column], solid(cells.colors[column]), background));
}

#ifdef VICII_TEXT_CELLS_X86
// Four cells at a time: each byte of graphics and colour goes to the eight pixels of its cell, where a set bit picks
// the colour and a clear one the background.
[[gnu::target("avx2")]] void draw_text_cells_avx2(const raster_cells &cells, int first, int last, uint8_t *line)
{
    // The shuffle works within each 128-bit half. Repeating the four source bytes through the
    // whole register puts bytes 2 and 3 within reach of the upper half.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                            3, 3, 3, 3, 3, 3, 3);
    // In little-endian order the lowest byte is 0x80, so the leftmost pixel of each cell tests bit
    // 7.
    const __m256i bits = _mm256_set1_epi64x(0x0102'0408'1020'4080);
    const __m256i background = _mm256_set1_epi8(char(cells.backgrounds[0]));
    int column = first;
    // Runs only while four whole cells remain, so it never writes beyond last. For columns 0 to 5
    // it draws 0 to 3, and the plain form draws 4 and 5.
    for (; column + 3 <= last; column += 4) {
        uint32_t graphics;
        uint32_t colors;
        std::memcpy(&graphics, &cells.graphics[column], sizeof graphics);
        std::memcpy(&colors, &cells.colors[column], sizeof colors);
        const __m256i set = _mm256_cmpeq_epi8(
            _mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(int(graphics)), spread), bits), bits);
        const __m256i foreground = _mm256_shuffle_epi8(_mm256_set1_epi32(int(colors)), spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + 8 * column),
                            _mm256_blendv_epi8(background, foreground, set));
    }
    draw_text_cells_plain(cells, column, last, line);
}
#endif

template <int mode>
void draw_cells(const raster_cells &cells, int first, int last, raster_mask &mask)
{
    if constexpr (mode == mode_text) {
        // A text cell's foreground is its graphics byte.
        std::copy(&cells.graphics[first], &cells.graphics[last] + 1, &mask[raster_mask_first_column + first]);
        vicii_text_cells().draw(cells, first, last, cell_position(0));
        return;
    }

    const background_colors backgrounds = cells.backgrounds;
    uint8_t *const line = cell_position(0);
    for (int column = first; column <= last; column++) {
        const cell cell = decode<mode>(cells.graphics[column], cells.codes[column], cells.colors[column], backgrounds);
        store_pixels(line + 8 * column, cell.pixels);
        mask[raster_mask_first_column + column] = cell.foreground;
    }
}

// The colour that a cell shows in its clear pixels, used to fill the scroll gap. The column
// indexes matrix_buffer directly, so the caller checks the range first.
int cell_background(int column)
{
    const uint8_t code = vicii.matrix_buffer[column];
    switch (const int mode = vicii.raster.video_mode) {
    case mode_bitmap: return code & color_mask;
    case mode_extended_text: return current_backgrounds()[code >> 6];
    default: return vicii_mode_is_invalid(mode) ? 0 : vicii.raster.background_color;
    }
}

void draw_background(int first, int last)
{
    raster &raster = vicii.raster;
    // The segment is split at the edges of the scrolled graphics. With a left border of 32 and a
    // scroll of 3, the graphics take pixels 35 to 354. Ranges that miss the segment come out with
    // their end before their start, which raster_fill has to accept.
    const int start = vicii.left_border_width + raster.horizontal_scroll;
    const int end = start + graphics_width;
    const int color = vicii_mode_is_invalid(raster.video_mode) ? 0 : raster.background_color;
    raster_fill(raster, first, std::min(last, start - 1), raster.scroll_fill_color);
    raster_fill(raster, std::max(first, start), std::min(last, end - 1), color);
    raster_fill(raster, std::max(first, end), last, raster.scroll_fill_color);

    // Scrolling further right in mid-line opens a gap behind the cell under the beam.
    const int gap = raster.scroll_shift_right;
    const int offset = first - vicii.left_border_width;
    // A gap of 3 for a segment starting at pixel 100 fills pixels 108 to 110. The test on offset
    // keeps the column between 0 and 39.
    if (gap > 0 && offset >= 0 && offset < graphics_width)
        raster_fill(raster, first + 8, first + 8 + gap - 1, cell_background(offset / 8));
}

// For two cells after some changes of mode, the chip still fetches the old way.
constexpr int fetch_mode(int mode, int previous)
{
    switch (mode) {
    case mode_text: return previous == mode_extended_text || previous == mode_bitmap ? previous : mode;
    case mode_multicolor_text: return previous == mode_multicolor_bitmap ? previous : mode;
    case mode_bitmap: return previous == mode_invalid_bitmap || previous == mode_text ? previous : mode;
    case mode_multicolor_bitmap:
        if (previous == mode_multicolor_text || previous == mode_invalid_text)
            return mode_multicolor_text;
        return previous == mode_invalid_multicolor_bitmap ? previous : mode;
    case mode_extended_text: return previous == mode_invalid_bitmap ? previous : mode;
    default: return mode;
    }
}

// Scrolling back in mid-line cuts off the end of a cell.
uint8_t unscrolled_pixels()
{
    // A shift of 3 gives 0xf8, which drops the last three pixels; no shift keeps all eight.
    return uint8_t(0xff << vicii.raster.scroll_shift_left);
}

// Needs the background drawn first, as unpainted pixels are taken from the line. Pixels outside
// kept get the colour that the cell's first pixel had before this store, and are removed from the
// foreground too.
void overlay_cell(int column, const cell &cell, uint8_t kept)
{
    uint8_t *const position = cell_position(column);
    const uint64_t pixels = select_pixels(cell.painted, cell.pixels, load_pixels(position));
    store_pixels(position, select_pixels(kept, pixels, solid(position[0])));
    vicii.raster.foreground_mask[raster_mask_first_column + column] = cell.foreground & kept;
}

template <int mode>
void draw_foreground(int first, int last)
{
    constexpr bool can_be_cut = mode != mode_bitmap && !vicii_mode_is_invalid(mode);
    const uint8_t kept = can_be_cut ? unscrolled_pixels() : 0xff;
    const background_colors backgrounds = current_backgrounds();
    const int source = fetch_mode(mode, vicii.raster.previous_video_mode);
    // A bitmap that leaves extended colour counts on from the address with the two lines held low.
    const bool counts_masked = (mode == mode_bitmap || mode == mode_multicolor_bitmap) && source >= mode_invalid_bitmap;
    unsigned address = bitmap_address(first);

    for (int column = first; column <= last; column++) {
        // After a late bad line the buffers are filled from entry 0. With a first fetched column
        // of 5, column 7 uses entry 2, and columns 0 to 5 all use entry 0.
        const int index = std::max(column - vicii.first_fetched_column, 0);
        const uint8_t code = vicii.matrix_buffer[index];
        const uint8_t color = vicii.color_buffer[index];
        address &= extended_bitmap_mask;
        const uint8_t data = counts_masked ? bitmap_byte(address) : fetch_byte(source, column, code);
        address += 8;

        const cell whole = decode<mode>(data, code, color, backgrounds);
        // A multicolour cell is cut by pixels, not by data, because clearing bits can split a
        // pair: a mask of 0xf8 would turn a third pair 11 into 10, another colour. In a hires cell
        // clearing the bits is enough, and the cut pixels show the cell's own background.
        if (whole.multicolor || kept == 0xff)
            overlay_cell(column, whole, kept);
        else
            overlay_cell(column, decode<mode>(data & kept, code, color, backgrounds), 0xff);
    }
}

uint8_t displayed_idle_byte()
{
    return vicii.raster.blank ? 0 : uint8_t(vicii.idle_byte);
}

// In idle state every cell has the same byte, with code and colour 0, which leaves only a few looks.
void fetch_idle_cells(raster_cells &cells)
{
    const raster &raster = vicii.raster;
    // Only the graphics, the mode and sometimes one background are set here. Drawing may also read
    // codes and colours, so the cells must arrive with zeros there.
    cells.graphics.fill(displayed_idle_byte());
    switch (raster.video_mode) {
    case mode_text:
    case mode_multicolor_text:
    case mode_extended_text:
        cells.mode = mode_text;
        cells.backgrounds[0] = uint8_t(raster.idle_background_color);
        break;
    case mode_multicolor_bitmap:
        cells.mode = mode_multicolor_bitmap;
        cells.backgrounds[0] = uint8_t(raster.background_color);
        break;
    case mode_invalid_multicolor_bitmap: cells.mode = mode_invalid_multicolor_bitmap; break;
    // Hires bitmap with code 0 is black on black, and invalid text with colour 0 is hires, so both
    // look the same as the invalid bitmap.
    default: cells.mode = mode_invalid_bitmap;
    }
}

void draw_idle_cells(const raster_cells &cells, int first, int last, raster_mask &mask)
{
    // Uses the reduced mode stored in the cells, not the raster's current mode.
    vicii_modes.by_video_mode[cells.mode].draw_cells(cells, first, last, mask);
}

void draw_idle_background(int first, int last)
{
    raster_fill(vicii.raster, first, last, vicii.raster.idle_background_color);
}

void draw_idle_foreground(int first, int last)
{
    // Set bits are black and clear ones unpainted, so the idle background stays visible. The cut
    // is made in the data, hence the full mask in overlay_cell.
    const cell cell = hires_cell(displayed_idle_byte() & unscrolled_pixels(), 0, 0);
    for (int column = first; column <= last; column++)
        overlay_cell(column, cell, 0xff);
}

template <int... modes>
constexpr std::array<raster_mode, mode_count> make_modes(std::integer_sequence<int, modes...>)
{
    // The expansion puts the functions for mode n at index n, which lets a mode number index the
    // table.
    return {raster_mode{fetch_cells<modes>, draw_cells<modes>, draw_background, draw_foreground<modes>}...};
}

constexpr auto display_modes = make_modes(std::make_integer_sequence<int, mode_count>{});

} // namespace

constinit const raster_mode_table vicii_modes{
    .by_video_mode = display_modes,
    .idle = {fetch_idle_cells, draw_idle_cells, draw_idle_background, draw_idle_foreground},
};

uint8_t vicii_graphics_byte(int mode, int column)
{
    return fetch_byte(mode, column, vicii.matrix_buffer[column]);
}

const vicii_text_cell_forms vicii_text_cells_plain{.draw = draw_text_cells_plain};

#ifdef VICII_TEXT_CELLS_X86
const vicii_text_cell_forms vicii_text_cells_avx2{.draw = draw_text_cells_avx2};
#else
// Copied from the plain form above, which must therefore stay earlier in this file.
const vicii_text_cell_forms vicii_text_cells_avx2 = vicii_text_cells_plain;
#endif

const vicii_text_cell_forms &vicii_text_cells()
{
    // The AVX2 function is compiled for that instruction set whatever the build's own target, so
    // it may run only after this choice.
    return vector_form_chosen() >= vector_form::avx2 ? vicii_text_cells_avx2 : vicii_text_cells_plain;
}
