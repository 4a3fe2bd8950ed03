// The NL-10's characters: the fonts of its ROM, the maps from codes to glyphs, and downloaded glyphs.
#include "printer/nl10/nl10.h"

#include "core/system_file.h"

#include <algorithm>

namespace
{

constexpr size_t rom_size = 0x8000;
constexpr size_t banner_offset = 0x3c7c;
constexpr char banner[] = "STAR NL-10C VER 1.1";
constexpr size_t quoted_names_offset = 0x428c;
constexpr uint8_t quoted_name_end = 0xff;

constexpr size_t glyph_count = 200;
constexpr size_t nlq_glyphs_in_rom = 129; // the rest are graphics characters, which NLQ takes from the draft font
// A header and the 23 columns of one pass, so a whole glyph is spread over two records.
constexpr size_t nlq_record_size = 1 + nl10_nlq_columns;
// Glyph numbers end at 199, so this value cannot be mistaken for one.
constexpr uint8_t no_glyph = 0xff;
constexpr uint8_t slashed_zero_glyph = 31;

using nlq_font = std::array<nl10_nlq_glyph, glyph_count>;

std::array<uint8_t, rom_size> rom;
nlq_font roman_font;
nlq_font italic_font;

// The order is that of the columns in `first_glyph`.
enum charset { standard_charset, cbm_charset, cbm_second_charset, charset_count };

// Runs of codes that have consecutive glyphs.
struct code_range {
    // A code's glyph is the first glyph of its set plus the distance from `first`. In the range
    // from 65 to 90, code 70 is glyph 70 in the first CBM set and 97 + 5 = 102 in the second.
    uint8_t first;
    uint8_t last;
    std::array<uint8_t, charset_count> first_glyph;
};

// clang-format off
constexpr code_range code_ranges[]{
    { 32,  64, { 32,  32,  32}},
    { 65,  90, { 65,  65,  97}},
    { 91,  91, { 91,  91,  91}},
    { 92,  92, { 92,   6,   6}},
    { 93,  93, { 93,  93,  93}},
    { 94,  95, { 94, 127, 127}},
    { 96,  96, { 96, 134, 134}},
    { 97, 122, { 97, 135,  65}},
    {123, 126, {123, 161, 129}},
    {127, 127, { 32, 165, 133}},
    {160, 160, { 32,  32,  32}},
    {161, 168, {167, 167, 167}},
    {169, 169, {199, 175, 199}},
    {170, 191, {176, 176, 176}},
    {192, 192, {134, 134, 134}},
    {193, 218, { 65, 135,  65}},
    {219, 223, {129, 161, 129}},
    {224, 224, { 32,  32,  32}},
    {225, 232, {167, 167, 167}},
    {233, 233, {199, 175, 199}},
    {234, 254, {176, 176, 176}},
    {255, 255, {132, 164, 132}},
};

// The glyphs of the national codes in the sets 1 to 7; set 0 is the table above.
constexpr uint8_t national_codes[]{35, 36, 64, 91, 92, 93, 123, 124, 125, 126};
// A row for each set and a column for each national code: in set 2, code 91 is in row 1, column 3,
// and gets glyph 0x17.
constexpr uint8_t national_glyphs[nl10_international_sets - 1][std::size(national_codes)]{
    {0x23, 0x24, 0x40, 0x5b, 0x5c, 0x5d, 0x7b, 0x7c, 0x7d, 0x7e},
    {0x23, 0x24, 0x10, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x11},
    {0x23, 0x24, 0x40, 0x12, 0x14, 0x0d, 0x13, 0x15, 0x0e, 0x7e},
    {0x23, 0x24, 0x00, 0x05, 0x0f, 0x10, 0x1e, 0x02, 0x01, 0x16},
    {0x23, 0x0b, 0x1d, 0x17, 0x18, 0x0d, 0x1a, 0x1b, 0x0e, 0x1c},
    {0x23, 0x24, 0x40, 0x05, 0x5c, 0x1e, 0x00, 0x03, 0x01, 0x04},
    {0x0c, 0x24, 0x40, 0x07, 0x09, 0x08, 0x16, 0x0a, 0x7d, 0x7e},
};
// clang-format on

// The national codes from 123 on appear again from 219 on. The first CBM set keeps its graphics in both places.
void apply_international_set(nl10_state &nl10, charset base)
{
    // Code 123 is mirrored at 123 + 96 = 219. In set 2 both get glyph 0x1a, except in the first
    // CBM set, where both keep what the table gave them.
    constexpr int first_mirrored_code = 123;
    constexpr int mirror_distance = 96;
    for (size_t i = 0; i < std::size(national_codes); i++) {
        const int code = national_codes[i];
        // Set 0 has no row, so the caller must not come here with it.
        const uint8_t glyph = national_glyphs[nl10.international_set - 1][i];
        if (code < first_mirrored_code)
            nl10.character_map[code] = glyph;
        else if (base != cbm_charset)
            nl10.character_map[code] = nl10.character_map[code + mirror_distance] = glyph;
    }
}

// The draft font starts at the beginning of the ROM with 12 bytes to a glyph, so glyph 65 is at
// 780.
byte_view draft_glyph(size_t number)
{
    return byte_view{rom}.subspan(number * sizeof(nl10_draft_glyph), sizeof(nl10_draft_glyph));
}

// Builds an NLQ glyph from every second draft column, writing each of them twice, two half-dot
// columns apart. Draft column 0 goes to 0 and 2, column 10 to 20 and 22, the last one; the odd
// columns stay blank. Both passes get the same dots. The header matters only for its needle bit,
// as NLQ widths do not depend on its columns.
nl10_nlq_glyph nlq_from_draft(byte_view draft)
{
    nl10_nlq_glyph glyph{uint8_t(draft[0] & nl10_upper_needles ? 0xff : 0x00)};
    for (const int pass_start : {1, 1 + nl10_nlq_columns}) {
        for (int column = 0; column < nl10_draft_columns; column += 2)
            glyph[pass_start + 2 * column] = glyph[pass_start + 2 * column + 2] = draft[1 + column];
    }
    return glyph;
}

void build_nlq_font(nlq_font &font, size_t first_pass_offset, size_t second_pass_offset)
{
    for (size_t number = 0; number < nlq_glyphs_in_rom; number++) {
        const size_t record = number * nlq_record_size;
        // The first copy takes the header and 23 columns and returns the place where the second
        // pass begins. The second record has a header too, which is skipped.
        const auto second_pass = std::copy_n(&rom[first_pass_offset + record], nlq_record_size, font[number].begin());
        std::copy_n(&rom[second_pass_offset + record + 1], nl10_nlq_columns, second_pass);
    }
    for (size_t number = nlq_glyphs_in_rom; number < glyph_count; number++)
        font[number] = nlq_from_draft(draft_glyph(number));
}

bool is_download_code(int code)
{
    return code >= nl10_first_download_code && code < nl10_first_download_code + nl10_download_count;
}

// In pixels at 300 to the inch: 30 is 10 characters to the inch, 25 is 12 and 15 is 20. NLQ comes
// first, so elite and condensed have no effect on it.
double unscaled_width(const nl10_mode &mode)
{
    if (mode.nlq)
        return nl10_pica_width;
    if (mode.elite)
        return mode.condensed ? 15 : 25;
    return mode.condensed ? 17.5 : nl10_pica_width;
}

// Accepts an end column from 4 to 11 that is at least 4 beyond the start. Otherwise the glyph gets
// columns 0 to 10 and keeps its needle bit: 0xb5 starts at 3 and ends at 5, so it becomes 0x8a.
uint8_t checked_header(uint8_t header)
{
    constexpr int least_width = 4;
    constexpr uint8_t default_columns = 10;
    const int start = nl10_start_column(header);
    const int end = nl10_end_column(header);
    if (end < least_width || end > nl10_draft_columns)
        log_warning(nl10_log, "Illegal prop-end value: %u\n", end);
    else if (end - start < least_width)
        log_warning(nl10_log, "Illegal character width: (s=%u, e=%u)\n", start, end);
    else
        return header;
    return (header & nl10_upper_needles) | default_columns;
}

// A needle cannot fire in two columns running.
void remove_adjacent_dots(std::span<uint8_t> columns)
{
    for (unsigned column = 1; column < columns.size(); column++) {
        // The column before has already been thinned, so a run loses every second dot: three
        // columns of 0x80 become 0x80, 0, 0x80.
        const uint8_t adjacent = columns[column] & columns[column - 1];
        for (unsigned row = 0; row < 8; row++) {
            if (adjacent & 0x80 >> row)
                log_warning(nl10_log, "Illegal dot col=%u, row=%u\n", column + 1, row + 1);
        }
        columns[column] ^= adjacent;
    }
}

} // namespace

