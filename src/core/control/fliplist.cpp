/*
 * Keeps a ring of disk images for each disk unit, so that the user can step through the disks of a
 * program. Flipping rotates a unit's ring and attaches the image that comes to the front. Adding
 * takes the image last noted by `fliplist_set_current`. The rings can be saved to and loaded from
 * a text file with a signature line, unit lines and one image name per line; changing the resource
 * FliplistName loads the file of that name.
 */
#include "core/control/fliplist.h"

#include "arch/os2/system/archdep.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"
#include "media/bus/attach.h"
#include "media/bus/serial_device.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

namespace
{

constexpr std::string_view file_signature = "# Orba fliplist file";
constexpr std::string_view unit_keyword = "UNIT ";

// The current image is at the front, and the next one behind it.
using image_ring = std::deque<std::string>;

std::array<image_ring, disk_unit_count> rings;
// The image and unit that `fliplist_add_current_image` will use. Loading a list changes the unit
// but not the image.
std::string current_image;
unsigned current_unit = first_disk_unit;
std::string list_file_name;

// Does not check the unit, so callers have to make sure that it is a disk unit.
image_ring &ring_of(unsigned unit)
{
    return rings[unit - first_disk_unit];
}

// The units that `selection`, one unit or `fliplist_all_units`, stands for.
std::vector<unsigned> selected_units(int selection)
{
    std::vector<unsigned> units;
    for (unsigned unit = first_disk_unit; is_disk_unit(unit); unit++) {
        if (selection == fliplist_all_units || selection == static_cast<int>(unit))
            units.push_back(unit);
    }
    return units;
}

void log_ring(unsigned unit)
{
    const image_ring &ring = ring_of(unit);
    log_message(log_default, "Fliplist[%d] contains:", unit);
    if (ring.empty())
        log_message(log_default, "\tnothing");
    for (size_t i = 0; i < ring.size(); i++) {
        const std::string &next = ring[(i + 1) % ring.size()];
        // Adding the size first keeps the unsigned index from wrapping: for the first of three
        // images, (0 + 3 - 1) % 3 gives 2, the last.
        const std::string &previous = ring[(i + ring.size() - 1) % ring.size()];
        log_message(log_default, "\tUnit %d %s (n: %s, p:%s)", unit, ring[i].c_str(), next.c_str(), previous.c_str());
    }
}

// Fills the rings from the lines after the signature, and gives the last unit that it used, if any. The images of a
// unit that has no ring are passed over.
std::optional<unsigned> read_entries(std::span<std::string> lines, int selection)
{
    std::optional<unsigned> unit;
    if (selection != fliplist_all_units)
        unit = static_cast<unsigned>(selection);
    bool skipping = false;

    for (std::string &line : lines) {
        if (line.starts_with(unit_keyword)) {
            // With one unit selected, the unit lines are ignored and the images of the whole file
            // go into that unit's ring.
            if (selection != fliplist_all_units)
                continue;
            const auto number = util_parse_number(util_trim(line.substr(unit_keyword.size())));
            // Images after a bad unit line are passed over until a good one follows. `unit` keeps
            // the last good number.
            skipping = !number || !is_disk_unit(static_cast<unsigned>(number->value));
            if (!skipping)
                unit = static_cast<unsigned>(number->value);
            continue;
        }

        // Also removes the carriage return of a DOS line ending. On a line of blanks the search
        // gives `npos`, and adding 1 makes that 0, so the whole line goes.
        line.erase(line.find_last_not_of(" \t\n\v\f\r") + 1);
        if (line.empty() || skipping)
            continue;
        if (!unit) {
            log_message(log_default, "Fliplist has inconsistent view for unit, assuming 8.\n");
            unit = first_disk_unit;
        }
        // Pushed to the front, so the last image listed for a unit becomes its current one: A, B,
        // C in the file give the ring C, B, A.
        ring_of(*unit).push_front(line);
    }
    return unit;
}

// A file that cannot be used is told with its name and the reason, and leaves the rings as they were.
int load_list(int unit, const std::string &file_name, bool attach, bool missing_is_fault)
{
    const std::vector<unsigned> units = selected_units(unit);
    if (units.empty())
        return -1;
    const std::optional<byte_vector> file = util_read_file(file_name);
    const bool is_list = file && text_of(*file).starts_with(file_signature);
    if (!is_list) {
        if (file)
            log_message(log_default, "File %s is not a fliplist file", heap_shown_text(file_name).c_str());
        // A missing file is passed over quietly if the caller allows it, but one that exists and
        // cannot be read or is no list is reported in either case.
        if (file || missing_is_fault || host_fs_stat(file_name))
            ui_report_failure(
                zfile_failure_text(heap_format_string("Cannot load the flip list `%s'.", file_name.c_str()), file_name,
                                   "it is no flip list: its first line is not \"" + std::string{file_signature} + '"'));
        return -1;
    }

    // Cleared only now that the file is known to be a list. Units outside the selection keep their
    // rings.
    for (const unsigned each : units)
        ring_of(each).clear();
    std::vector<std::string> lines = util_split(text_of(*file), '\n');
    // Leaves out the signature. There is at least that one line, since the text starts with it.
    const std::optional<unsigned> last_unit = read_entries(std::span{lines}.subspan(1), unit);
    std::ranges::for_each(units, log_ring);
    // Happens when the selection is all units and the file has neither an image nor a good unit
    // line.
    if (!last_unit)
        return 0;

    current_unit = *last_unit;
    // Attaches the image behind the front, since flipping rotates first. A failed attach does not
    // make the load fail.
    if (attach)
        fliplist_flip(*last_unit, true);
    return 0;
}

// Loads the list at once, but keeps the new name even when that fails. Setting the same name again
// does not reload, so changes made to the rings survive.
int fliplist_set_file_name(const std::string &name)
{
    if (name != list_file_name) {
        list_file_name = name;
        // A list that has not been saved yet has no file, and that is no fault.
        static_cast<void>(load_list(fliplist_all_units, name, false, false));
    }
    return 0;
}

} // namespace

