/*
 * Checks the rules behind the dialogs as plain functions, with no window open: which controls are
 * enabled, how option help is laid out and what name a file is saved under. It also checks that
 * the characters of the built-in fonts are distinct.
 */
#include "arch/os2/dialog_rules.h"
#include "arch/os2/file_actions.h"
#include "core/cmdline.h"
#include "lib/fonts.h"

#include <gmock/gmock.h>

#include <set>

TEST(dialog_rules, a_unit_offers_either_its_true_drive_or_the_file_system)
{
    // True emulation shuts out the other three controls on units 8 and 9, but unit 10 ignores it,
    // as the last case shows.
    const struct {
        int unit;
        bool true_emulation, file_system, p00;
        drive_setup_enabling expected;
    } cases[] = {
        {8, true, true, true, {true, false, false, false}},   {9, true, false, false, {true, false, false, false}},
        {8, false, false, true, {false, true, false, false}}, {8, false, true, false, {false, true, true, false}},
        {10, true, true, true, {false, true, true, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(drive_setup_enabled(c.unit, c.true_emulation, c.file_system, c.p00), c.expected) << &c - cases;
}

TEST(dialog_rules, tape_keys_need_a_tape_and_the_pressed_one_is_disabled)
{
    // One digit for each key in command order, so "1011111" means that only command 1, the one in
    // tape_control, is disabled.
    const auto enabled_keys = [](const ui_status_state &status) {
        std::string keys;
        for (int key = 0; key <= int(datasette_command::reset_counter); key++)
            keys += datasette_button_enabled(datasette_command(key), status) ? '1' : '0';
        return keys;
    };
    EXPECT_EQ(enabled_keys({.tape_control = 1, .tape_present = true}), "1011111");
    EXPECT_EQ(enabled_keys({.tape_control = 4, .tape_present = true}), "1111011");
    EXPECT_EQ(enabled_keys({.tape_control = 1}), "0000000");
}

TEST(dialog_rules, the_option_list_aligns_its_descriptions)
{
    // The longest left part, "-bc <n>", is seven characters, so "-a" is padded to seven before the
    // separating space.
    const cmdline_option options[] = {{"-a", "", "first"}, {"-bc", "<n>", "second"}};
    EXPECT_THAT(option_list_lines(options), testing::ElementsAre("-a      first", "-bc <n> second"));
}

TEST(file_actions, a_saved_file_gets_its_extension_once)
{
    // An extension counts whatever its case, but a name that is nothing else, such as ".cfg",
    // still gets one. A different extension stays, and the new one follows it.
    const std::tuple<const char *, file_action, const char *> cases[] = {
        {"my", {save_configuration}, "my.cfg"},     {"MY.CFG", {save_configuration}, "MY.CFG"},
        {".cfg", {save_configuration}, ".cfg.cfg"}, {"a.png", {save_screenshot, 1}, "a.png.bmp"},
        {"disks", {save_fliplist, 1}, "disks.ofl"}, {"expert", {save_expert}, "expert"},
    };
    for (const auto &[entered, action, saved] : cases)
        EXPECT_EQ(file_action_save_path(entered, action), saved);
}

TEST(fonts, every_character_of_the_fourteen_sets_can_be_told_from_the_others)
{
    ASSERT_EQ(orba2_fonts().size(), 14U);
    for (const orba2_font &font : orba2_fonts()) {
        // The shifted space is the one repeat.
        EXPECT_EQ(std::set(font.glyphs.begin(), font.glyphs.begin() + 128).size(), 127U) << font.face_name;
        EXPECT_THAT(font.glyphs[0x20], testing::Each(0x00));
        EXPECT_THAT(font.glyphs[0xa0], testing::Each(0xff));
        EXPECT_THAT(font.glyphs[0x61], testing::Each(0xf0)); // the left half block
    }
}