void drv_nl10_load_rom()
{
    constexpr const char *rom_name = "nl10-cbm";
    if (system_file_load_rom(rom_name, rom, rom.size()) < 0) {
        log_error(nl10_log, "Could not load NL-10 ROM file '%s'.", rom_name);
        return;
    }
    // The comparison includes the zero byte that ends the string. A mismatch is only logged, and
    // the ROM is used all the same.
    if (!std::equal(std::begin(banner), std::end(banner), &rom[banner_offset]))
        log_warning(nl10_log, "Invalid NL-10 ROM file.");
    // The 200 draft glyphs fill 0x0960 bytes, and each block of 129 NLQ records takes 0x0c18. The
    // first passes of roman and italic come next, then the second passes in the same order.
    build_nlq_font(roman_font, 0x0960, 0x2190);
    build_nlq_font(italic_font, 0x1578, 0x2da8);
}

// Has to be called after a change to the standard, second charset or slashed zero flag or to the
// international set. The steps overwrite each other, so their order counts: base table, national
// codes, then the slashed zero.
void drv_nl10_select_charset(nl10_state &nl10)
{
    const charset cbm = nl10.mode.second_charset ? cbm_second_charset : cbm_charset;
    const charset base = nl10.mode.standard ? standard_charset : cbm;
    nl10.character_map.fill(no_glyph);
    for (const code_range &range : code_ranges) {
        for (int code = range.first; code <= range.last; code++)
            nl10.character_map[code] = uint8_t(range.first_glyph[base] + code - range.first);
    }
    if (nl10.international_set > 0)
        apply_international_set(nl10, base);
    if (nl10.mode.slashed_zero)
        nl10.character_map['0'] = slashed_zero_glyph;
}

