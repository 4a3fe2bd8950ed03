/*
 * Sends menu commands by number to a prepared machine and checks what comes of them: a setting's
 * value, a check mark, an enabled state, or the text that a replaced frontend hook left in
 * `shown`. The fixture indexes the menu tree by id and puts in its hooks before a test's body
 * runs. The usual path is `choose`, which clears `shown`, sends the command, runs the queued
 * requests until none is left and returns the text. Each body runs in a child process, so changed
 * settings and globals don't pass from one test to the next.
 */
#include "prepared_machine.h"

#include "arch/os2/dart.h"
#include "arch/os2/frontend.h"
#include "arch/os2/menu.h"
#include "arch/os2/system/archdep.h"
#include "arch/os2/ui_settings.h"
#include "arch/os2/vsync_os2.h"
#include "core/control/fliplist.h"
#include "core/resources.h"
#include "media/bus/attach.h"
#include "media/datasette/tape.h"
#include "support/tapes.h"

#include <gmock/gmock.h>

#include <map>

namespace
{

using testing::HasSubstr;

std::string shown; // the last window, box or title
// The replaced message box returns this. With 0 a reset goes ahead, with 0xffff it doesn't.
int box_answer = 0;
// The replaced file name prompt returns this; an empty optional is a prompt left without a name.
std::optional<std::string> chosen_name;

struct main_menu : prepared_machine {
    // The pointers lead into the list given to `collect`, so they are good only as long as that
    // list stays in place.
    std::map<int, const menu_item *> items;

    // Runs after startup and before the test's body, so these hooks are in force by the first
    // command.
    void prepared() override
    {
        collect(menu_items());
        // The comma operator stores the box's text first and then yields the answer.
        frontend.show_message_box = [](const message_box &box) { return shown = box.text, box_answer; };
        frontend.show_failure = [](const message_box &box) { shown = box.text; };
        frontend.open_window = [](desktop_window window) { shown = name_of(window); };
        frontend.show_options = [](auto) { shown = "options"; };
        frontend.canvas_set_title = [](const std::string &title) { shown = title; };
        frontend.ask_file_name = [] { return chosen_name; };
        frontend.run_file_dialog = [](file_dialog_mode mode, std::optional<file_action> preset) {
            shown = mode == file_dialog_mode::open ? "open" : "save";
            if (preset)
                shown += " " + std::to_string(preset->type) + "," + std::to_string(preset->kind);
        };
    }

    static std::string name_of(desktop_window window) { return "window " + std::to_string(int(window)); }

    void collect(const std::vector<menu_item> &list)
    {
        for (const menu_item &item : list) {
            // The || stops before the emplace for an item without text, so such items may share an
            // id and never enter the map. Of two items with text and the same id, the second fails
            // the test.
            EXPECT_TRUE(item.text.empty() || items.emplace(item.id, &item).second) << item.text;
            collect(item.items);
        }
    }

    // An empty result means that no hook was called with a text, as `shown` is cleared first. The
    // queue has to be emptied before returning, since a command may only post a request and leave
    // the work to it.
    static std::string choose(int id)
    {
        shown.clear();
        menu_command(id);
        run_requests();
        return shown;
    }

