/*
 * Holds the tables of what the file dialogs can open and save, and runs the chosen entry on a
 * path. A file_action is a pair of positions in the table for its mode; the lookups turn it into a
 * kind with its filters, function and extension. Loading, saving and autostarting return a
 * negative number on failure, and loading and autostarting also report the reason. Dropped files
 * take a way of their own, which depends on melo mode.
 */
#include "arch/os2/file_actions.h"

#include "arch/os2/ui.h"
#include "c64/machine_snapshot.h"
#include "c64/psid.h"
#include "cartridge/cartridge.h"
#include "core/control/autostart.h"
#include "core/control/fliplist.h"
#include "core/control/romset.h"
#include "core/heap.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "media/bus/attach.h"
#include "media/datasette/tape.h"
#include "media/vdrive/image_contents.h"
#include "video/canvas.h"
#include "video/screenshot.h"

namespace
{

using path_action = std::function<int(const std::string &path)>;

constexpr unsigned datasette_unit = 1;

constexpr file_filter fliplist_filter{"Fliplist", "*.ofl"};
constexpr file_filter snapshot_filter{"Snapshot", "*.osf"};
constexpr file_filter rom_set_filter{"ROM Set", "*.ors"};
constexpr file_filter configuration_filter{"Configuration", "*.cfg"};
constexpr file_filter crt_filter{"Cartridge", "*.crt"};

file_action_kind disk(const char *name, unsigned unit)
{
    return {name,
            {{"Disk Images", "*.d64 *.d71 *.d81 *.d80 *.d82 *.g64 *.zyn *.gz"},
             {"1541", "*.d64 *.g64 *.zyn"},
             {"1571", "*.d71"},
             {"1581", "*.d81"},
             {"8050, 8250", "*.d80 *.d82"},
             {"Programs", "*.prg *.p00"}},
            [unit](const std::string &path) { return attach_disk_image(unit, path); }};
}

// Loading and saving share these entries. Each binds its unit as the first argument, so the dialog
// has only the path to supply; the extension matters for saving alone.
std::vector<file_action_kind> fliplists(const std::function<int(int unit, const std::string &path)> &perform)
{
    return {{"of Drive #8", {fliplist_filter}, std::bind_front(perform, 8), "ofl"},
            {"of Drive #9", {fliplist_filter}, std::bind_front(perform, 9), "ofl"}};
}

std::vector<file_action_kind> fliplists_to_load(bool attach)
{
    return fliplists([attach](int unit, const std::string &path) { return fliplist_load_file(unit, path, attach); });
}

// Some setters refuse a file just by keeping the name that they had.
path_action store_in(const char *setting)
{
    // Reading the setting back finds a silent refusal, but a setter that stores the path in
    // another form would count as failed too. The setting's name is kept as a bare pointer, so it
    // has to be a literal or live as long as the action.
    return [setting](const std::string &path) {
        return resources_set_string(setting, path) < 0 || resources_get_string(setting) != path ? -1 : 0;
    };
}

// ROM files go by any name.
file_action_kind rom(const char *name, const char *setting)
{
    // With no filter of its own, the kind is left with the "All Files" that file_action_filters
    // adds.
    return {name, {}, store_in(setting)};
}

file_action_kind cartridge(const char *name, cartridge_type type)
{
    // Only the crt type has a file format of its own to filter by; the others are raw images, and
    // the bound type tells them apart.
    return {name,
            {type == cartridge_type::crt ? crt_filter : file_filter{"Raw Image", "*.bin *.rom"}},
            std::bind_front(cartridge_attach_chosen_image, type)};
}

path_action screenshot(const char *driver)
{
    // The canvas is looked up when the picture is saved. The tables are built at program start,
    // before a canvas has been created.
    return [driver](const std::string &path) { return screenshot_save(driver, path, video_canvas_by_number(0)); };
}

int write_snapshot(const std::string &path)
{
    return machine_write_snapshot(path, true, true, false);
}

int load_settings(const std::string &path)
{
    // The text is made up before loading, whether it is needed or not. It is found by position, so
    // open_configuration has to match the place of the configuration entry in open_types.
    return file_action_load_settings(path, file_action_failure_text(file_dialog_mode::open, {open_configuration}));
}

// Reports its own failure, with the reason that resources_save gave, as dlg_fileio_save_action
// adds no report.
int save_settings(const std::string &path)
{
    std::string why;
    if (resources_save(path, &why) == 0)
        return 0;
    ui_report_failure("Cannot save the settings.\n" + why);
    return -1;
}

// The order matters: a file_action finds its entry by position, so inserting or moving one changes
// what existing actions mean. An action returns a negative number when it fails.
const std::vector<file_action_type> open_types{
    {"Attach Disk Image",
     {disk("as Diskette in Drive #8", 8), disk("as Diskette in Drive #9", 9), disk("as Diskette in Drive #10", 10),
      disk("as Diskette in Drive #11", 11)}},
    {"Attache Tape Image",
     {{"as Tape to Datasette",
       {{"Tape Images", "*.t64 *.tap *.gz"}},
       std::bind_front(tape_image_attach, datasette_unit)}}},
    {"Load Fliplist", fliplists_to_load(false)},
    {"Load and Attach Fliplist", fliplists_to_load(true)},
    {"Load Snapshot", {{"as Orba/2 snapshot file", {snapshot_filter}, machine_load_snapshot}}},
    {"Load Color Palette", {{"as new color palette", {{"Color Palette", "*.opl"}}, store_in("ViciiPaletteFile")}}},
    {"Load Keyboard Map", {{"as new keyboard mapping", {{"Keyboard Map", "*.okm"}}, store_in("KeymapFile")}}},
    {"Load ROM Image",
     {
         rom("as Kernal ROM", "KernalName"),
         rom("as Character ROM", "ChargenName"),
         rom("as 1541 ROM", "DosName1541"),
         rom("as 1541-II ROM", "DosName1541ii"),
         rom("as 1571 ROM", "DosName1571"),
         rom("as 1581 ROM", "DosName1581"),
         rom("as 2031 ROM", "DosName2031"),
         rom("as 1001 ROM", "DosName1001"),
         rom("as 2040 ROM", "DosName2040"),
         rom("as 3040 ROM", "DosName3040"),
         rom("as 4040 ROM", "DosName4040"),
         rom("as Basic ROM", "BasicName"),
     }},
    {"Load ROM Set", {{"as Orba/2 rom set", {rom_set_filter}, machine_romset_load_file}}},
    {"Load Configuration File", {{"as new configuration", {configuration_filter}, load_settings}}},
    {"Attach Cartridge Image",
     {
         cartridge("as Generic Cartridge", cartridge_type::crt),
         cartridge("as Generic 8kB Cartridge", cartridge_type::generic_8k),
         cartridge("as Generic 16kB Cartridge", cartridge_type::generic_16k),
         cartridge("as 32kB Action Replay Cartridge", cartridge_type::action_replay),
         cartridge("as 32kB Atomic Power Cartridge", cartridge_type::action_power),
         cartridge("as 8kB Epyx Fastloader Cartridge", cartridge_type::epyx_fastload),
         cartridge("as 32kB Super Snapshot Cartridge", cartridge_type::super_snapshot4),
         cartridge("as 64kB Super Snapshot Cartridge", cartridge_type::super_snapshot5),
         cartridge("as 16kB Westermann learning Cartridge", cartridge_type::westermann),
         cartridge("as CBM IEEE488 Cartridge", cartridge_type::ieee488),
         cartridge("as IDE64 Cartridge", cartridge_type::ide64),
     }},
};

// The last value of a kind is the extension for the saved file. The cartridge image has none, so
// its path is used just as it was entered.
const std::vector<file_action_type> save_types{
    {"Save Configuration File", {{"as new configuration", {configuration_filter}, save_settings, "cfg"}}},
    {"Save Snapshot File", {{"as Orba/2 snapshot file", {snapshot_filter}, write_snapshot, "osf"}}},
    {"Save Screenshot",
     {{"as Portable Network Graphic (PiNG)", {{"PNG", "*.png"}}, screenshot("PNG"), "png"},
      {"as Native Bitmap (BMP)", {{"Bitmap", "*.bmp"}}, screenshot("BMP"), "bmp"}}},
    {"Save Fliplist", fliplists(fliplist_save_file)},
    {"Save ROM Set", {{"as Orba/2 rom set", {rom_set_filter}, machine_romset_save_file, "ors"}}},
    {"Save Expert Cardridge", {{"as cartridge image", {crt_filter}, cartridge_save_image}}},
};

} // namespace