// The result is a view into the fonts or into the state's downloads, so it must not outlive the
// state. Its length differs between draft and NLQ. A downloaded glyph takes precedence over
// italic.
byte_view drv_nl10_find_glyph(const nl10_state &nl10, uint8_t code)
{
    const uint8_t number = nl10.character_map[code];
    if (number == no_glyph)
        return {};
    if (nl10.mode.download_set && is_download_code(code)) {
        const int slot = code - nl10_first_download_code;
        return nl10.mode.nlq ? byte_view{nl10.downloads.nlq[slot]} : byte_view{nl10.downloads.draft[slot]};
    }
    if (nl10.mode.nlq)
        return (nl10.mode.italic ? italic_font : roman_font)[number];
    return draft_glyph(number);
}

double drv_nl10_column_width(const nl10_state &nl10)
{
    return unscaled_width(nl10.mode) * nl10.horizontal_scale();
}

double drv_nl10_char_width(const nl10_state &nl10, uint8_t code)
{
    const byte_view glyph = drv_nl10_find_glyph(nl10, code);
    if (glyph.empty())
        return 0;
    if (!nl10.mode.proportional || nl10.mode.nlq)
        return drv_nl10_column_width(nl10);
    const int columns = nl10_end_column(glyph[0]) - nl10_start_column(glyph[0]);
    // A draft glyph that uses all 11 columns is 30 + 1 = 31 pixels wide in pica, and twice that
    // when expanded.
    return (unscaled_width(nl10.mode) / nl10_draft_columns * columns + 1) * nl10.horizontal_scale();
}

// The ROM has a pointer for each of the codes 0-31 and 128-159, high byte first.
std::optional<byte_view> drv_nl10_quoted_name(uint8_t code)
{
    constexpr int controls = 32;
    if ((code & 0x7f) >= controls || code == 0 || code == '\r')
        return std::nullopt;
    // Codes from 128 on use the second half of the table: 147 is entry 32 + 19 = 51.
    const uint8_t *pointer = &rom[quoted_names_offset + 2 * (code < controls ? code : controls + code % controls)];
    // The remainder keeps the pointer inside the 32K ROM: 0xc300 becomes 0x4300. An offset of 0
    // means that the code has no name.
    const size_t offset = (pointer[0] << 8 | pointer[1]) % rom_size;
    if (offset == 0)
        return std::nullopt;
    const byte_view rest = byte_view{rom}.subspan(offset);
    return byte_view{rest.begin(), std::ranges::find(rest, quoted_name_end)};
}

// `data` must not be longer than a glyph of the present mode; the escape parser makes sure of that
// by waiting for exactly that size. Codes outside 32 to 127 are ignored.
void drv_nl10_download_glyph(nl10_state &nl10, uint8_t code, byte_view data)
{
    if (!is_download_code(code))
        return;
    if (nl10.mode.nlq) {
        const std::span glyph{nl10.downloads.nlq[code - nl10_first_download_code]};
        std::ranges::copy(data, glyph.begin());
        // Each pass is thinned by itself, so dots in the first do not remove any in the second.
        remove_adjacent_dots(glyph.subspan(1, nl10_nlq_columns));
        remove_adjacent_dots(glyph.last(nl10_nlq_columns));
    } else {
        const std::span glyph{nl10.downloads.draft[code - nl10_first_download_code]};
        std::ranges::copy(data, glyph.begin());
        glyph[0] = checked_header(glyph[0]);
        remove_adjacent_dots(glyph.subspan(1));
    }
}

// Copies what the character map selects now, including national characters and the slashed zero.
// Both qualities are filled whatever the mode, NLQ always from the roman font. The map covers all
// codes from 32 to 127, so no test for a missing glyph is needed.
void drv_nl10_download_rom_glyphs(nl10_state &nl10)
{
    for (int slot = 0; slot < nl10_download_count; slot++) {
        const uint8_t number = nl10.character_map[nl10_first_download_code + slot];
        std::ranges::copy(draft_glyph(number), nl10.downloads.draft[slot].begin());
        nl10.downloads.nlq[slot] = roman_font[number];
    }
}
