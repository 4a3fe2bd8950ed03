/*
 * Builds the directory listing as a BASIC program in memory: a load address, a title line, a line
 * for each entry shown, a closing line and a zero link. fsdevice_list_directory splits the
 * selector into directory and pattern, reads the host folder, and has describe_entry turn host
 * files into names, types and block counts. The block count serves as the BASIC line number, which
 * is why it has to fit in 16 bits.
 */
#include "core/heap.h"
#include "core/petscii.h"
#include "core/util.h"
#include "host/filesystem.h"
#include "media/bus/fsdevice_unit.h"

#include <algorithm>

namespace
{

constexpr unsigned listing_load_address = 0x0401;
constexpr unsigned placeholder_link = 0x0101; // BASIC relinks the lines after a LOAD
// A disk block has 256 bytes, of which two link to the next block.
constexpr size_t block_data_size = 254;
constexpr size_t max_line_number = 65535;

void append_word(byte_vector &program, unsigned value)
{
    program.push_back(static_cast<uint8_t>(value));
    program.push_back(static_cast<uint8_t>(value >> 8));
}

// The link must not be zero, since a zero link ends the program.
void append_line(byte_vector &program, unsigned number, std::string_view text)
{
    append_word(program, placeholder_link);
    append_word(program, number);
    program.insert(program.end(), text.begin(), text.end());
    program.push_back(0);
}

// Unlike in a drive, the pattern may go on after a "*", which then skips to the pattern's next character.
bool matches(std::string_view pattern, std::string_view name)
{
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] == '*') {
            if (i + 1 == pattern.size())
                return true;
            // Without a later match the name becomes empty, and the next pattern character then
            // fails. For "A*C" and "ABC" the star drops the B, and the C matches.
            name.remove_prefix(std::min(name.find(pattern[i + 1]), name.size()));
        } else if (!name.empty() && (pattern[i] == '?' || pattern[i] == name.front())) {
            name.remove_prefix(1);
        } else {
            return false;
        }
    }
    // Characters left over mean no match: "AB" does not match "ABC".
    return name.empty();
}

struct listed_entry {
    std::string name; // PETSCII
    std::string type;
    unsigned blocks;
};

std::optional<listed_entry> describe_entry(const std::string &path, const std::string &host_name, unsigned formats)
{
    const host_file_status status = host_fs_stat(path).value_or(host_file_status{});
    // Rounds up: 0 bytes give 0 blocks, 254 give 1 and 255 give 2. The cap keeps append_word from
    // cutting off high bits.
    const auto blocks =
        static_cast<unsigned>(std::min((status.size + block_data_size - 1) / block_data_size, max_line_number));

    // Directories count as raw files, so a unit that hides those lists no directories either.
    if (status.is_directory) {
        if (!(formats & cbm_format_raw))
            return std::nullopt;
        return listed_entry{petscii_convert_string(host_name, petscii_rule::from_ascii), " DIR", blocks};
    }

    // The opened file supplies the name and type to list, which need not be those of the host
    // name. What does not open in an allowed format is left out.
    const auto file = cbm_file_open_host(path, formats, cbm_file_access::read, cbm_file_type::prg);
    if (!file)
        return std::nullopt;
    const std::string mark = blocks == 0 ? "*" : " ";
    return listed_entry{file->name, mark + cbm_dos_file_type_name(file->type), blocks};
}

std::string entry_text(const listed_entry &entry, bool locked)
{
    // BASIC prints the line number before the text, so short numbers get more spaces: 5 gets
    // three, 42 two and 1000 none, and the names line up.
    const int indent = (entry.blocks < 1000) + (entry.blocks < 100) + (entry.blocks < 10);
    const std::string text = std::string(indent, ' ') + heap_format_string("%-18s", ('"' + entry.name + '"').c_str()) +
                             entry.type + (locked ? "<" : "");
    return heap_format_string("%-27s", text.c_str());
}

struct listing_request {
    std::string directory; // ASCII; empty for the unit's own
    std::string pattern;   // PETSCII; empty for all files
};

listing_request parse_selector(const std::string &selector)
{
    const size_t slash = selector.rfind('/');
    const size_t last_part = slash == std::string::npos ? 0 : slash + 1;

    std::string directory = selector;
    std::string pattern;
    if (cbm_dos_has_wildcards(selector.substr(last_part))) {
        pattern = selector.substr(last_part);
        // "GAMES/A*" leaves "GAMES", "/A*" keeps its "/", and "A*" leaves an empty directory.
        // Without a wildcard the entire selector is the directory.
        directory.resize(slash == 0 || last_part == 0 ? last_part : slash);
    }
    return {petscii_convert_string(directory, petscii_rule::to_ascii), pattern};
}

} // namespace

std::optional<byte_vector> fsdevice_list_directory(const fsdevice_unit &unit, const std::string &selector)
{
    const listing_request request = parse_selector(selector);
    std::optional<std::string> directory = fsdevice_guest_directory(unit, request.directory);
    auto host_names = directory ? host_fs_list_dir(*directory) : std::nullopt;
    if (!host_names) {
        // A second try in lower case, for hosts that tell the cases apart. Both variables change
        // together, because the paths below are joined to the directory that was listed.
        directory = fsdevice_guest_directory(unit, util_to_lower(request.directory));
        host_names = directory ? host_fs_list_dir(*directory) : std::nullopt;
    }
    if (!host_names)
        return std::nullopt;

    byte_vector program;
    append_word(program, listing_load_address);
    const std::string title = petscii_convert_string(request.directory.empty() ? unit.directory : request.directory,
                                                     petscii_rule::from_ascii);
    append_line(program, 0, heap_format_string("\x12\"%-16s\" ORBA ", title.c_str()));

    for (const std::string &host_name : *host_names) {
        const std::string path = util_join_path(*directory, host_name);
        const std::optional<listed_entry> entry = describe_entry(path, host_name, fsdevice_formats(unit));
        // The pattern is held against the listed name, so the entry has to be described first. "<"
        // marks a file that the host does not let us write.
        if (entry && (request.pattern.empty() || matches(request.pattern, entry->name)))
            append_line(program, entry->blocks, entry_text(*entry, host_fs_check_access(path, host_access_write) < 0));
    }

    append_line(program, 0, heap_format_string("%-25s", "BLOCKS FREE."));
    // This zero link ends the program.
    append_word(program, 0);
    return program;
}
