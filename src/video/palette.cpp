/*
 * Builds palettes and fills them from text files with one colour per line. The caller's palette
 * sets the terms for palette_load: its size is the number of entries expected, and its names carry
 * over to the loaded colours. Parsing goes into a separate palette, with each fault passed up as a
 * reason, and the target is replaced only after the whole file has proved good.
 */
#include "video/palette.h"

#include "core/heap.h"
#include "core/log.h"
#include "core/system_file.h"
#include "core/util.h"
#include "core/zfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{

log_source palette_log = log_default;

// Red, green, blue and dither in hexadecimal. Returns the entry with these filled in, or says why not.
std::optional<palette_entry> parse_entry(const std::string &line, int line_number, std::string &why)
{
    palette_entry entry;
    const char *position = line.c_str();
    // The order of the fields is the order in the file, as in "FF 80 00 4".
    for (uint8_t *field : {&entry.red, &entry.green, &entry.blue, &entry.dither}) {
        char *end = nullptr;
        const long value = std::strtol(position, &end, 16);
        // No digits were found, which also covers a line with too few numbers.
        if (end == position) {
            why = heap_format_string("line %d: number expected", line_number);
            return std::nullopt;
        }
        // Dither is a single hexadecimal digit, the colours have up to two. A number too large for
        // long comes back as the largest long and is refused here as well.
        if (value < 0 || value > (field == &entry.dither ? 0xf : 0xff)) {
            why = heap_format_string("line %d: invalid value %lx", line_number, value);
            return std::nullopt;
        }
        *field = uint8_t(value);
        position = end;
    }
    // Whatever follows the fourth number counts, even a blank.
    if (*position) {
        why = heap_format_string("line %d: garbage at end of line", line_number);
        return std::nullopt;
    }
    return entry;
}

std::optional<palette> parse_file(FILE *file, int count, std::string &why)
{
    palette result;
    int line_number = 0;
    while (const std::optional<std::string> line = util_read_line(file)) {
        // Comments and empty lines count too, so that the number in a message matches the file.
        line_number++;
        if (line->empty() || line->front() == '#')
            continue;
        const std::optional<palette_entry> entry = parse_entry(*line, line_number, why);
        if (!entry)
            return std::nullopt;
        // Tested before adding, so the first entry beyond the count ends the parsing.
        if (std::ssize(result.entries) == count) {
            why = heap_format_string("too many entries, %d expected", count);
            return std::nullopt;
        }
        result.entries.push_back(*entry);
    }

    // No line could be read at all; a file of nothing but comments is reported below as too few
    // entries.
    if (line_number == 0) {
        why = "it holds nothing";
        return std::nullopt;
    }
    if (const int found = int(result.entries.size()); found < count) {
        why = heap_format_string("too few entries, %d found, %d expected", found, count);
        return std::nullopt;
    }
    return result;
}

} // namespace

void palette_init()
{
    palette_log = log_open("Palette");
}

palette palette_create(size_t count, std::span<const char *const> names)
{
    palette result{std::vector<palette_entry>(count)};
    // Entries beyond the given names stay unnamed, and surplus names are ignored.
    for (size_t i = 0; i < std::min(count, names.size()); i++)
        result.entries[i].name = names[i];
    return result;
}

int palette_load(const std::string &file_name, palette &target, std::string *why)
{
    std::string path;
    host_file file = system_file_open(file_name, &path);
    // The name is tried as given first, then with the extension.
    if (!file)
        file = system_file_open(util_copy_with_extension(file_name, "opl"), &path);
    std::string reason;
    std::optional<palette> loaded;
    if (!file) {
        // Tells a file that is there but cannot be opened from one that was not found; with no
        // fault known, the system's text for denied access is used.
        reason = system_file_is_on_path(file_name) ? zfile_read_fault(file_name).value_or(std::strerror(EACCES))
                                                   : "it is in none of the folders searched";
    } else {
        log_message(palette_log, "Loading palette `%s'.", path.c_str());
        loaded = parse_file(file.get(), int(target.entries.size()), reason);
    }
    if (!loaded) {
        log_error(palette_log, "Cannot load palette `%s': %s.", file_name.c_str(), reason.c_str());
        if (why)
            *why = reason;
        return -1;
    }
    // The file holds no names, so they are copied before the move below replaces the target.
    for (size_t i = 0; i < target.entries.size(); i++)
        loaded->entries[i].name = target.entries[i].name;
    target = std::move(*loaded);
    return 0;
}
