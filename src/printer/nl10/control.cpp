// What the NL-10 does with each byte it receives, and its single control codes.
#include "printer/nl10/nl10.h"

#include <algorithm>

namespace
{

constexpr uint8_t column_marker = 0x80; // of the data in a CBM bit image
constexpr int default_tab_distance = 8;
constexpr int last_pica_column = 79;
constexpr int perforation_lines = 6;

// Where a name has two halves, the first is the meaning in CBM mode.
enum control_code : uint8_t {
    null_code = 0,
    bell = 7,
    bit_image_or_back_space = 8,
    double_bit_image_or_tab = 9,
    line_feed = 10,
    vertical_tab = 11,
    form_feed = 12,
    carriage_return = 13,
    expanded_on = 14,
    expanded_off_or_condensed_on = 15,
    set_position = 16,
    second_charset_on = 17,
    reverse_on_or_condensed_off = 18,
    margins_off = 19,
    expanded_line_off = 20,
    repeat_column = 26,
    escape = 27,
    second_charset_off = 145,
    reverse_off = 146,
    skip_perforation = 147,
};

void start_new_line(nl10_state &nl10)
{
    drv_nl10_line_feed(nl10);
    nl10.x = nl10.left_margin;
    nl10.characters_on_line = 0;
}

void horizontal_tab(nl10_state &nl10)
{
    for (const int stop : nl10.horizontal_tabs) {
        const int x = nl10.left_margin + int(stop * drv_nl10_column_width(nl10));
        if (x > nl10.x && x < nl10.right_margin) {
            nl10.x = x;
            return;
        }
    }
}

// Each of these three gives false for a code that is not its own.
bool run_cbm_code(nl10_state &nl10, uint8_t code)
{
    switch (code) {
    case bit_image_or_back_space:
    case double_bit_image_or_tab:
        nl10.graphics = code == bit_image_or_back_space ? nl10_graphics::cbm : nl10_graphics::cbm_double;
        nl10.line_spacing = nl10_seven_needle_spacing;
        break;
    case expanded_on:
    case expanded_off_or_condensed_on:
        nl10.mode.expanded = code == expanded_on;
        if (nl10.in_cbm_bit_image()) {
            nl10.graphics = nl10_graphics::off;
            nl10.line_spacing = nl10_text_spacing;
        }
        break;
    case reverse_on_or_condensed_off: nl10.mode.reverse = true; break;
    case margins_off: nl10.top_margin = nl10.bottom_margin = 0; break;
    case skip_perforation: nl10.bottom_margin = perforation_lines; break;
    default: return false;
    }
    return true;
}

bool run_standard_code(nl10_state &nl10, uint8_t code)
{
    switch (code) {
    case bit_image_or_back_space: nl10.x -= int(drv_nl10_column_width(nl10)); break;
    case double_bit_image_or_tab: horizontal_tab(nl10); break;
    case expanded_on: nl10.mode.expanded_line = true; break;
    case expanded_line_off: nl10.mode.expanded_line = false; break;
    case expanded_off_or_condensed_on: nl10.mode.condensed = true; break;
    case reverse_on_or_condensed_off: nl10.mode.condensed = false; break;
    default: return false;
    }
    return true;
}

bool run_common_code(nl10_state &nl10, uint8_t code)
{
    switch (code) {
    case line_feed: drv_nl10_line_feed(nl10); break;
    case vertical_tab: drv_nl10_vertical_tab(nl10); break;
    case form_feed: drv_nl10_eject_page(nl10); break;
    case carriage_return:
        start_new_line(nl10);
        nl10.mode.expanded_line = nl10.mode.quote = false;
        break;
    case second_charset_on:
    case second_charset_off:
        nl10.mode.second_charset = code == second_charset_on;
        drv_nl10_select_charset(nl10);
        break;
    case reverse_off: nl10.mode.reverse = false; break;
    case null_code:
    case bell:
    case margins_off:
    case expanded_line_off:
    case skip_perforation: break;
    default: return false;
    }
    return true;
}

void run_code_with_parameters(nl10_state &nl10, uint8_t code, uint8_t first, uint8_t second)
{
    const auto digit = [](uint8_t byte) { return byte >= '0' && byte <= '9' ? byte - '0' : 0; };
    if (code == set_position) {
        nl10.x = nl10_left_edge + nl10_pica_width * std::min(10 * digit(first) + digit(second), last_pica_column);
    } else if (nl10.in_cbm_bit_image() && (second & column_marker)) {
        for (int copy = 0; copy < first; copy++)
            drv_nl10_draw_graphics_column(nl10, second);
    }
}

// False for a character that is to be printed.
bool drv_nl10_process_byte(nl10_state &nl10, uint8_t byte)
{
    byte_vector &command = nl10.command;
    const uint8_t code = command.empty() ? byte : command[0];
    if (code != escape && code != set_position && code != repeat_column)
        return (nl10.mode.standard ? run_standard_code : run_cbm_code)(nl10, code) || run_common_code(nl10, code);

    command.push_back(byte);
    if (code == escape) {
        drv_nl10_escape(nl10);
    } else if (command.size() == 3) {
        run_code_with_parameters(nl10, code, command[1], command[2]);
        command.clear();
    }
    return true;
}

bool take_as_bit_image(nl10_state &nl10, uint8_t byte)
{
    const bool is_cbm = nl10.in_cbm_bit_image();
    if (nl10.graphics == nl10_graphics::off || (is_cbm && !(nl10.command.empty() && (byte & column_marker))))
        return false;
    drv_nl10_draw_graphics_column(nl10, byte);
    if (!is_cbm && --nl10.graphics_count == 0)
        nl10.graphics = nl10_graphics::off;
    return true;
}

// In a listing, the control codes between quotes are spelled out.
bool take_as_quoted_code(nl10_state &nl10, uint8_t byte)
{
    const auto name = nl10.mode.quote && !nl10.spelling_code ? drv_nl10_quoted_name(byte) : std::nullopt;
    if (!name)
        return false;
    nl10.spelling_code = true;
    for (const uint8_t letter : *name)
        drv_nl10_write_byte(nl10, letter);
    nl10.spelling_code = false;
    return true;
}

} // namespace