    // Publishes the settings before asking, so that a change made directly through the resources,
    // as with SidEngine below, has been passed on. An id that was not collected makes `at` throw.
    bool enabled(int id)
    {
        ui_settings_publish();
        return items.at(id)->enabled();
    }
};

struct setting_case {
    std::string setting;
    // Each id comes with the text that `value_of` must give after it is chosen. The text "switch"
    // marks an id that toggles between 0 and 1 instead.
    std::vector<std::pair<int, std::string>> values; // by id
    // These items must be enabled exactly while the switch is on.
    std::vector<int> dependents = {};                // of a switch
};

setting_case on_off(int id, const char *setting, std::vector<int> dependents = {})
{
    return {setting, {{id, "switch"}}, std::move(dependents)};
}

// Builds a case from evenly spaced ids and values. SoundBufferSize with id 514 and step 3, value
// 100 and step 150, gives 514 for 100, 517 for 250 and so on to 532 for 1000. Steps may be
// negative: MachineVideoStandard pairs 326, 327 and 328 with -1, -2 and -3.
setting_case row(const char *setting, int id, int id_step, int value, int value_step, int count)
{
    setting_case result{setting};
    for (int i = 0; i < count; i++)
        result.values.emplace_back(id + i * id_step, std::to_string(value + i * value_step));
    return result;
}

// clang-format off
const setting_case setting_cases[] = {
    on_off(340, "VICIIVideoCache"), on_off(341, "VICIICheckSbColl"), on_off(342, "VICIICheckSsColl"),
    on_off(339, "EmuID"), on_off(544, "Menubar"), on_off(305, "VICIIDoubleSize"), on_off(643, "DriveTrueEmulation"),
    on_off(329, "REU", {336, 330}), on_off(363, "GEORAM", {364, 331}), on_off(366, "RAMCART", {367, 332}),
    on_off(417, "DIGIMAX", {418}), on_off(433, "DQBB", {434}), on_off(435, "Isepic"), on_off(436, "IsepicSwitch"),
    on_off(380, "PLUS60K", {381, 333}), on_off(395, "PLUS256K", {334}), on_off(365, "C64_256K", {394, 335}),
    on_off(371, "Sound"), on_off(372, "SidFilters"), on_off(379, "SidStereo"),
    on_off(1793, "Printer4", {1794, 1798}), on_off(1809, "Printer5", {1810, 1814}),
    on_off(1825, "PrinterUserport", {1826, 1830}),
    row("RefreshRate", 352, 1, 0, 1, 11), row("WindowStretchFactor", 545, 1, 1, 1, 3),
    row("MachineVideoStandard", 326, 1, -1, -1, 3), row("SidModel", 368, 1, 0, 1, 3),
    row("SoundOversample", 400, 1, 0, 1, 4), row("SoundSpeedAdjustment", 408, 1, 0, 1, 3),
    row("SoundBufferSize", 514, 3, 100, 150, 7), row("RAMCARTsize", 2369, 1, 64, 64, 2),
    row("PLUS60Kbase", 382, 1, 0xd040, 0xc0, 2), row("C64_256Kbase", 396, 1, 0xde00, 0x80, 4),
    row("DIGIMAXbase", 2384, 1, 0xde00, 0x20, 16), row("DIGIMAXbase", 419, 0, 0xdd00, 0, 1),
    {"SoundSampleRate", {{404, "8000"}, {405, "11025"}, {406, "22050"}, {407, "44100"}}},
    {"REUsize", {{1537, "128"}, {1538, "256"}, {1540, "512"}, {1544, "1024"}, {1552, "2048"}, {1568, "4096"},
                 {1600, "8192"}, {1664, "16384"}}},
    {"GEORAMsize", {{2305, "64"}, {2306, "128"}, {2308, "256"}, {2312, "512"}, {2320, "1024"}, {2336, "2048"},
                    {2368, "4096"}}},
    {"SoundDeviceName", {{533, "dart"}, {534, "dump"}, {535, "wav"}, {536, "fs"}, {537, "dummy"}}},
    {"Printer4Driver", {{1795, "ascii"}, {1796, "mps803"}, {1797, "nl10"}}},
    {"Printer5Driver", {{1811, "ascii"}, {1812, "mps803"}, {1813, "nl10"}}},
    {"PrinterUserportDriver", {{1827, "ascii"}, {1828, "mps803"}, {1829, "nl10"}}},
    {"Printer4Output", {{1799, "text"}, {1800, "graphics"}}},
    {"Printer5Output", {{1815, "text"}, {1816, "graphics"}}},
    {"PrinterUserportOutput", {{1831, "text"}, {1832, "graphics"}}},
};
// clang-format on

std::string value_of(const std::string &setting)
{
    // Integers come out in decimal, so a base given as 0xd040 is compared as "53312". A string
    // setting without a value gives "?", which keeps it apart from one that is set but empty.
    if (resources_get_type(setting) == resource_type::integer)
        return std::to_string(*resources_get_int(setting));
    return resources_get_string(setting).value_or("?");
}

TEST_F(main_menu, items_change_their_settings_and_check_marks_follow)
{
    on_machine([&] {
        for (const auto &[setting, values, dependents] : setting_cases) {
            SCOPED_TRACE(setting);
            for (const auto &[id, value] : values) {
                if (value != "switch") {
                    choose(id);
                    EXPECT_EQ(value_of(setting), value);
                    // The values of one setting exclude each other: the chosen item is checked and
                    // its neighbours are not.
                    for (const auto &other : values)
                        EXPECT_EQ(items.at(other.first)->checked(), other.first == id) << other.first;
                    continue;
                }
                // Choosing a switch twice tests both directions from whatever state it had, and
                // leaves it as it was for the cases that follow.
                const bool was_on = value_of(setting) != "0";
                for (const bool on : {!was_on, was_on}) {
                    choose(id);
                    EXPECT_EQ(value_of(setting), on ? "1" : "0");
                    // Some commands have no item in the menu; for them only the setting is
                    // checked.
                    EXPECT_TRUE(!items.contains(id) || items.at(id)->checked() == on);
                    for (const int dependent : dependents)
                        EXPECT_EQ(enabled(dependent), on) << dependent;
                }
            }
        }

        // Ten volume steps: 1025 gives 10 and 1034 gives 100.
        for (int id = 1025; id <= 1034; id++) {
            choose(id);
            EXPECT_EQ(dart_get_volume(), 10 * (id - 1024));
            EXPECT_TRUE(items.at(id)->checked());
        }
        // The loop left SoundDeviceName at "dummy", the last value of its case, so a check mark at
        // 533, "dart", shows that item 298 changed it back.
        choose(298);
        EXPECT_TRUE(items.at(533)->checked());
        EXPECT_FALSE(enabled(1800));
        for (const int engine : {0, 1}) {
            resources_set_int("SidEngine", engine);
            EXPECT_EQ(enabled(274), engine == 0);
            EXPECT_EQ(enabled(276), engine == 0);
        }
    });
}

TEST_F(main_menu, items_open_their_windows)
{
    on_machine([&] {
        using enum desktop_window;
        const std::map<int, desktop_window> windows{
            {266, drives},  {267, joysticks},   {268, datasette}, {269, log},        {270, colors},
            {284, monitor}, {287, video_modes}, {316, about},     {549, help_index}, {550, help},
        };
        for (const auto &[id, window] : windows)
            EXPECT_EQ(choose(id), name_of(window)) << id;

        // The texts are those the hooks build: "open 10,0" is an open dialog preset to type 10 and
        // kind 0, and a bare "save" has no preset. Command 12345 must call no hook at all.
        const std::map<int, std::string> dialogs{
            {257, "open"},     {258, "save"},      {286, "options"},    {288, "open 1,0"},    {289, "open 0,0"},
            {290, "open 0,1"}, {1294, "save 5,0"}, {1281, "open 10,0"}, {1291, "open 10,10"}, {12345, ""},
        };
        for (const auto &[id, dialog] : dialogs)
            EXPECT_EQ(choose(id), dialog) << id;

        const std::map<int, std::string> files{{330, "REU"},      {331, "GEORAM"},   {332, "RAMCART"}, {333, "PLUS60K"},
                                               {334, "PLUS256K"}, {335, "C64_256K"}, {434, "DQBB"}};
        for (const auto &[id, expansion] : files) {
            // The name comes before the empty answer, so the second pass has something to clear.
            // In the other order an empty setting could pass without the command doing anything.
            for (const auto &name : {std::optional{folder.path("ram")}, std::optional<std::string>{}}) {
                chosen_name = name;
                choose(id);
                EXPECT_EQ(value_of(expansion + "filename"), name.value_or(""));
            }
        }
    });
}

TEST_F(main_menu, media_can_be_flipped_and_detached_while_they_are_there)
{
    on_machine([&] {
        for (const int unit : {8, 9, 10, 11}) {
            for (const char *side : {"a", "b"}) {
                // 174848 bytes are 683 sectors of 256, the size of a plain 35-track D64 image.
                const std::string name = folder.write(side + std::to_string(unit) + ".d64", byte_vector(174848));
                ASSERT_EQ(attach_disk_image(unit, name), 0);
                // Each unit ends up with two images in its flip list and side b attached, so a
                // flip either way has another image to go to.
                fliplist_add_current_image();
            }
        }
        for (const auto &[id, unit] : {std::pair{1153, 8}, {1152, 8}, {1169, 9}, {1168, 9}}) {
            const std::string before = attach_get_image_name(unit);
            choose(id);
            EXPECT_NE(attach_get_image_name(unit), before) << id;
        }

        ASSERT_EQ(tape_image_attach(tape_unit, folder.write("t.t64", make_t64({{"A", 0x801, {1, 2}}}))), 0);
        // Together with the tape and the disks in four units, this gives the six items below
        // something to act on.
        choose(1292);
        // Each item is enabled until it is chosen and disabled afterwards, so none may take away
        // what a later one in the list needs.
        for (const int id : {304, 312, 313, 314, 1295, 319}) {
            EXPECT_TRUE(enabled(id)) << id;
            choose(id);
            EXPECT_FALSE(enabled(id)) << id;
        }
        // Not chosen itself, but it must be off once the six above have done their work.
        EXPECT_FALSE(enabled(315));
    });
}

TEST_F(main_menu, cartridge_items_go_by_the_hardware_in_a_crt_file)
{
    on_machine([&] {
        choose(1292);
        EXPECT_TRUE(items.at(1292)->checked());
        // Saved while item 1292 is still in force, because the next choice of 1292 switches it off
        // again.
        ASSERT_EQ(cartridge_save_image("expert.crt"), 0);
        choose(1292);
        EXPECT_FALSE(enabled(1294));
        EXPECT_FALSE(enabled(1293));

        // The type given here is only crt, so 1294 can be enabled only by the hardware that the
        // file names. The check mark still goes to the item for crt files.
        ASSERT_EQ(cartridge_attach_image(cartridge_type::crt, "expert.crt"), 0);
        EXPECT_TRUE(enabled(1294));
        EXPECT_TRUE(items.at(1281)->checked());
        ASSERT_EQ(cartridge_attach_image(cartridge_type::action_replay, folder.write("ar", byte_vector(0x8000))), 0);
        EXPECT_TRUE(enabled(1293));
        EXPECT_TRUE(items.at(1284)->checked());
    });
}

TEST_F(main_menu, settings_snapshots_and_screenshots_reach_their_files)
{
    on_machine([&] {
        EXPECT_EQ(choose(296), "Cannot load default settings.\n`" + config_file_name + "': No such file or directory.");
        // Item 546 sets the stretch factor to 2, which is saved. Item 545 then sets it to 1, so
        // the 2 read at the end can only come from the file.
        choose(546);
        EXPECT_EQ(choose(297), "Settings written successfully.");
        choose(545);
        EXPECT_EQ(choose(296), "");
        EXPECT_EQ(value_of("WindowStretchFactor"), "2");

        for (const int id : {294, 299})
            EXPECT_EQ(choose(id), "") << id;
        EXPECT_THAT(folder.read_text("log"), HasSubstr("orba2.osf' successfully."));
        // `remove` gives true only if there was something to remove, so this checks that the file
        // was written. Removing the snapshot also sets up the failed load that follows.
        EXPECT_TRUE(std::filesystem::remove(archdep_program_directory() + "/orba2.png"));
        EXPECT_TRUE(std::filesystem::remove(archdep_program_directory() + "/orba2.osf"));
        EXPECT_EQ(choose(293), "Unable to load snapshot - sorry!\n`" + archdep_program_directory() +
                                   "/orba2.osf': No such file or directory.");

        // A directory in the screenshot's place makes opening the file for writing fail.
        std::filesystem::create_directory(archdep_program_directory() + "/orba2.png");
        EXPECT_THAT(choose(299), HasSubstr("Cannot write the screenshot "));
        EXPECT_TRUE(std::filesystem::remove(archdep_program_directory() + "/orba2.png"));
    });
}

TEST_F(main_menu, speed_steps_grow_and_stop_at_unlimited)
{
    on_machine([&] {
        // `menu_command` only queues here, where `choose` would run each request at once. The 26
        // runs below must end exactly between the presses of 645 and those of 646, so each press
        // has to post one request.
        for (int press = 0; press < 26; press++)
            menu_command(645);
        for (int press = 0; press < 40; press++)
            menu_command(646);
        for (int press = 0; press < 26; press++)
            emulation_requests_run_next();
        EXPECT_EQ(shown, "ORBA/2 2.1 - C64 - Set Max.Speed: 130%");
        run_requests();
        EXPECT_EQ(shown, "ORBA/2 2.1 - C64 - Set Max.Speed: unlimited");
    });
}

TEST_F(main_menu, resets_ask_first_and_pause_and_exit_set_their_flags)
{
    on_machine([&] {
        box_answer = 0xffff;
        for (const auto &[id, question] : {std::pair{300, "Soft Reset"}, {301, "Hard Reset"}}) {
            // Not `choose`, which would empty the queue and hide whether a refused reset had
            // posted something.
            menu_command(id);
            EXPECT_THAT(shown, HasSubstr(question));
            EXPECT_FALSE(emulation_requests_pending());
        }
        box_answer = 0;
        menu_command(300);
        EXPECT_TRUE(emulation_requests_pending());

        // This also runs the reset still queued from the step before.
        choose(548);
        EXPECT_TRUE(items.at(548)->checked());
        // Opening the monitor window must end the pause.
        choose(284);
        EXPECT_FALSE(vsync_os2_is_paused());
        choose(303);
        EXPECT_TRUE(shutdown_flag);
    });
}

} // namespace
