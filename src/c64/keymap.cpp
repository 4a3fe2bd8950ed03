#include "c64/keymap.h"

#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/system_file.h"
#include "core/ui.h"
#include "core/util.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{

constexpr size_t max_line_length = 79;
constexpr int max_entries = 256;

constexpr std::string_view blanks = " \t";
constexpr std::string_view blanks_or_colon = " \t:";
constexpr std::string_view blanks_or_comma = " \t,";

constexpr const char *factory_keymap = "os2.okm";

keymap current_keymap;
std::string keymap_file_name;
// Until the machine starts, the folders to search may not be known yet: the name last asked for is loaded then, and
// only a failure from then on is told.
bool keyboard_ready = false;
std::string requested_keymap;

// Takes the next token off the text; it is empty when none is left.
std::string_view next_token(std::string_view &text, std::string_view delimiters)
{
    text.remove_prefix(std::min(text.find_first_not_of(delimiters), text.size()));
    const std::string_view token = text.substr(0, text.find_first_of(delimiters));
    text.remove_prefix(std::min(token.size() + 1, text.size()));
    return token;
}

std::optional<int> next_number(std::string_view &text, std::string_view delimiters)
{
    const std::optional<parsed_number> number = util_parse_number(next_token(text, delimiters));
    return number ? std::optional{number->value} : std::nullopt;
}

std::optional<uint16_t> parse_key_code(std::string_view &text, keymap_mode mode)
{
    const bool two_numbers = mode == keymap_mode::characters;
    const int key = next_number(text, two_numbers ? blanks_or_comma : blanks_or_colon).value_or(-1);
    const int virtual_key = two_numbers ? next_number(text, blanks_or_colon).value_or(-1) : 0;
    if (key < 0 || key > 0xff || virtual_key < 0 || virtual_key > 0xff)
        return std::nullopt;
    return static_cast<uint16_t>(virtual_key << 8 | key);
}

std::optional<keymap_entry> parse_entry(std::string_view text, keymap_mode mode)
{
    const std::optional<uint16_t> key_code = parse_key_code(text, mode);
    const std::optional<int> row = next_number(text, blanks_or_comma);
    const std::optional<int> column = next_number(text, blanks_or_comma);
    const std::optional<int> shift_flags = next_number(text, blanks);
    if (!key_code || !row || !column || (!shift_flags && *row >= 0))
        return std::nullopt;
    return keymap_entry{*key_code, static_cast<int8_t>(*row), static_cast<int8_t>(*column), shift_flags.value_or(0)};
}

void parse_directive(std::string_view text, keymap &map)
{
    const std::string_view name = next_token(text, blanks_or_colon);
    if (name == "KSCODE") {
        map.mode = keymap_mode::scan_codes;
    } else if (name == "KSYM") {
        map.mode = keymap_mode::characters;
    } else if (name == "LSHIFT" || name == "RSHIFT") {
        const std::optional<int> row = next_number(text, blanks_or_comma);
        const std::optional<int> column = next_number(text, blanks_or_comma);
        if (row && column)
            (name == "LSHIFT" ? map.left_shift : map.right_shift) = {*row, *column};
    }
}

// Returns whether the line was an entry.
bool parse_line(std::string_view line, keymap &map)
{
    if (line.empty())
        return false;
    const char kind = line.front();
    line.remove_prefix(1);
    if (kind == '!')
        parse_directive(line, map);
    if (kind != '#' && kind != 'U' && kind != 'S')
        return false;

    const std::optional<keymap_entry> entry = parse_entry(line, map.mode);
    if (entry && kind != 'S')
        map.unshifted.push_back(*entry);
    if (entry && kind != 'U')
        map.shifted.push_back(*entry);
    return entry.has_value();
}

// A machine without its keymap still starts, with the keymap it had; the user hears of the file that failed and why.
int kbd_set_keymap_file(const std::string &name)
{
    requested_keymap = name;
    std::string why;
    if (keymap_load(name, &why) < 0) {
        if (keyboard_ready)
            ui_report_failure(heap_format_string("kbd: Error loading keymapfile `%s'. %s.", name.c_str(),
                                                 util_sentence_start(why).c_str()));
    } else {
        keymap_file_name = name;
    }
    return 0;
}

} // namespace

const keymap &keymap_current()
{
    return current_keymap;
}

const keymap_entry *keymap_find(uint16_t key_code, bool shifted)
{
    const std::vector<keymap_entry> &table = shifted ? current_keymap.shifted : current_keymap.unshifted;
    const auto found = std::ranges::find(table, key_code, &keymap_entry::key_code);
    return found == table.end() ? nullptr : &*found;
}

int keymap_load(const std::string &name, std::string *why)
{
    std::string path;
    host_file file = system_file_open(name, &path);
    if (!file)
        file = system_file_open(name + ".okm", &path);
    if (!file) {
        // The name as it is given comes first: a folder of that name is no reason to speak of the one with ".okm".
        if (why)
            *why = system_file_fault(name).value_or(
                system_file_fault(name + ".okm").value_or("not found in the system folders"));
        return -1;
    }
    log_message(log_default, "Loading keymap `%s'.", path.c_str());

    // The mode and the places of the Shift keys carry over from the keymap before, which stays when this one holds
    // no key at all.
    keymap loaded = current_keymap;
    loaded.unshifted.clear();
    loaded.shifted.clear();
    int entries = 0;
    while (const std::optional<std::string> line = util_read_line(file.get(), max_line_length)) {
        if (parse_line(*line, loaded) && ++entries == max_entries) {
            log_message(log_default, "parse: Warning: keyboard file contains more than 255 entries.");
            break;
        }
    }
    if (entries == 0) {
        if (why)
            *why = "it maps no key";
        return -1;
    }
    current_keymap = std::move(loaded);
    return 0;
}

int kbd_resources_init()
{
    return resources_register_string_table(
        {{"KeymapFile", factory_keymap, &keymap_file_name, resource_file_name(), kbd_set_keymap_file}});
}

int kbd_cmdline_options_init()
{
    return cmdline_register_options(
        {option_value("-keymap", "KeymapFile", text_id::param_name, "Specify name of keymap file")});
}

// The factory keymap is the one kept when the chosen one cannot be loaded.
int kbd_init()
{
    keyboard_ready = true;
    const std::string chosen = requested_keymap.empty() ? keymap_file_name : requested_keymap;
    if (chosen != factory_keymap && keymap_load(factory_keymap) == 0)
        keymap_file_name = factory_keymap;
    return kbd_set_keymap_file(chosen);
}
