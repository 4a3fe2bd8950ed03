/*
 * Tests how the RAM of an expansion is kept in an image file: made when the device is switched on,
 * written back when it is switched off or the emulator ends. The first tests drive a made-up
 * device through its resources inside the test process. The later ones run the whole emulator with
 * the real expansions on files and folders that refuse writing, and check the messages, the exit
 * status and what is left on the disk.
 */
#include "c64/expansion/ram_image.h"

#include "core/resources.h"
#include "host/filesystem.h"
#include "support/machine.h"

#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>

using namespace std::string_literals;
using testing::HasSubstr;
using testing::Not;

namespace
{

// Declared ahead because the three need each other: the device holds the function, the image takes
// the device, and the function works on the image.
int set_enabled(int value);

constexpr ram_image_device device{.name = "Box", .size_kb = 1, .set_enabled = set_enabled};
// This flag and the image are shared by the tests in this process, so each of those leaves the
// device switched off for the next.
int enabled;
ram_image image{device, enabled};

int set_enabled(int value)
{
    return ram_image_set_enabled(image, value);
}

TEST(ram_image, keeps_ram_that_could_not_be_written_back_for_the_next_file)
{
    const test_folder folder;
    std::filesystem::create_directory(folder.path("stick"));
    resources_init("C64");
    cartridge_port_powered = true;
    ASSERT_EQ(ram_image_register(image), 0);
    // The name is set before the device is switched on, since that is when the file is made.
    ASSERT_EQ(resources_set_string("Boxfilename", folder.path("stick/box.bin")), 0);
    ASSERT_EQ(resources_set_int("Box", 1), 0);
    const byte_vector work = test_pattern(image.ram.size());
    image.ram = work;

    // Without its folder the file cannot be written, so switching off must fail and leave the
    // device on; otherwise the only copy of the RAM would be gone.
    std::filesystem::remove_all(folder.path("stick"));
    EXPECT_LT(resources_set_int("Box", 0), 0);
    EXPECT_TRUE(enabled);

    // A new name while the device is on must neither load nor clear the RAM. The next switching
    // off then writes the old content there.
    ASSERT_EQ(resources_set_string("Boxfilename", folder.path("rescued.bin")), 0);
    EXPECT_EQ(resources_set_int("Box", 0), 0);
    EXPECT_EQ(folder.read("rescued.bin"), work);
}

TEST(ram_image, of_the_longest_name_that_a_folder_allows_is_made_and_written_back)
{
    const test_folder folder;
    resources_init("C64");
    cartridge_port_powered = true;
    ASSERT_EQ(ram_image_register(image), 0);
    // 255 bytes is the usual limit for a file name, so a draft named by adding something to it
    // could not be created.
    const std::string name = folder.path(std::string(255, 'r'));
    ASSERT_EQ(resources_set_string("Boxfilename", name), 0);
    ASSERT_EQ(resources_set_int("Box", 1), 0);
    EXPECT_EQ(folder.read(std::string(255, 'r')).size(), image.ram.size());

    const byte_vector work = test_pattern(image.ram.size());
    image.ram = work;
    EXPECT_EQ(resources_set_int("Box", 0), 0);
    EXPECT_EQ(folder.read(std::string(255, 'r')), work);
    // No draft may remain beside the image.
    EXPECT_EQ(folder.names().size(), 1U);
}

TEST(ram_image, that_cannot_be_written_back_at_the_end_is_reported_and_fails_the_exit)
{
    const test_folder folder;
    // The image must be written before the limit below takes effect, for that holds for this
    // process and the emulator it starts.
    const std::string image = folder.write("geo.bin", byte_vector(512 * 1024));
    const file_size_limit full_disk{64 * 1024};
    // $FCE2 is the KERNAL's reset routine, so the monitor opens at the start and takes "quit" from
    // the input. The program has changed nothing in the RAM, yet the write at the end is still
    // attempted and exceeds 64K.
    const run_result result =
        run_zyn(folder, {"-georam", "-georamimage", image, "-initbreak", "0xfce2"}, {.input = "quit\n"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, testing::HasSubstr("Cannot write the GEORAM image " + image +
                                               ": what the RAM held is lost. File too large.\n"));
}

// The user learns of it at once, and a script from the status at the end, for the RAM has nowhere to go.
TEST(ram_image, that_cannot_be_created_is_reported_and_fails_the_exit)
{
    // The option for the image comes last in each list, so that the file name can be appended to
    // it.
    const std::pair<argument_list, const char *> expansions[] = {
        {{"-reu", "-reusize", "16384", "-reuimage"}, "REU"},
        {{"-georam", "-georamimage"}, "GEORAM"},
        {{"-ramcart", "-ramcartimage"}, "RAMCART"},
        {{"-dqbb", "-dqbbimage"}, "DQBB"},
        {{"-plus60k", "-plus60kimage"}, "PLUS60K"},
        {{"-plus256k", "-plus256kimage"}, "PLUS256K"},
        {{"-256k", "-256kimage"}, "256K"},
    };
    for (const auto &[options, name] : expansions) {
        const test_folder folder;
        const std::string image = folder.path("new.bin");
        // Even the smallest of these images, the 16K of the DQBB, exceeds this limit.
        const file_size_limit full_disk{8 * 1024};
        const run_result result =
            run_zyn(folder, joined(options, {image, "-initbreak", "0xfce2"}), {.input = "quit\n"});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_THAT(result.err,
                    testing::HasSubstr("\nCannot create the "s + name + " image " + image + ": File too large.\n"));
        // The prefix also catches a draft whose name begins with that of the image.
        EXPECT_THAT(folder.names(), testing::Each(testing::Not(testing::StartsWith("new.bin")))) << name;
    }
}

// The images of the expansions and their sizes in KB, as their options name them.
const std::tuple<argument_list, const char *, size_t> expansion_images[] = {
    {{"-reu", "-reuimage"}, "REU", 512},
    {{"-georam", "-georamimage"}, "GEORAM", 512},
    {{"-ramcart", "-ramcartimage"}, "RAMCART", 128},
    {{"-dqbb", "-dqbbimage"}, "DQBB", 16},
    {{"-plus60k", "-plus60kimage"}, "PLUS60K", 60},
    {{"-plus256k", "-plus256kimage"}, "PLUS256K", 256},
    {{"-256k", "-256kimage"}, "256K", 256},
};

// Root may write any file and make one anywhere, so zyn runs as a user without its rights.
run_result run_zyn_as_a_user(const test_folder &folder, const argument_list &arguments, const run_options &options)
{
    // `setpriv` runs the command that follows it, so it has to go in front of the program's name.
    argument_list command = joined({built_program("zyn")}, zyn_test_arguments(arguments));
    if (geteuid() == 0)
        command = joined({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, command);
    return run_program(folder, command, options);
}

// Dates the file back by a year and returns that time, so that a later write shows clearly however
// coarse the file system's clock is.
std::filesystem::file_time_type long_ago(const std::string &file)
{
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(file, then);
    return then;
}

// An image that the user may write is written back in place where no draft of it can stand beside it, as a disk image
// is, and says so; one that the user may not write is said to stay unsaved when the machine starts.
TEST(ram_image, that_has_no_room_for_a_draft_is_written_in_place_and_one_that_is_read_only_is_said_at_the_start)
{
    using std::filesystem::perms;
    // A folder that admits no draft and a disk without room for one both lead to writing in place;
    // a read-only image is not written at all.
    enum class place { read_only_folder, full_disk, read_only_image };
    for (const place where : {place::read_only_folder, place::full_disk, place::read_only_image}) {
        for (const auto &[options, name, size_kb] : expansion_images) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(int(where)));
            const test_folder folder;
            std::filesystem::permissions(folder.path(), perms::all);
            std::filesystem::create_directory(folder.path("shelf"));
            const byte_vector content = test_pattern(size_kb * 1024);
            // The file has to exist before its folder loses the right to write, or it could not be
            // created there.
            const std::string image = folder.write("shelf/ram.bin", content);
            std::filesystem::permissions(image, where == place::read_only_image ? perms(0444) : perms(0666));
            std::filesystem::permissions(folder.path("shelf"),
                                         where == place::read_only_folder ? perms(0555) : perms::all);
            const auto then = long_ago(image);

            const run_result result =
                run_zyn_as_a_user(folder, joined(options, {image, "-initbreak", "0xfce2"}),
                                  {.input = "quit\n", .without_room_for_new_files = where == place::full_disk});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_THAT(result.err, Not(HasSubstr("is lost")));
            // The RAM was loaded from this file and not changed, so equal content shows that
            // nothing was damaged but not whether it was written. The modification time tells that
            // below.
            EXPECT_EQ(folder.read("shelf/ram.bin"), content);
            // The listing has the image alone, so no draft was left behind.
            EXPECT_THAT(*host_fs_list_dir(folder.path("shelf")), testing::ElementsAre(".", "..", "ram.bin"));
            if (where == place::read_only_image) {
                EXPECT_THAT(result.err, HasSubstr(std::string(name) + " image `" + image +
                                                  "' is read-only; its RAM will not be written back.\n"));
                // The warning must come before the machine's reset, while the user can still
                // choose another file.
                EXPECT_LT(result.err.find("read-only"), result.err.find("Main CPU: RESET"));
                EXPECT_EQ(std::filesystem::last_write_time(image), then);
            } else {
                EXPECT_THAT(result.err,
                            HasSubstr(std::string(name) + " image `" + image +
                                      "' cannot be written whole in its folder (" +
                                      (where == place::full_disk ? "No space left on device" : "Permission denied") +
                                      "); it is written in place.\n"));
                EXPECT_GT(std::filesystem::last_write_time(image), then);
            }
        }
    }
}

} // namespace
