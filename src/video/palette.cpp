#include "video/palette.h"

#include "core/log.h"
#include "core/system_file.h"
#include "core/util.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace
{

log_source palette_log = log_default;

// Red, green, blue and dither in hexadecimal. Returns the entry with these filled in.
std::optional<palette_entry> parse_entry(const std::string &line, const char *file_name, int line_number)
{
    palette_entry entry;
    const char *position = line.c_str();
    for (uint8_t *field : {&entry.red, &entry.green, &entry.blue, &entry.dither}) {
        char *end = nullptr;
        const long value = std::strtol(position, &end, 16);
        if (end == position) {
            log_error(palette_log, "%s, %d: number expected.", file_name, line_number);
            return std::nullopt;
        }
        if (value < 0 || value > (field == &entry.dither ? 0xf : 0xff)) {
            log_error(palette_log, "%s, %d: invalid value %lx.", file_name, line_number, value);
            return std::nullopt;
        }
        *field = uint8_t(value);
        position = end;
    }
    if (*position) {
        log_error(palette_log, "%s, %d: garbage at end of line.", file_name, line_number);
        return std::nullopt;
    }
    return entry;
}

std::optional<palette> parse_file(FILE *file, const char *file_name, int count)
{
    palette result;
    int line_number = 0;
    while (const std::optional<std::string> line = util_read_line(file)) {
        line_number++;
        if (line->empty() || line->front() == '#')
            continue;
        const std::optional<palette_entry> entry = parse_entry(*line, file_name, line_number);
        if (!entry)
            return std::nullopt;
        if (std::ssize(result.entries) == count) {
            log_error(palette_log, "%s: too many entries, %d expected.", file_name, count);
            return std::nullopt;
        }
        result.entries.push_back(*entry);
    }

    if (line_number == 0) {
        log_error(palette_log, "Could not read from palette file.");
        return std::nullopt;
    }
    if (const int found = int(result.entries.size()); found < count) {
        log_error(palette_log, "%s: too few entries, %d found, %d expected.", file_name, found, count);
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
    for (size_t i = 0; i < std::min(count, names.size()); i++)
        result.entries[i].name = names[i];
    return result;
}

int palette_load(const std::string &file_name, palette &target)
{
    std::string path;
    host_file file = system_file_open(file_name, &path);
    if (!file)
        file = system_file_open(util_copy_with_extension(file_name, "opl"), &path);
    if (!file)
        return -1;

    log_message(palette_log, "Loading palette `%s'.", path.c_str());
    std::optional<palette> loaded = parse_file(file.get(), file_name.c_str(), int(target.entries.size()));
    if (!loaded)
        return -1;
    for (size_t i = 0; i < target.entries.size(); i++)
        loaded->entries[i].name = target.entries[i].name;
    target = std::move(*loaded);
    return 0;
}
