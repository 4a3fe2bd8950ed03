/*
 * Tests the rings of disk images that each unit can have: flipping through them, removing images,
 * and loading and saving them as list files. The rings are not looked at directly; the tests judge
 * them by the image that is attached after a flip or by the text of a saved list.
 */
#include "core/control/fliplist.h"

#include "drive/drive.h"
#include "media/bus/attach.h"
#include "media/vdrive/vdrive.h"
#include "support/files.h"

#include <gtest/gtest.h>

namespace
{

const std::string signature = "# Orba fliplist file\n\n";

std::string saved_lists(const test_folder &folder)
{
    EXPECT_EQ(fliplist_save_file(fliplist_all_units, folder.path("saved.ofl")), 0);
    return folder.read_text("saved.ofl");
}

TEST(fliplist, flips_from_the_newest_image_to_the_oldest_and_round_again)
{
    const test_folder folder;
    drive_create_contexts();
    attach_init();
    ASSERT_EQ(fliplist_load_file(fliplist_all_units, folder.write("empty.ofl", signature), false), 0);
    for (const char *name : {"a", "b", "c"}) {
        ASSERT_EQ(vdrive_internal_create_format_disk(folder.path(name), "", disk_image_type::d64), 0);
        ASSERT_EQ(attach_disk_image(9, folder.path(name)), 0);
        // The call takes neither unit nor name, so it has to follow the attach whose image it
        // adds.
        fliplist_add_current_image();
    }

    std::string order;
    const auto flip = [&](bool forward) {
        EXPECT_EQ(fliplist_flip(9, forward), 0);
        order += attach_get_image_name(9).back();
    };
    // From c, three flips forward give b, a and, round the end, c again; the one backward gives a.
    for (const bool forward : {true, true, true, false})
        flip(forward);
    // With c gone, the flip from a goes round to b. The removal without a name then takes b, the
    // current image, and only a is left.
    fliplist_remove_image(9, folder.path("c"));
    flip(true);
    fliplist_remove_image(9);
    flip(true);
    EXPECT_EQ(order, "bacaba");
    attach_detach_all_images();
}

TEST(fliplist, file_fills_only_the_rings_that_exist)
{
    const test_folder folder;
    // Entries before the first UNIT line go to unit 8, and blanks and carriage returns at their
    // end are cut. Units 12 and -1 have no ring, so their entries are dropped.
    const std::string file =
        "# Orba fliplist file, edited\r\nearly \r\nUNIT 12\nlost\nUNIT -1\nlost\nUNIT 11\na\n\nb\nc";
    ASSERT_EQ(fliplist_load_file(fliplist_all_units, folder.write("list.ofl", file), false), 0);
    const std::string expected = signature + "UNIT 8\nearly\nUNIT 11\nc\nb\na\n";
    EXPECT_EQ(saved_lists(folder), expected);

    // The signature has to be on the first line, and a refused file leaves the rings as they were.
    EXPECT_EQ(fliplist_load_file(fliplist_all_units, folder.write("other", "\n" + signature), false), -1);
    EXPECT_EQ(saved_lists(folder), expected);
}

} // namespace
