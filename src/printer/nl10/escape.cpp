// The NL-10's escape sequences: ESC, a command byte and its parameters.
#include "printer/nl10/nl10.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace
{

constexpr uint8_t escape = 27;
// Bytes 0 and 1 of a sequence are ESC and the command.
constexpr size_t parameters_start = 2;

constexpr uint8_t play_macro = 1;
constexpr uint8_t macro_end = 30;
// A macro that reaches this size is complete even without its end byte.
constexpr size_t macro_size = 16;

using parameters = byte_view;

// Switches take 0 and 1 as bytes or as digits.
std::optional<bool> switch_position(uint8_t byte)
{
    if (byte == 0 || byte == '0')
        return false;
    if (byte == 1 || byte == '1')
        return true;
    return std::nullopt;
}

template <bool nl10_mode::*flag, bool value>
void set_flag(nl10_state &nl10, parameters)
{
    nl10.mode.*flag = value;
}

// A parameter that is neither 0 nor 1, as byte or digit, leaves the flag as it was.
template <bool nl10_mode::*flag>
void switch_flag(nl10_state &nl10, parameters bytes)
{
    nl10.mode.*flag = switch_position(bytes[0]).value_or(nl10.mode.*flag);
}

// For flags that the character map depends on: without the rebuild, the old glyphs would go on
// printing.
template <bool nl10_mode::*flag>
void switch_charset_flag(nl10_state &nl10, parameters bytes)
{
    switch_flag<flag>(nl10, bytes);
    drv_nl10_select_charset(nl10);
}

// The second parameter has to be 0, or the command is ignored.
void switch_download_set(nl10_state &nl10, parameters bytes)
{
    if (bytes[1] == 0)
        switch_flag<&nl10_mode::download_set>(nl10, bytes);
}

void select_script(nl10_state &nl10, parameters bytes)
{
    if (const auto subscript = switch_position(bytes[0])) {
        nl10.mode.subscript = *subscript;
        nl10.mode.superscript = !*subscript;
    }
}

// Three of the styles are only ever switched on here.
void select_print_mode(nl10_state &nl10, parameters bytes)
{
    // For example, 0x21 has bits 0 and 5 set: elite and expanded go on, condensed and underline go
    // off, and the other three keep their state.
    const std::bitset<8> style = bytes[0];
    nl10.mode.elite = style[0];
    nl10.mode.proportional |= style[1];
    nl10.mode.condensed = style[2];
    nl10.mode.emphasized |= style[3];
    nl10.mode.double_strike |= style[4];
    nl10.mode.expanded = style[5];
    nl10.mode.underline = style[7];
}

void select_enlargement(nl10_state &nl10, parameters bytes)
{
    using enum nl10_enlarge_part;
    // The parameter is the index: 1 prints whole characters at double size, 5 the lower half of
    // double size characters. Larger numbers than 6 change nothing.
    constexpr std::pair<int, nl10_enlarge_part> sizes[]{
        {1, all}, {2, all}, {4, all}, {2, upper_half}, {4, upper_half}, {2, lower_half}, {4, lower_half}};
    if (bytes[0] < std::size(sizes))
        std::tie(nl10.scale, nl10.enlarge_part) = sizes[bytes[0]];
}

void select_international_set(nl10_state &nl10, parameters bytes)
{
    // The font code uses the number as a table index, so one out of range must not be stored.
    if (bytes[0] < nl10_international_sets)
        nl10.international_set = bytes[0];
    drv_nl10_select_charset(nl10);
}

void copy_rom_characters(nl10_state &nl10, parameters bytes)
{
    if (std::ranges::max(bytes) == 0)
        drv_nl10_download_rom_glyphs(nl10);
}

void set_dot_position(nl10_state &nl10, parameters bytes)
{
    constexpr int dot_width = 5;
    constexpr int last_dot = 479;
    // The high byte comes first here, unlike in the counts of bit images. Dots are 1/60 inch,
    // which is 5 pixels: the bytes 1 and 44 make 300, so x becomes 16 + 1500 = 1516. The last dot
    // gives 2411, still left of the right edge.
    nl10.x = nl10_left_edge + dot_width * std::min(bytes[0] << 8 | bytes[1], last_dot);
}

void set_left_margin(nl10_state &nl10, parameters bytes)
{
    // The margin is stored in pixels at the present character width, so a later change of pitch
    // does not move it. Ten pica columns give 16 + 300 = 316.
    nl10.left_margin = nl10_left_edge + int(bytes[0] * drv_nl10_column_width(nl10));
}

void set_right_margin(nl10_state &nl10, parameters bytes)
{
    // 80 pica columns end at 16 + 2400 = 2416, exactly the right edge; anything wider is cut to
    // that.
    nl10.right_margin = std::min(nl10_left_edge + int(bytes[0] * drv_nl10_column_width(nl10)), nl10_right_edge);
}

template <int spacing>
void set_line_spacing(nl10_state &nl10, parameters)
{
    nl10.line_spacing = spacing;
}

void feed_once(nl10_state &nl10, parameters bytes)
{
    // The parameter counts for this one feed, after which the previous spacing is put back.
    const int spacing = std::exchange(nl10.line_spacing, bytes[0]);
    drv_nl10_line_feed(nl10);
    nl10.line_spacing = spacing;
}

// The last byte only ended the list and is dropped: 10, 20, 0 sets stops at 10 and 20. A lone 0
// clears them all.
template <std::vector<int> nl10_state::*stops>
void set_tab_stops(nl10_state &nl10, parameters bytes)
{
    (nl10.*stops).assign(bytes.begin(), bytes.end() - 1);
}

void start_counted_image(nl10_state &nl10, nl10_graphics graphics, parameters count)
{
    // Low byte first: 44 and 1 announce 300 bytes. With a count of zero no data will follow, so
    // graphics must stay off.
    nl10.graphics_count = count[0] | count[1] << 8;
    nl10.graphics = nl10.graphics_count > 0 ? graphics : nl10_graphics::off;
}

template <nl10_graphics graphics>
void start_bit_image(nl10_state &nl10, parameters bytes)
{
    start_counted_image(nl10, graphics, bytes);
}

void select_bit_image(nl10_state &nl10, parameters bytes)
{
    using enum nl10_graphics;
    // Indexed by the first parameter, so 4 selects 80 dots to the inch. The byte count is in the
    // two parameters after it.
    constexpr std::array densities{dpi_60, dpi_120, dpi_120, dpi_240, dpi_80, dpi_72, dpi_90};
    start_counted_image(nl10, bytes[0] < densities.size() ? densities[bytes[0]] : off, bytes.subspan(1));
}

void start_reverse_bit_image(nl10_state &nl10, parameters)
{
    // This mode belongs to the CBM codes and has no byte count; in standard mode the command does
    // nothing.
    if (!nl10.mode.standard)
        nl10.graphics = nl10_graphics::cbm_reverse;
}

// A zero, the first and the last code, and a glyph. The sequence stays open for the glyph of the next code.
constexpr size_t download_header_size = 3;

// Stores one glyph and then writes the header for the next code back into `command`, so that the
// bytes that follow are collected as its glyph. With 0, 65, 67 the first glyph goes to 65, the
// header becomes 0, 66, 67, and the sequence ends after 67. As `code` is below `last` when it is
// raised, it cannot overflow.
void download_character(nl10_state &nl10, parameters bytes)
{
    const uint8_t code = bytes[1];
    const uint8_t last = bytes[2];
    drv_nl10_download_glyph(nl10, code, bytes.subspan(download_header_size));
    if (code < last)
        nl10.command = {escape, '&', 0, uint8_t(code + 1), last};
}

// A macro cannot call itself.
void record_or_play_macro(nl10_state &nl10, parameters bytes)
{
    if (bytes[0] != play_macro) {
        // There is no separate byte for recording: the first parameter is already the first byte
        // of the macro. If that is the end byte, the macro becomes empty.
        nl10.macro.assign(bytes.begin(), std::ranges::find(bytes, macro_end));
    } else if (!std::exchange(nl10.playing_macro, true)) {
        // Plays a copy, because the macro may contain the command that records a new one, which
        // would change the vector during the loop.
        for (const uint8_t byte : byte_vector(nl10.macro))
            drv_nl10_write_byte(nl10, byte);
        nl10.playing_macro = false;
    }
}

// Logs the sequence in decimal, so ESC 'a' 1 appears as "27 97 1".
void warn_not_implemented(const char *what, uint8_t command, parameters bytes)
{
    std::string numbers = std::to_string(escape) + " " + std::to_string(command);
    for (const uint8_t byte : bytes)
        numbers += " " + std::to_string(byte);
    log_warning(nl10_log, "Command '%s' (%s) not implemented.", what, numbers.c_str());
}

// The length is only logged. A first byte other than 0 is a number of lines; a 0 is followed by
// the number of inches.
void set_page_length(nl10_state &, parameters bytes)
{
    warn_not_implemented(bytes[0] != 0 ? "set page length to n lines" : "set page length to n inches", 'C', bytes);
}

struct escape_command {
    uint8_t command;
    size_t parameter_count; // the least, where is_complete() has more to say
    // Null for a command that is recognised, so that its parameters are consumed, but only logged.
    void (*run)(nl10_state &nl10, parameters bytes);
    const char *not_implemented = nullptr; // what a command without `run` would do
};

// Searched by command byte, so the order is free. The parameter counts have to cover each index
// that the handlers read. Spacings are stored in 1/216 inch, which is why 'A', counting in 1/72
// inch, multiplies by 3: a parameter of 12 gives 36, the normal text spacing.
constexpr escape_command escape_commands[]{
    {10, 0, nullptr, "reverse paper one line"},
    {12, 0, nullptr, "reverse paper to top of page"},
    {15, 0, set_flag<&nl10_mode::condensed, true>},
    {16, 2, set_dot_position},
    {18, 0, start_reverse_bit_image},
    {25, 1, nullptr, "auto-feed mode control"},
    {'!', 1, select_print_mode},
    {'%', 2, switch_download_set},
    {'&', download_header_size, download_character},
    {'*', 3, select_bit_image},
    {'+', 1, record_or_play_macro},
    {'-', 1, switch_flag<&nl10_mode::underline>},
    {'0', 0, set_line_spacing<27>},
    {'1', 0, set_line_spacing<nl10_seven_needle_spacing>},
    {'2', 0, set_line_spacing<nl10_text_spacing>},
    {'3', 1, [](nl10_state &nl10, parameters bytes) { nl10.line_spacing = bytes[0]; }},
    {'4', 0, set_flag<&nl10_mode::italic, true>},
    {'5', 0, set_flag<&nl10_mode::italic, false>},
    {':', 3, copy_rom_characters},
    {'@', 0, [](nl10_state &nl10, parameters) { drv_nl10_reset_state(nl10); }},
    {'A', 1, [](nl10_state &nl10, parameters bytes) { nl10.line_spacing = 3 * bytes[0]; }},
    {'B', 1, set_tab_stops<&nl10_state::vertical_tabs>},
    {'C', 1, set_page_length},
    {'D', 1, set_tab_stops<&nl10_state::horizontal_tabs>},
    {'E', 0, set_flag<&nl10_mode::emphasized, true>},
    {'F', 0, set_flag<&nl10_mode::emphasized, false>},
    {'G', 0, set_flag<&nl10_mode::double_strike, true>},
    {'H', 0, set_flag<&nl10_mode::double_strike, false>},
    {'J', 1, feed_once},
    {'K', 2, start_bit_image<nl10_graphics::dpi_60>},
    {'L', 2, start_bit_image<nl10_graphics::dpi_120>},
    {'M', 0, set_flag<&nl10_mode::elite, true>},
    {'N', 1, [](nl10_state &nl10, parameters bytes) { nl10.bottom_margin = bytes[0]; }},
    {'O', 0, [](nl10_state &nl10, parameters) { nl10.top_margin = nl10.bottom_margin = 0; }},
    {'P', 0, set_flag<&nl10_mode::elite, false>},
    {'Q', 1, set_right_margin},
    {'R', 1, select_international_set},
    {'S', 1, select_script},
    {'T', 0, [](nl10_state &nl10, parameters) { nl10.mode.superscript = nl10.mode.subscript = false; }},
    {'W', 1, switch_flag<&nl10_mode::expanded>},
    {'Y', 2, start_bit_image<nl10_graphics::dpi_120>},
    {'Z', 2, start_bit_image<nl10_graphics::dpi_240>},
    {']', 1, switch_charset_flag<&nl10_mode::standard>},
    {'a', 1, nullptr, "set horizontal alignment"},
    {'h', 1, select_enlargement},
    {'l', 1, set_left_margin},
    {'p', 1, switch_flag<&nl10_mode::proportional>},
    {'r', 1, [](nl10_state &nl10, parameters bytes) { nl10.top_margin = bytes[0]; }},
    {'x', 1, switch_flag<&nl10_mode::nlq>},
    {'~', 1, switch_charset_flag<&nl10_mode::slashed_zero>},
};

// Decides by the bytes collected so far whether the sequence has ended. Most commands have a fixed
// length; the switch handles those whose length depends on the mode or on the parameters
// themselves.
bool is_complete(const nl10_state &nl10, const escape_command &entry, parameters bytes)
{
    const size_t count = bytes.size();
    // The cases below read the first and the last parameter, so this test has to come before them.
    if (count < entry.parameter_count)
        return false;
    switch (entry.command) {
    case '&':
        // The glyph takes 12 bytes in draft and 47 in NLQ, so the mode decides how many are
        // awaited.
        return count == download_header_size + (nl10.mode.nlq ? sizeof(nl10_nlq_glyph) : sizeof(nl10_draft_glyph));
    // Playing takes a second byte, whose value is not looked at. Recording runs to the end byte or
    // to 16 bytes.
    case '+': return bytes[0] == play_macro ? count == 2 : bytes.back() == macro_end || count == macro_size;
    case 'B':
    // Stops must rise, so the first byte that is not above its predecessor ends the list: 10, 20,
    // 5 is complete. The first byte is compared with 0. After 40 stops, one more byte ends the
    // list whatever its value.
    case 'D': return bytes.back() <= (count > 1 ? bytes[count - 2] : 0) || count > nl10_max_tab_stops;
    case 'C': return bytes[0] != 0 || count == 2;
    default: return true;
    }
}

} // namespace

void drv_nl10_escape(nl10_state &nl10)
{
    if (nl10.command.size() < parameters_start)
        return;
    const uint8_t command = nl10.command[1];
    const escape_command *entry = std::ranges::find(escape_commands, command, &escape_command::command);
    // The length of an unknown command is not known either, so the sequence is dropped after its
    // command byte.
    if (entry == std::end(escape_commands)) {
        log_warning(nl10_log, "Unsupported escape-sequence: %i %i", escape, command);
        nl10.command.clear();
        return;
    }
    if (!is_complete(nl10, *entry, byte_view{nl10.command}.subspan(parameters_start)))
        return;

    // The sequence is taken out of the state before it runs, since a handler may fill `command`
    // again: a download leaves the next header there, and a macro can collect sequences of its
    // own. The local copy also keeps `bytes` valid meanwhile.
    const byte_vector sequence = std::exchange(nl10.command, {});
    const parameters bytes = byte_view{sequence}.subspan(parameters_start);
    if (entry->run)
        entry->run(nl10, bytes);
    else
        warn_not_implemented(entry->not_implemented, command, bytes);
}