int fliplist_resources_init()
{
    return resources_register_string_table({
        {"FliplistName", archdep_default_fliplist_name(), &list_file_name, resource_file_name(),
         fliplist_set_file_name},
    });
}

int fliplist_cmdline_options_init()
{
    return cmdline_register_options({
        option_value("-flipname", "FliplistName", text_id::param_name, text_id::help_fliplist),
    });
}

void fliplist_set_current(unsigned unit, const std::string &file_name)
{
    current_unit = unit;
    current_image = file_name;
}

// The new image becomes the front of the ring. Duplicates are not looked for, so adding twice
// gives two entries.
void fliplist_add_current_image()
{
    if (current_image.empty() || !is_disk_unit(current_unit))
        return;

    log_message(log_default, "Adding `%s' to fliplist[%d]", current_image.c_str(), current_unit);
    ring_of(current_unit).push_front(current_image);
    log_ring(current_unit);
}

// An empty name removes the current image. Otherwise the first entry of that name goes, and
// further ones stay.
void fliplist_remove_image(unsigned unit, const std::string &file_name)
{
    if (!is_disk_unit(unit) || ring_of(unit).empty())
        return;

    image_ring &ring = ring_of(unit);
    const auto entry = file_name.empty() ? ring.begin() : std::ranges::find(ring, file_name);
    if (entry == ring.end()) {
        log_message(log_default, "Cannot remove `%s'; not found in fliplist[%d]", file_name.c_str(), unit);
        return;
    }
    if (entry == ring.begin())
        log_message(log_default, "Removing `%s' from fliplist[%d]", entry->c_str(), unit);
    ring.erase(entry);
    log_ring(unit);
}

// With A, B, C, forward gives B, C, A and attaches B, and backward gives C, A, B and attaches C. A
// single image is attached again. An empty ring or a wrong unit counts as success, and the ring
// stays rotated if the attach fails.
int fliplist_flip(unsigned unit, bool forward)
{
    if (!is_disk_unit(unit) || ring_of(unit).empty())
        return 0;

    image_ring &ring = ring_of(unit);
    std::ranges::rotate(ring, forward ? ring.begin() + 1 : ring.end() - 1);
    return attach_disk_image(unit, ring.front());
}

int fliplist_load_file(int unit, const std::string &file_name, bool attach)
{
    return load_list(unit, file_name, attach, true);
}

int fliplist_save_file(int unit, const std::string &file_name)
{
    std::string entries;
    for (const unsigned each : selected_units(unit)) {
        if (!ring_of(each).empty())
            entries += std::string{unit_keyword} + std::to_string(each) + '\n';
        for (const std::string &image : ring_of(each))
            entries += image + '\n';
    }
    // With nothing to save, no file is written and one that exists keeps its contents.
    if (entries.empty())
        return 0;

    // The blank line after the signature is harmless, since the reader passes over empty lines.
    return save_file(file_name, bytes_of(std::string{file_signature} + "\n\n" + entries));
}