const std::vector<file_action_type> &file_action_types(file_dialog_mode mode)
{
    return mode == file_dialog_mode::open ? open_types : save_types;
}

const file_action_kind &file_action_kind_of(file_dialog_mode mode, file_action action)
{
    // The positions are not checked, so the action must have been chosen for the same mode. The
    // reference stays valid, since the tables are constant and last as long as the program.
    return file_action_types(mode)[action.type].kinds[action.kind];
}

std::vector<file_filter> file_action_filters(const file_action_kind &kind)
{
    // A copy is extended, so the table keeps its own filters and repeated calls do not pile up
    // entries.
    std::vector<file_filter> filters = kind.filters;
    filters.push_back({"All Files", ""});
    return filters;
}

std::string file_filter_label(const file_filter &filter)
{
    // The 1571 filter becomes "<1571> *.d71".
    return heap_format_string("<%s> %s", filter.name, filter.patterns);
}

std::string file_action_failure_text(file_dialog_mode mode, file_action action)
{
    // The names of the type and the kind are worded to be read together, as in "Load ROM Image as
    // Kernal ROM".
    return heap_format_string("The following action couldn't be performed:\n%s %s",
                              file_action_types(mode)[action.type].name, file_action_kind_of(mode, action).name);
}

std::string file_action_autostart_failure_text(const std::string &path)
{
    const std::string text = "The following action couldn't be performed:\nAutostart";
    return path.empty() ? text : text + " `" + path + "'";
}