void drv_nl10_write_byte(nl10_state &nl10, uint8_t byte)
{
    if (take_as_bit_image(nl10, byte) || take_as_quoted_code(nl10, byte))
        return;

    drv_nl10_skip_top_margin(nl10);
    nl10.x = std::max(nl10.x, nl10.left_margin);
    if (nl10.x + drv_nl10_char_width(nl10, byte) > nl10.right_margin)
        start_new_line(nl10);
    drv_nl10_skip_bottom_margin(nl10);

    if (drv_nl10_process_byte(nl10, byte))
        return;
    if (byte == '"')
        nl10.mode.quote = !nl10.mode.quote;
    drv_nl10_print_char(nl10, byte);
    nl10.characters_on_line++;
}

void drv_nl10_reset_state(nl10_state &nl10)
{
    nl10.command.clear();
    nl10.mode = {};
    nl10.scale = 1;
    nl10.enlarge_part = nl10_enlarge_part::all;
    nl10.graphics = nl10_graphics::off;

    nl10.x = nl10.left_margin = nl10_left_edge;
    nl10.right_margin = nl10_right_edge;
    nl10.characters_on_line = 0;
    nl10.horizontal_tabs.clear();
    for (int stop = 1; stop <= int(nl10_max_tab_stops); stop++)
        nl10.horizontal_tabs.push_back(stop * default_tab_distance);

    nl10.band.assign(nl10_band_height, {});
    nl10.line = 1;
    nl10.line_spacing = nl10_text_spacing;
    nl10.top_margin = nl10.bottom_margin = 0;
    nl10.vertical_tabs.clear();
}
