// The Star NL-10 with its Commodore interface: the state of one printer, and what the parts of its driver share.
// It speaks the codes of Commodore's printers (CBM mode) and an Epson-like set of escape sequences.
#pragma once

#include "printer/output.h"

#include <bitset>
#include <deque>

// The page has 300 pixels to the inch across and 288 raster rows down. Needles are 1/72 inch apart.
constexpr int nl10_page_width = 2432;
constexpr int nl10_page_height = 3172;
constexpr int nl10_left_edge = 16;
constexpr int nl10_right_edge = 2416;
constexpr int nl10_pica_width = 30;
constexpr int nl10_needle_pitch = 4;
constexpr int nl10_band_height = 145; // the tallest character

// Line spacings, in 1/216 inch.
constexpr int nl10_text_spacing = 36;
constexpr int nl10_seven_needle_spacing = 21;

constexpr size_t nl10_max_tab_stops = 40;
constexpr int nl10_international_sets = 8;
constexpr int nl10_first_download_code = 32;
constexpr int nl10_download_count = 96;

// A glyph is a header byte and its columns, with the top needle in bit 7. NLQ has two passes of half-dot columns, the
// second half a dot lower.
constexpr int nl10_draft_columns = 11;
constexpr int nl10_nlq_columns = 23;
using nl10_draft_glyph = std::array<uint8_t, 1 + nl10_draft_columns>;
using nl10_nlq_glyph = std::array<uint8_t, 1 + 2 * nl10_nlq_columns>;

// Without this bit of the header a glyph sits lower, for its descender.
constexpr uint8_t nl10_upper_needles = 0x80;

// The header also holds the columns of proportional print.
constexpr int nl10_start_column(uint8_t header)
{
    return header >> 4 & 7;
}

constexpr int nl10_end_column(uint8_t header)
{
    return header & 15;
}

struct nl10_mode {
    bool nlq = false;
    bool elite = false;
    bool condensed = false;
    bool expanded = false;
    bool expanded_line = false; // until the next carriage return
    bool underline = false;
    bool superscript = false;
    bool subscript = false;
    bool italic = false;
    bool double_strike = false;
    bool emphasized = false;
    bool proportional = false;
    bool download_set = false;
    bool standard = false; // as opposed to CBM mode
    bool second_charset = false;
    bool reverse = false;
    bool quote = false;
    bool slashed_zero = false;
};

// Bit images by their dots to the inch. The first six have a byte count; the CBM modes last until a code ends them.
enum class nl10_graphics { off, dpi_60, dpi_120, dpi_240, dpi_80, dpi_72, dpi_90, cbm, cbm_double, cbm_reverse };

enum class nl10_enlarge_part { all, upper_half, lower_half };

struct nl10_downloads {
    std::array<nl10_draft_glyph, nl10_download_count> draft{};
    std::array<nl10_nlq_glyph, nl10_download_count> nlq{};
};

struct nl10_state {
    unsigned printer = 0;
    byte_vector command; // the control code or escape sequence that is being collected
    byte_vector macro;
    bool playing_macro = false;
    bool spelling_code = false; // a quoted control code is being replaced by its name

    nl10_mode mode;
    int scale = 1;
    nl10_enlarge_part enlarge_part = nl10_enlarge_part::all;
    int international_set = 0;
    std::array<uint8_t, 256> character_map{};
    nl10_downloads downloads;

    nl10_graphics graphics = nl10_graphics::off;
    unsigned graphics_count = 0; // bytes still expected, or columns printed in a CBM mode

    int x = nl10_left_edge;
    int left_margin = nl10_left_edge;
    int right_margin = nl10_right_edge;
    unsigned characters_on_line = 0;
    std::vector<int> horizontal_tabs; // in characters

    // The rows under the print head; the first is the next to leave the printer.
    std::deque<std::bitset<nl10_page_width>> band = decltype(band)(nl10_band_height);
    int page_row = 0; // rows of this page that have left
    int step_counter = 0;
    int line_spacing = nl10_text_spacing;
    int line = 1;
    int top_margin = 0; // in lines, as are the next two
    int bottom_margin = 0;
    std::vector<int> vertical_tabs;

    bool in_cbm_bit_image() const { return graphics >= nl10_graphics::cbm; }
    int horizontal_scale() const { return mode.expanded || mode.expanded_line ? 2 * scale : scale; }
};

extern log_source nl10_log;

// control.cpp

void drv_nl10_write_byte(nl10_state &nl10, uint8_t byte);

// Keeps the downloaded characters and the position of the paper.
void drv_nl10_reset_state(nl10_state &nl10);

// escape.cpp

// Carries out the escape sequence in `command` and empties that, if the sequence is complete.
void drv_nl10_escape(nl10_state &nl10);

// font.cpp

void drv_nl10_load_rom();

// Rebuilds the character map from the mode and the international set.
void drv_nl10_select_charset(nl10_state &nl10);

// A draft or an NLQ glyph, as the mode asks; empty for a code that has none.
byte_view drv_nl10_find_glyph(const nl10_state &nl10, uint8_t code);

// In pixels. The column is the width of a space without proportional spacing.
double drv_nl10_char_width(const nl10_state &nl10, uint8_t code);
double drv_nl10_column_width(const nl10_state &nl10);

// What the ROM prints for a control code between quotes.
std::optional<byte_view> drv_nl10_quoted_name(uint8_t code);

void drv_nl10_download_glyph(nl10_state &nl10, uint8_t code, byte_view data);
void drv_nl10_download_rom_glyphs(nl10_state &nl10);

// draw.cpp

void drv_nl10_print_char(nl10_state &nl10, uint8_t code);
void drv_nl10_draw_graphics_column(nl10_state &nl10, uint8_t byte);

// paper.cpp

void drv_nl10_line_feed(nl10_state &nl10);
void drv_nl10_eject_page(nl10_state &nl10);
void drv_nl10_vertical_tab(nl10_state &nl10);

// A margin that leaves no line on the page has no effect.
void drv_nl10_skip_top_margin(nl10_state &nl10);
void drv_nl10_skip_bottom_margin(nl10_state &nl10);
