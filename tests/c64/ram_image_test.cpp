#include "c64/expansion/ram_image.h"

#include "core/resources.h"
#include "support/machine.h"

#include <filesystem>
#include <gmock/gmock.h>

using namespace std::string_literals;

namespace
{

int set_enabled(int value);

constexpr ram_image_device device{.name = "Box", .size_kb = 1, .set_enabled = set_enabled};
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
    ASSERT_EQ(resources_set_string("Boxfilename", folder.path("stick/box.bin")), 0);
    ASSERT_EQ(resources_set_int("Box", 1), 0);
    const byte_vector work = test_pattern(image.ram.size());
    image.ram = work;

    std::filesystem::remove_all(folder.path("stick"));
    EXPECT_LT(resources_set_int("Box", 0), 0);
    EXPECT_TRUE(enabled);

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
    const std::string name = folder.path(std::string(255, 'r'));
    ASSERT_EQ(resources_set_string("Boxfilename", name), 0);
    ASSERT_EQ(resources_set_int("Box", 1), 0);
    EXPECT_EQ(folder.read(std::string(255, 'r')).size(), image.ram.size());

    const byte_vector work = test_pattern(image.ram.size());
    image.ram = work;
    EXPECT_EQ(resources_set_int("Box", 0), 0);
    EXPECT_EQ(folder.read(std::string(255, 'r')), work);
    EXPECT_EQ(folder.names().size(), 1U);
}

TEST(ram_image, that_cannot_be_written_back_at_the_end_is_reported_and_fails_the_exit)
{
    const test_folder folder;
    const std::string image = folder.write("geo.bin", byte_vector(512 * 1024));
    const file_size_limit full_disk{64 * 1024};
    const run_result result =
        run_zyn(folder, {"-georam", "-georamimage", image, "-initbreak", "0xfce2"}, {.input = "quit\n"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, testing::HasSubstr("Cannot write the GEORAM image " + image +
                                               ": what the RAM held is lost. File too large.\n"));
}

// The user learns of it at once, and a script from the status at the end, for the RAM has nowhere to go.
TEST(ram_image, that_cannot_be_created_is_reported_and_fails_the_exit)
{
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
        const file_size_limit full_disk{8 * 1024};
        const run_result result =
            run_zyn(folder, joined(options, {image, "-initbreak", "0xfce2"}), {.input = "quit\n"});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_THAT(result.err,
                    testing::HasSubstr("\nCannot create the "s + name + " image " + image + ": File too large.\n"));
        EXPECT_THAT(folder.names(), testing::Each(testing::Not(testing::StartsWith("new.bin")))) << name;
    }
}

} // namespace
