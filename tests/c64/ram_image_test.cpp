#include "c64/expansion/ram_image.h"

#include "core/resources.h"
#include "support/machine.h"

#include <filesystem>
#include <gtest/gtest.h>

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

} // namespace
