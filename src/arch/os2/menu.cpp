/*
 * Builds the tree of menu items and runs the command that belongs to an id. Small helpers make
 * each kind of item by binding a setting's name into closures: one that changes the setting, one
 * that tells whether it is checked, one that tells whether it is enabled. The tree is built once,
 * but its closures read the settings anew whenever they are called, so states stay current. A
 * command from a click or an accelerator goes through menu_command(), which searches the tree and
 * then a short list of items that are not shown. Ids are plain numbers, partly computed from a
 * base, and have to stay distinct across both.
 */
#include "arch/os2/menu.h"

#include "arch/os2/dart.h"
#include "arch/os2/frontend.h"
#include "arch/os2/menu_commands.h"
#include "arch/os2/requests.h"
#include "arch/os2/ui.h"
#include "arch/os2/ui_settings.h"
#include "arch/os2/vsync_os2.h"
#include "core/cmdline.h"
#include "core/control/fliplist.h"
#include "core/heap.h"
#include "core/machine_state.h"
#include "core/util.h"
#include "media/bus/attach.h"
#include "media/datasette/tape.h"

#include <algorithm>

namespace
{

using item_list = std::vector<menu_item>;
using command = std::function<void()>;
using condition = std::function<bool()>;

const menu_item separator{};

// The kinds of item.

menu_item submenu(std::string text, int id, item_list items, condition enabled = {})
{
    return {.text = std::move(text), .id = id, .enabled = std::move(enabled), .items = std::move(items)};
}

menu_item choice(std::string text, int id, command choose, condition chosen)
{
    return {std::move(text), id, std::move(choose), std::move(chosen), {}, true};
}

// Replaces the whole condition: one that the item already had is lost, not combined with the new
// one.
menu_item only_while(condition enabled, menu_item item)
{
    item.enabled = std::move(enabled);
    return item;
}

condition is_on(const std::string &setting)
{
    // The name is captured by value, because the closure lives in the menu long after the caller's
    // string is gone.
    return [setting] { return ui_setting_int(setting) != 0; };
}

condition has_value(const std::string &setting, int value)
{
    return [setting, value] { return ui_setting_int(setting) == value; };
}

menu_item toggle(std::string text, int id, const std::string &setting)
{
    return {std::move(text), id, [setting] { ui_toggle_resource(setting); }, is_on(setting)};
}

// One row of a group in which the current value of a single setting decides which item is checked.
template <typename Value>
struct choice_row {
    std::string text; // empty for a separator
    int id;
    Value value;
};

item_list numbers(const std::string &setting, const std::vector<choice_row<int>> &rows)
{
    item_list items;
    for (const choice_row<int> &row : rows) {
        const command choose = [setting, row] { ui_request_int(setting, row.value); };
        // An empty row, written {} in the tables below, ends up here as a separator; its id and
        // value are not used.
        items.push_back(row.text.empty() ? separator : choice(row.text, row.id, choose, has_value(setting, row.value)));
    }
    return items;
}

// An empty setting counts as the first row's value.
item_list names(const std::string &setting, const std::vector<choice_row<std::string>> &rows)
{
    item_list items;
    for (const choice_row<std::string> &row : rows) {
        // is_first is worked out when the closure is made, while the list is still empty for the
        // first row only. Later growth of the list does not change it.
        const condition chosen = [setting, row, is_first = items.empty()] {
            const std::string value = ui_setting_string(setting);
            return value.empty() ? is_first : util_equal_ignoring_case(value, row.value);
        };
        const command choose = [setting, row] { ui_request_string(setting, row.value); };
        items.push_back(choice(row.text, row.id, choose, chosen));
    }
    return items;
}

// Of the image file of the expansion that the setting switches on.
menu_item file_name(std::string text, int id, const std::string &expansion)
{
    // The setting's name is the expansion's with "filename" added, as "REUfilename" for "REU". The
    // empty braces stand for the check mark that this item lacks.
    return {std::move(text), id, [expansion] { menu_choose_file_name(expansion + "filename"); }, {}, is_on(expansion)};
}

command opens(desktop_window window)
{
    return [window] { frontend.open_window(window); };
}

command file_dialog(file_dialog_mode mode, std::optional<file_action> preset = {})
{
    return [mode, preset] { frontend.run_file_dialog(mode, preset); };
}

// Wraps an action twice: choosing the item only posts it, and the action itself runs when the
// request is served. Whatever it captures must therefore still be valid by then, which is why the
// callers capture by value.
command request(const command &action)
{
    return [action] { emulation_request_post(action); };
}

// The menus.

item_list cartridge_items()
{
    using enum cartridge_type;
    // The eleven rows take the ids 1281 to 1291, and 1292 is the Expert Cartridge in the file
    // menu. A twelfth row would collide with it.
    constexpr int first_id = 1281;
    constexpr std::pair<const char *, cartridge_type> kinds[] = {
        {"Generic ~Image", crt},
        {"Generic ~8kB Image", generic_8k},
        {"Generic ~16kB Image", generic_16k},
        {"32kB Action ~Replay", action_replay},
        {"32kB Atomic ~Power", action_power},
        {"8kB Epyx ~Fastloader", epyx_fastload},
        {"~32kB Super Snapshot", super_snapshot4},
        {"~64kB Super Snapshot", super_snapshot5},
        {"16kB ~Westermann learning", westermann},
        {"~CBM IEEE488", ieee488},
        {"I~DE64", ide64},
    };
    item_list items;
    for (int kind = 0; const auto &[text, type] : kinds) {
        // The row's position goes to the file dialog along with the action, while the check mark
        // compares the cartridge type itself. Reordering the table thus changes both the ids and
        // the numbers that the file action receives.
        items.push_back(choice(text, first_id + kind, file_dialog(file_dialog_mode::open, {{open_cartridge, kind}}),
                               has_value("CartridgeType", int(type))));
        kind++;
    }
    return items;
}

item_list detach_items()
{
    // Units count from 8 and the array from 0, so unit 10 looks at disks[2]. The same unit number
    // is what the request detaches.
    const auto disk = [](const char *text, int id, int unit) {
        return only_while([unit] { return ui_attached().disks[unit - 8]; },
                          {text, id, request([unit] { attach_detach_disk_image(unit); })});
    };
    return {
        only_while([] { return ui_attached().cartridge != cartridge_type::none; },
                   {"~Cartridge", 1295, request(cartridge_detach_image)}),
        separator,
        only_while([] { return ui_attached().tape; }, {"~Tape", 304, request([] { tape_image_detach(tape_unit); })}),
        separator,
        disk("Disk ~8", 312, 8),
        disk("Disk ~9", 313, 9),
        disk("Disk 1~0", 314, 10),
        disk("Disk 1~1", 315, 11),
        separator,
        only_while([] { return std::ranges::count(ui_attached().disks, true) > 0; },
                   {"~All Disks", 319, request([] { attach_detach_disk_image(attach_all_units); })}),
    };
}

item_list fliplist_items()
{
    const auto flip = [](unsigned unit, bool forward) { return request([=] { fliplist_flip(unit, forward); }); };
    return {
        {"Drive #8 ~Next\tAlt-N", 1153, flip(8, true)}, {"Drive #8 ~Prev", 1152, flip(8, false)}, separator,
        {"Drive #9 Nex~t", 1169, flip(9, true)},        {"Drive #9 Pre~v", 1168, flip(9, false)},
    };
}

item_list file_items()
{
    // Serves in two roles below: as the check mark of "Expert Cartridge", which can be chosen at
    // any time, and as the condition that enables "Save Cartridge Image".
    const condition has_expert = [] { return ui_attached().cartridge == cartridge_type::expert; };
    const item_list snapshot{
        {"~Load orba2.osf", 293, menu_quick_snapshot_load},
        {"~Save orba2.osf", 294, menu_quick_snapshot_save},
    };
    const item_list configuration{
        {"~Load orba2.cfg", 296, menu_load_settings},
        {"~Write orba2.cfg\tAlt-W", 297, menu_save_settings},
        separator,
        {"Set to ~Defaults", 298, menu_restore_defaults},
    };
    const item_list reset{
        {"~Soft Reset\tAlt-R", 300, ui_confirm_soft_reset},
        {"~Hard Reset\tAlt-Q", 301, ui_confirm_hard_reset},
    };
    // The key named after a tab is text only. What the key really does is set by the table of
    // accelerators, so a change to one has to be made in the other as well.
    return {
        {"~Open...\tAlt-F3", 257, file_dialog(file_dialog_mode::open)},
        {"~Save as...\tAlt-F2", 258, file_dialog(file_dialog_mode::save)},
        separator,
        submenu("~Attach Cartridge", 1280, cartridge_items()),
        {"~Expert Cartridge", 1292, menu_toggle_expert, has_expert},
        only_while([] { return ui_attached().can_freeze; },
                   {"Press Free~ze Button", 1293, request(cartridge_trigger_freeze)}),
        only_while(has_expert, {"Save Cartridge ~Image", 1294, file_dialog(file_dialog_mode::save, {{save_expert}})}),
        separator,
        submenu("~Detach Image from...", 261, detach_items()),
        submenu("~Fliplist", 644, fliplist_items()),
        separator,
        submenu("S~napshot", 262, snapshot),
        submenu("~Configuration", 295, configuration),
        {"Screenshot orba2.~png", 299, menu_quick_screenshot},
        separator,
        submenu("~Reset", 263, reset),
        separator,
        {"E~xit\tAlt-F4", 303, [] { shutdown_flag = true; }},
    };
}

item_list view_items()
{
    return {
        {"~Drive Setup\tAlt-D", 266, opens(desktop_window::drives)},
        {"~Joystick Setup\tAlt-J", 267, opens(desktop_window::joysticks)},
        {"Datasette ~Control\tAlt-C", 268, opens(desktop_window::datasette)},
        {"~Logging Window\tAlt-L", 269, opens(desktop_window::log)},
        {"Buildin ~Monitor\tAlt-M", 284, menu_enter_monitor},
    };
}

item_list refresh_items()
{
    // The id of "Auto" is also the base for the ratios: 1/1 has 353, 1/9 has 361 and 1/10 has 362.
    // The next number, 363, belongs to GEORAM, so the range cannot grow.
    constexpr int automatic_id = 352;
    std::vector<choice_row<int>> rows;
    for (int ratio = 1; ratio <= 9; ratio++)
        rows.push_back({heap_format_string("1/~%d", ratio), automatic_id + ratio, ratio});
    // Ten stands apart from the loop for its mnemonic: the loop's pattern would mark the 1, which
    // 1/1 already uses, so the 0 is marked instead. The empty row separates the ratios from
    // "Auto", whose value is 0.
    rows.insert(rows.end(), {{"1/1~0", automatic_id + 10, 10}, {}, {"~Auto", automatic_id, 0}});
    return numbers("RefreshRate", rows);
}

// Makes the menu of one printer from the prefix of its settings: "Printer4" leads to
// "Printer4Driver" and "Printer4Output". The items use the ids up to id + 8, and the callers'
// bases lie 16 apart, so the three menus do not overlap. The accelerators for 4 and 5 point at id
// + 1 of their menus, 1793 and 1809.
menu_item printer_menu(const char *text, int id, const std::string &printer)
{
    const std::string driver = printer + "Driver";
    const item_list drivers =
        names(driver, {{"~Ascii", id + 3, "ascii"}, {"~MPS-803", id + 4, "mps803"}, {"~NL-10", id + 5, "nl10"}});
    item_list outputs = names(printer + "Output", {{"~Text", id + 7, "text"}, {"~Graphics", id + 8, "graphics"}});
    // The last output is "Graphics", which the ascii driver does not offer. A row added after it
    // would take over this condition, so "Graphics" has to stay last.
    outputs.back().enabled = [driver] { return !util_equal_ignoring_case(ui_setting_string(driver), "ascii"); };
    const item_list items{
        toggle("~Enabled", id + 1, printer),
        submenu("~Printer Driver", id + 2, drivers, is_on(printer)),
        submenu("~Output Driver", id + 6, outputs, is_on(printer)),
    };
    return submenu(text, id, items);
}

// Each size is twice the one before it, and its id counts smallest sizes from the base.
item_list sizes(const std::string &setting, int base_id, int smallest_kb, std::initializer_list<const char *> texts)
{
    std::vector<choice_row<int>> rows;
    for (int multiple = 1; const char *text : texts) {
        // For the REU, with base 1536 and 128 kB, the first row gets id 1537 and 128 kB, the
        // second 1538 and 256 kB, the third 1540 and 512 kB. The eighth ends at id 1664 and 16384
        // kB. The texts are not checked against the sizes, so they must be listed in doubling
        // order with no gap.
        rows.push_back({text, base_id + multiple, smallest_kb * multiple});
        multiple *= 2;
    }
    return numbers(setting, rows);
}

item_list digimax_items()
{
    std::vector<choice_row<int>> rows{{"Userport", 419, 0xdd00}};
    // Steps of 0x20 from $DE00 up to $DFE0 make 16 rows, with the ids 2384 to 2399. The user port
    // lies outside this range and has its own row above.
    for (int id = 2384, base = 0xde00; base < 0xe000; id++, base += 0x20)
        rows.push_back({heap_format_string("$%04X", base), id, base});
    return numbers("DIGIMAXbase", rows);
}

item_list expansion_items()
{
    const item_list reu_sizes = sizes(
        "REUSize", 1536, 128, {"~128kB", "~256kB", "~512kB", "102~4kB", "204~8kB", "409~6kB", "81~92kB", "16~384kB"});
    const item_list georam_sizes =
        sizes("GEORAMSize", 2304, 64, {"~64kB", "~128kB", "~256kB", "~512kB", "102~4kB", "204~8kB", "409~6kB"});
    const item_list ramcart_sizes = sizes("RAMCARTSize", 2368, 64, {"~64kB", "~128kB"});
    const item_list plus60k_bases = numbers("PLUS60Kbase", {{"$~D040", 382, 0xd040}, {"$D~100", 383, 0xd100}});
    const item_list c64_256k_bases = numbers("C64_256Kbase", {{"$~DE00-$DE7F", 396, 0xde00},
                                                              {"$D~E80-$DEFF", 397, 0xde80},
                                                              {"$DF~00-$DF7F", 398, 0xdf00},
                                                              {"$D~F80-$DFFF", 399, 0xdf80}});
    // An expansion's own toggle is always enabled, while its size, base and file name can be
    // chosen only once it is switched on.
    return {
        toggle("Emulator ~Identification", 339, "EmuID"),
        toggle("R~EU - Memory Extension", 329, "REU"),
        submenu("REU Memory ~Size", 336, reu_sizes, is_on("REU")),
        file_name("REU Filename", 330, "REU"),
        toggle("G~EORAM - Memory Extension", 363, "GEORAM"),
        submenu("GEORAM Memory ~Size", 364, georam_sizes, is_on("GEORAM")),
        file_name("GEORAM Filename", 331, "GEORAM"),
        toggle("R~AMCART - Memory Expansion", 366, "RAMCART"),
        submenu("RAMCART Memory ~Size", 367, ramcart_sizes, is_on("RAMCART")),
        file_name("RAMCART Filename", 332, "RAMCART"),
        toggle("~DIGIMAX - Cartridge", 417, "DIGIMAX"),
        submenu("DIGIMAX ~Base", 418, digimax_items(), is_on("DIGIMAX")),
        toggle("~Double Quick Brown Box", 433, "DQBB"),
        file_name("DQBB Filename", 434, "DQBB"),
        toggle("~Isepic cartridge", 435, "Isepic"),
        toggle("Isepic ~Switch", 436, "IsepicSwitch"),
        toggle("PLUS~60K - Memory Expansion", 380, "PLUS60K"),
        submenu("PLUS60K Base ~Address", 381, plus60k_bases, is_on("PLUS60K")),
        file_name("PLUS60K Filename", 333, "PLUS60K"),
        toggle("PLUS2~56K - Memory Expansion", 395, "PLUS256K"),
        file_name("PLUS256K Filename", 334, "PLUS256K"),
        toggle("~256K - Memory Expansion", 365, "C64_256K"),
        submenu("256K ~Base", 394, c64_256k_bases, is_on("C64_256K")),
        file_name("256K Filename", 335, "C64_256K"),
    };
}

item_list setup_items()
{
    const item_list collisions{
        toggle("Sprite-~Sprite", 342, "VICIICheckSsColl"),
        toggle("Sprite-~Background", 341, "VICIICheckSbColl"),
    };
    const item_list printers{
        printer_menu("IEC Device #~4", 1792, "Printer4"),
        printer_menu("IEC Device #~5", 1808, "Printer5"),
        printer_menu("~User Port", 1824, "PrinterUserport"),
    };
    item_list items{
        toggle("Video ~Cache", 340, "ViciiVideoCache"),
        submenu("~Refresh Rate Ratio", 281, refresh_items()),
        submenu("DIVE Stretch ~Factor", 283,
                numbers("WindowStretchFactor", {{"~1:1", 545, 1}, {"~2:1", 546, 2}, {"~3:1", 547, 3}})),
        submenu("~Video Frequency Standard", 279,
                numbers("MachineVideoStandard", {{"~PAL-G", 326, -1}, {"~NTSC-M", 327, -2}, {"~old NTSC-M", 328, -3}})),
        submenu("Sprite Collision ~Detection", 280, collisions),
        separator,
        submenu("Printer ~Emulation", 1791, printers),
        separator,
    };
    // The expansions go straight into this menu instead of a submenu. They are moved out of the
    // temporary list, which lives until the end of this statement.
    std::ranges::move(expansion_items(), std::back_inserter(items));
    items.push_back(separator);
    items.push_back(toggle("Show Menu ~Bar\tAlt-B", 544, "Menubar"));
    // Not a toggle(), since the pause is no setting: the check mark asks the emulation's timing
    // directly.
    items.push_back({"~Pause Emulation\tAlt-P", 548, menu_toggle_pause, vsync_os2_is_paused});
    return items;
}

item_list volume_items()
{
    item_list items;
    // Runs from 100 down to 10, with the ids 1034 down to 1025; 1024 is the submenu itself. There
    // is no row for silence.
    for (int percent = 100; percent > 0; percent -= 10) {
        const command choose = [percent] { set_volume(percent); };
        // The mnemonic of 100% is its last 0, because 10% already has the 1. The check mark needs
        // an exact match, so at a volume of 55 no row is checked.
        items.push_back(choice(percent == 100 ? "10~0%" : heap_format_string("~%d%%", percent), 1024 + percent / 10,
                               choose, [percent] { return dart_get_volume() == percent; }));
    }
    return items;
}

item_list sound_items()
{
    // Oversampling and synchronization can be set only while this engine is chosen; the other
    // sound items do not depend on it.
    const condition fast_engine = has_value("SidEngine", 0);
    const item_list chips = numbers("SidModel", {{"~6581", 368, 0}, {"~8580", 369, 1}, {"~8580 + digi boost", 370, 2}});
    const item_list oversampling =
        numbers("SoundOversample", {{"~2x", 401, 1}, {"~4x", 402, 2}, {"~8x", 403, 3}, {}, {"~Off", 400, 0}});
    const item_list rates = numbers(
        "SoundSampleRate",
        {{"~8000 Hz", 404, 8000}, {"~11025 Hz", 405, 11025}, {"~22050 Hz", 406, 22050}, {"~44100 Hz", 407, 44100}});
    // The values are in milliseconds: 0.25s stands for 250.
    const item_list buffers = numbers("SoundBufferSize", {{"0.~10s", 514, 100},
                                                          {"0.~25s", 517, 250},
                                                          {"0.~40s", 520, 400},
                                                          {"0.~55s", 523, 550},
                                                          {"0.~70s", 526, 700},
                                                          {"0.~85s", 529, 850},
                                                          {"1.~00s", 532, 1000}});
    const item_list synchronization =
        numbers("SoundSpeedAdjustment", {{"~Flexible", 408, 0}, {"~Adjusting", 409, 1}, {"~Exact", 410, 2}});
    // DART has to stay the first row, since names() checks that one while no device is set.
    const item_list devices = names("SoundDeviceName", {{"~DART - Speaker", 533, "dart"},
                                                        {"~SID - File", 534, "dump"},
                                                        {"~WAV - File", 535, "wav"},
                                                        {"~RAW - File", 536, "fs"},
                                                        {"Dumm~y Driver - NUL", 537, "dummy"}});
    return {
        toggle("~Enabled", 371, "Sound"),
        submenu("~Volume", 1024, volume_items()),
        separator,
        submenu("SID ~Chip", 273, chips),
        toggle("SID ~Filter", 372, "SidFilters"),
        toggle("2nd SID (stereo)", 379, "SidStereo"),
        separator,
        submenu("~Oversampling", 274, oversampling, fast_engine),
        submenu("~Sampling Rate", 275, rates),
        submenu("~Buffer Length", 282, buffers),
        submenu("S~yncronization", 276, synchronization, fast_engine),
        submenu("Output ~Device", 277, devices),
    };
}

item_list help_items()
{
    return {
        {"Help ~index", 549, opens(desktop_window::help_index)},
        {"~General help", 550, opens(desktop_window::help)},
        separator,
        {"~Commandline Options", 286, cmdline_show_help},
        {"Available ~Video Modes", 287, opens(desktop_window::video_modes)},
        separator,
        {"~About Orba/2...", 316, opens(desktop_window::about)},
    };
}

item_list bar_items()
{
    const menu_item sound = submenu("~Sound", 272, sound_items());
    const menu_item help = submenu("~Help", 285, help_items());
    // Returning here leaves the file, view and setup menus unbuilt, so menu_command() does not
    // find their ids in the SID player.
    if (melo_mode)
        return {sound, help};
    return {submenu("~File", 259, file_items()), submenu("~View", 264, view_items()),
            submenu("Set~up", 271, setup_items()), sound, help};
}

// These have an accelerator, but no place in the menu.
item_list unlisted_items()
{
    // The toggles have an empty text, which would make them separators if they were ever put into
    // a shown menu.
    return {
        {.id = 270, .command = opens(desktop_window::colors)},
        {.id = 288, .command = file_dialog(file_dialog_mode::open, {{open_tape}})},
        {.id = 289, .command = file_dialog(file_dialog_mode::open, {{open_disk, 0}})},
        {.id = 290, .command = file_dialog(file_dialog_mode::open, {{open_disk, 1}})},
        toggle({}, 305, "ViciiDoubleSize"),
        toggle({}, 643, "DriveTrueEmulation"),
        {.id = 645, .command = [] { menu_change_speed(1); }},
        {.id = 646, .command = [] { menu_change_speed(-1); }},
    };
}

// Several keys may share an id, as F1 and B do for the menu bar. Only plus and minus repeat while
// held, which lets the speed keep changing.
constexpr menu_accelerator accelerators[] = {
    {"Print", 299}, {"F1", 544}, {"F2", 258}, {"F3", 257}, {"F4", 303},      {"0", 288},       {"2", 305},
    {"4", 1793},    {"5", 1809}, {"8", 289},  {"9", 290},  {"+", 645, true}, {"-", 646, true}, {"A", 316},
    {"B", 544},     {"C", 268},  {"D", 266},  {"I", 270},  {"J", 267},       {"L", 269},       {"M", 284},
    {"N", 1153},    {"P", 548},  {"Q", 301},  {"R", 300},  {"T", 643},       {"W", 297},
};

// Goes through the whole tree, submenus included, and does not stop at a match: if two items
// shared an id, both commands would run. Separators and submenus have no command, so their ids, 0
// among them, do nothing.
void run_command_in(const item_list &items, int id)
{
    for (const menu_item &item : items) {
        if (item.id == id && item.command)
            item.command();
        run_command_in(item.items, id);
    }
}

} // namespace

const std::vector<menu_item> &menu_items()
{
    // Built at the first call and kept until the program ends, so melo_mode has to be settled
    // before that. The returned reference stays valid, and callers may hold on to it.
    static const item_list items = bar_items();
    return items;
}

void menu_command(int id)
{
    run_command_in(menu_items(), id);
    // This list is made afresh for each command. It is searched in the SID player too, where the
    // bar lacks most menus.
    run_command_in(unlisted_items(), id);
}

std::span<const menu_accelerator> menu_accelerators()
{
    // The array is static, so the span stays valid after the return.
    return accelerators;
}
