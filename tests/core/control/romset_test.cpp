/*
 * Tests writing the names of the current ROMs to a ROM set file and reading them back into the
 * resources. The fixture registers resources that are backed by its own members, so a test changes
 * a setting or sees the effect of a file through plain variables.
 */
#include "core/control/romset.h"
#include "core/resources.h"
#include "core/system_file.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Whether a ROM is written depends on the integer resource that has its name with Romset in front.
constexpr const char *rom_names[] = {"KernalName", "BasicName"};

struct romset : testing::Test {
    test_folder folder;
    std::string kernal = "kernal";
    std::string basic = "basic";
    int save_kernal = 1;
    int save_basic = 0;

    romset()
    {
        resources_init("C64");
        system_file_init("C64");
        EXPECT_EQ(system_file_resources_init(), 0);
        EXPECT_EQ(resources_register_string_table({{"KernalName", kernal, &kernal}, {"BasicName", basic, &basic}}), 0);
        EXPECT_EQ(
            resources_register_int_table({{"RomsetKernalName", 1, &save_kernal}, {"RomsetBasicName", 0, &save_basic}}),
            0);
        // The reading tests give bare file names, which are looked up in this folder.
        resources_set_string("Directory", folder.path());
    }
};

TEST_F(romset, holds_the_roms_whose_companion_setting_is_on)
{
    // The ending .ors is added to a name that lacks it and not doubled on one that has it.
    ASSERT_EQ(romset_write_file(folder.path("set"), rom_names), 0);
    EXPECT_EQ(folder.read_text("set.ors"), "KernalName=\"kernal\"\n");
    save_basic = 1;
    ASSERT_EQ(romset_write_file(folder.path("set.ors"), rom_names), 0);
    EXPECT_EQ(folder.read_text("set.ors"), "KernalName=\"kernal\"\nBasicName=\"basic\"\n");
}

TEST_F(romset, a_write_that_fails_is_reported)
{
    // /dev/full can be opened but fails when data is written to it, while the second name fails on
    // opening because its folder does not exist.
    std::filesystem::create_symlink("/dev/full", folder.path("full.ors"));
    EXPECT_EQ(romset_write_file(folder.path("full"), rom_names), -1);
    EXPECT_EQ(romset_write_file(folder.path("no/folder"), rom_names), -1);
}

TEST_F(romset, bad_lines_do_not_stop_the_reading_but_a_section_does)
{
    // An unknown name is passed over and the result is still 0. Reading ends at [C64], so only the
    // kernal changes.
    folder.write("unknown.ors", "Nothing=1\nKernalName=\"a\"\n[C64]\nBasicName=\"b\"\n");
    EXPECT_EQ(romset_read_file("unknown.ors"), 0);
    EXPECT_EQ(kernal + basic, "abasic");

    // A line that is no setting turns the result into 1, yet the later one still counts, even
    // without quotes.
    folder.write("invalid.ors", "garbage\n\nBasicName=b\n");
    EXPECT_EQ(romset_read_file("invalid.ors"), 1);
    EXPECT_EQ(basic, "b");
    EXPECT_EQ(romset_read_file("missing.ors"), -1);
}

} // namespace
