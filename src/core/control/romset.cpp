/*
 * Saves and loads sets of ROM settings as lines of the resource system's own format. Writing goes
 * through a `file_writer`, picks the settings that are switched on, and keeps the new file only if
 * each of them was written. Reading applies the lines one by one until the section ends, so
 * settings applied before a bad line stay in force. The `machine_` functions wrap this: saving
 * supplies the fixed list of names, loading takes whatever the file holds.
 */
#include "core/control/romset.h"

#include "core/file_writer.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/system_file.h"
#include "core/util.h"

#include <cerrno>
#include <cstring>

namespace
{

// Each name is used twice: as the resource to write and, with "Romset" in front, as the switch
// that selects it. A new entry therefore needs both resources to exist, or it is left out on
// saving.
constexpr const char *machine_rom_resource_names[] = {
    "ChargenName", "KernalName",  "BasicName",   "DosName1541", "DosName1541ii", "DosName1570", "DosName1571",
    "DosName1581", "DosName2031", "DosName2040", "DosName3040", "DosName4040",   "DosName1001",
};

log_source romset_log = log_default;

// These are only kept in the configuration file.
std::string archive_name;
std::string archive_active;
std::string romset_file_name;
int source_is_file;

int set_source_file(int value)
{
    source_is_file = value;
    return 0;
}

} // namespace

int romset_resources_init()
{
    const int result = resources_register_string_table({
        {"RomsetArchiveName", "default", &archive_name, resource_any_text("any text")},
        {"RomsetArchiveActive", "", &archive_active, resource_any_text("any text")},
        {"RomsetFileName", "default", &romset_file_name, resource_any_text("any text")},
    });
    // The integer resource is not registered when the string table fails.
    if (result < 0)
        return result;
    return resources_register_int_table(
        {{"RomsetSourceFile", 1, &source_is_file, resource_range(0, 1), set_source_file}});
}

void romset_init()
{
    romset_log = log_open("Romset");
}

int romset_write_file(const std::string &file_name, std::span<const char *const> resource_names)
{
    const std::string name = util_copy_with_extension(file_name, "ors");
    file_writer file;
    if (file.replace(name) < 0) {
        log_warning(romset_log, "Could not open file '%s' for writing (%s)!", name.c_str(), std::strerror(errno));
        return -1;
    }
    log_message(romset_log, "Saving ROM set to file '%s'", name.c_str());

    bool complete = true;
    for (const char *resource : resource_names) {
        // `KernalName` is written only if `RomsetKernalName` is not 0; a switch that cannot be
        // read counts as off.
        const bool wanted = resources_get_int(std::string("Romset") + resource).value_or(0) != 0;
        // A failure does not end the loop; the remaining settings are still tried, and the file is
        // given up afterwards.
        if (wanted && resources_write_item_to_file(file, resource) < 0)
            complete = false;
    }
    if (!complete)
        file.discard();
    // After a discard the test stops at `!complete`, so `close` is called only for a complete
    // file. Its own failure counts too, since writing can still fail at that point.
    if (!complete || file.close() < 0) {
        log_error(romset_log, "Could not write file '%s'!", name.c_str());
        return -1;
    }
    return 0;
}

int romset_read_file(const std::string &file_name)
{
    // An empty name is refused here, before any attempt to open a file.
    if (file_name.empty()) {
        log_error(romset_log, "ROM set filename is NULL!");
        return -1;
    }
    const char *name = file_name.c_str();
    const host_file file = system_file_open(file_name);
    if (!file) {
        log_warning(romset_log, "Could not open file '%s' for reading (%s)!", name, std::strerror(errno));
        return -1;
    }
    log_message(romset_log, "Loading ROM set from file '%s'", name);

    int result = 0;
    for (int line = 0;; ++line) {
        switch (resources_read_item_from_file(file.get())) {
        // The section's end is the loop's only way out, and it returns what the lines before it
        // have set.
        case resource_item::section_end: return result;
        case resource_item::invalid:
            log_error(romset_log, "%s: Invalid resource specification at line %d.", heap_shown_text(name).c_str(),
                      line);
            // Reading goes on after an invalid line, and later valid lines do not set the result
            // back to 0.
            result = 1;
            break;
        // An unknown name is only logged and leaves the result alone, so a file with settings this
        // program does not have can still return 0.
        case resource_item::unknown_name:
            log_warning(romset_log, "%s: Unknown resource specification at line %d.", heap_shown_text(name).c_str(),
                        line);
            break;
        case resource_item::applied: break;
        }
    }
}

int machine_romset_save_file(const std::string &file_name)
{
    return romset_write_file(file_name, machine_rom_resource_names);
}

int machine_romset_load_file(const std::string &file_name)
{
    return romset_read_file(file_name);
}