std::string file_action_save_path(const std::string &path, file_action action)
{
    // A snapshot's path goes through util_copy_with_extension with "osf"; a kind without an
    // extension leaves the path alone.
    const std::string_view extension = file_action_kind_of(file_dialog_mode::save, action).extension;
    return extension.empty() ? path : util_copy_with_extension(path, extension);
}

// An action that has not told why it failed gets the reason of the setting that refused the file, or the system's for
// not opening it, after its own text.
int dlg_fileio_load_action(const std::string &path, file_action action)
{
    // The count is compared after the action, to learn whether it has reported something itself.
    const unsigned earlier = ui_errors_told();
    // Without this, a refusal left over from an earlier setting could be given as the reason.
    resources_forget_refusal();
    if (file_action_kind_of(file_dialog_mode::open, action).perform(path) >= 0)
        return 0;
    std::string why = resources_refusal();
    // The setting's reason goes first; the system's is used only when there is none.
    if (const std::optional<std::string> fault = zfile_read_fault(path); why.empty() && fault)
        why = heap_format_string("`%s': %s.", path.c_str(), fault->c_str());
    // With no reason found, nothing is shown here and the caller just gets the -1.
    if (ui_errors_told() == earlier && !why.empty())
        ui_report_failure(file_action_failure_text(file_dialog_mode::open, action) + '\n' + why);
    return -1;
}

int file_action_load_settings(const std::string &path, const std::string &failure)
{
    resources_load_outcome loaded = resources_load_and_tell(path);
    // For a file that cannot be opened, the system's reason replaces the complaints.
    if (const std::optional<std::string> fault = zfile_read_fault(loaded.file_name);
        loaded.result == resources_cannot_open && fault)
        loaded.complaints = {heap_format_string("`%s': %s.", loaded.file_name.c_str(), fault->c_str())};
    // Settings can load and still raise complaints, and those are shown as well.
    if (loaded.result == 0 && loaded.complaints.empty())
        return 0;
    // The failure text heads the report only if loading failed. With complaints "a" and "b" that
    // gives the text, "a" and "b" on separate lines, and otherwise just the two.
    std::string text = loaded.result < 0 ? failure : std::string{};
    for (const std::string &complaint : loaded.complaints)
        text += (text.empty() ? "" : "\n") + complaint;
    ui_report_failure(text);
    return loaded.result;
}

int dlg_fileio_save_action(const std::string &path, file_action action)
{
    // The result is passed on as it is.
    return file_action_kind_of(file_dialog_mode::save, action).perform(file_action_save_path(path, action));
}

int file_action_autostart(const std::string &path, const std::string &program_name, unsigned program_number,
                          bool load_only)
{
    std::string why;
    if (autostart_autodetect(path, program_name, program_number, load_only, &why) >= 0)
        return 0;
    // The text ends in a full stop, and a reason follows as a sentence of its own with another.
    ui_report_failure(file_action_autostart_failure_text(path) + '.' +
                      (why.empty() ? "" : ' ' + util_sentence_start(why) + '.'));
    return -1;
}

int drag_drop_start(const std::string &path)
{
    // Outside melo mode a dropped file is autostarted, with no program name, number 0 and
    // load_only off.
    if (!melo_mode)
        return file_action_autostart(path, {}, 0, false);

    // The order counts: the driver is installed only once the file has loaded, and the tune is
    // chosen last. A file that fails to load is reported and leaves both steps undone.
    if (std::string failure; psid_load_file(path, &failure) < 0) {
        ui_report_failure(failure);
        return -1;
    }
    psid_install_driver();
    return resources_set_int("PSIDTune", 0);
}

std::vector<byte_vector> file_preview_lines(const std::string &path)
{
    // The file is read as a disk image only. One that cannot be read gives an empty list and no
    // report, so trying out files in a dialog stays quiet.
    const std::optional<image_contents> contents = image_contents_read(image_contents_kind::disk, path, 0);
    return contents ? image_contents_to_lines(*contents) : std::vector<byte_vector>{};
}
