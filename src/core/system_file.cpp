/*
 * Keeps the search path for ROM images and other system files, and opens or loads what is found
 * along it. system_file_init has to store the default path before the "Directory" setting gets its
 * first value, because system_file_set_path puts that path in place of "$$". Every lookup then
 * goes through find and the expanded path that the setter left behind. system_file_load_rom builds
 * on system_file_open and, when that yields no file, asks system_file_fault for the reason.
 */
#include "core/system_file.h"

#include "arch/os2/system/archdep.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

constexpr const char *default_path_marker = "$$";
// C64 program files begin with a two-byte load address, so a ROM image saved in that form is two
// bytes longer than the ROM itself.
constexpr size_t start_address_size = 2;

std::string system_file_default_path;
std::string directory_setting;
std::string system_file_expanded_path;

// Relative entries are bound to the directory that is current now, not at the time of a search.
int system_file_set_path(const std::string &value)
{
    // The text is kept as it was given, with any "$$" still in it; searches use only the expanded
    // copy.
    directory_setting = value;
    system_file_expanded_path.clear();
    // The marker is replaced before the split, so that a default path made of several folders is
    // split into its entries too.
    const std::string path = util_replace_string(value, default_path_marker, system_file_default_path);
    for (const std::string &entry : util_split(path, ';')) {
        if (!system_file_expanded_path.empty())
            system_file_expanded_path += ';';
        system_file_expanded_path += archdep_expand_path(entry);
    }
    return 0;
}

// Callers differ in the access they ask for: opening needs a readable file, while the fault and
// presence checks accept one that merely exists. An empty name is never found.
std::optional<std::string> find(const std::string &name, unsigned access_mode)
{
    return name.empty() ? std::nullopt : util_find_in_path(name, system_file_expanded_path, access_mode);
}

// Gives the reason in words that follow the file's name.
int load_rom(const std::string &name, std::span<uint8_t> destination, size_t min_size, std::string &why)
{
    std::string path;
    const host_file file = system_file_open(name, &path);
    if (!file) {
        // A file that is there but cannot be read says why; one that is nowhere on the path is a name with no folder.
        const std::optional<std::string> fault = system_file_fault(name);
        why = fault                                 ? *fault
              : name.find('/') == std::string::npos ? "it is in none of the folders searched"
                                                    : std::strerror(ENOENT);
        return -1;
    }
    log_message_default("Loading system file `%s'.", path.c_str());

    const size_t length = util_file_length(file.get());
    const std::string sizes =
        min_size == destination.size()
            ? heap_format_string("it is %zu bytes, not %zu", length, destination.size())
            : heap_format_string("it is %zu bytes, not %zu to %zu", length, min_size, destination.size());
    if (length < min_size) {
        log_error(log_default, "ROM %s: short file.", heap_shown_text(path).c_str());
        why = "short file, " + sizes;
        return -1;
    }
    // Only an excess of exactly two bytes counts as a start address: for a destination of 8192
    // bytes, a file of 8194 loses its first two bytes, while one of 8195 loses its last three.
    const bool has_start_address = length == destination.size() + start_address_size;
    if (has_start_address)
        ui_report_failure(
            heap_format_string("ROM `%s': two bytes too large - removing assumed start address.", path.c_str()));
    else if (length > destination.size())
        ui_report_failure(heap_format_string("ROM `%s': long file, discarding end (%s).", path.c_str(), sizes.c_str()));

    // Reading goes into a buffer of its own, so that a failed read leaves the destination
    // untouched.
    byte_vector image(std::min(length, destination.size()));
    if (util_read_at(file.get(), has_start_address ? start_address_size : 0, image) < 0) {
        why = std::strerror(errno);
        return -1;
    }
    // A shorter image is aligned to the end: 4096 bytes for a destination of 8192 land at offset
    // 4096, and the bytes before them keep their old content.
    std::ranges::copy(image, destination.last(image.size()).begin());
    return int(image.size());
}

} // namespace

void system_file_init(std::string_view machine)
{
    system_file_default_path = archdep_default_system_file_path(machine);
}

int system_file_resources_init()
{
    return resources_register_string_table(
        {{"Directory", default_path_marker, &directory_setting,
          resource_any_text("folders joined by \";\", where \"$$\" stands for the default ones"),
          system_file_set_path}});
}

int system_file_cmdline_options_init()
{
    return cmdline_register_options(
        {option_value("-directory", "Directory", text_id::param_path, text_id::help_directory)});
}

host_file system_file_open(const std::string &name, std::string *full_path)
{
    if (name.empty()) {
        log_error(log_default, "Missing name for system file.");
        return nullptr;
    }
    const std::optional<std::string> path = find(name, host_access_read);
    host_file file = path ? host_file_open(*path, "rb") : nullptr;
    // The path is emptied when the file was found but could not be opened, so a path that is
    // filled in here belongs to an open file.
    if (full_path)
        *full_path = file ? *path : "";
    return file;
}

int system_file_load_rom(const std::string &name, std::span<uint8_t> destination, size_t min_size, std::string *why)
{
    std::string reason;
    const int loaded = load_rom(name, destination, min_size, reason);
    // The caller's text changes only on failure, and a caller that does not want the reason may
    // pass null.
    if (loaded < 0 && why)
        *why = reason;
    return loaded;
}

std::optional<std::string> system_file_fault(const std::string &name)
{
    const std::optional<std::string> there = find(name, host_access_exists);
    return there ? zfile_read_fault(*there) : std::nullopt;
}

bool system_file_is_on_path(const std::string &name)
{
    return find(name, host_access_exists).has_value();
}

std::vector<std::string> system_file_directories()
{
    return util_split(system_file_expanded_path, ';');
}
