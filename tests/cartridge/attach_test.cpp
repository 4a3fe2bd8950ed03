/*
 * Checks how cartridge images get into the port and out again, mostly by calling the cartridge and
 * resource functions directly. The fixture sets up resources in the test process and writes each
 * image to a temporary folder, and the tests then look at cartridge_memory, cartridge_memory_type
 * and the resources. These are globals that outlive a test, which is why the fixture restores the
 * defaults each time. The last two tests start the whole emulator, since they need its options and
 * messages about expansions that compete for a line.
 */
#include "c64/expansion/dqbb.h"
#include "cartridge/cartridge.h"
#include "cartridge/descriptor.h"
#include "cartridge/images.h"
#include "cartridge/memory.h"
#include "core/resources.h"
#include "support/bus_script.h"
#include "support/files.h"

#include <gmock/gmock.h>

namespace
{

class cartridge_attach : public testing::Test
{
protected:
    // The resource system must exist before the modules register with it, and the defaults can be
    // set only once everything is registered.
    void SetUp() override
    {
        resources_init("C64");
        ASSERT_EQ(dqbb_resources_init(), 0);
        ASSERT_EQ(cartridge_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }

    // Every call writes the same file name, so a later image replaces the earlier one on disk.
    int attach(cartridge_type type, const byte_vector &image)
    {
        return cartridge_attach_image(type, folder.write("image", image));
    }

    test_folder folder;
};

// Needs a file of at least one byte, as pop_back on an empty vector is undefined.
byte_vector without_last_byte(byte_vector file)
{
    file.pop_back();
    return file;
}

TEST_F(cartridge_attach, refuses_bad_images_and_leaves_the_port_empty)
{
    using enum cartridge_type;
    byte_vector wrong_signature = crt_file(0, banks(1, 8));
    // The signature is 16 characters padded with spaces, so this breaks just its last byte.
    wrong_signature[15] = 0;
    // Nine chips of 32 KB make 288 KB, above the limit of 256 KB. The 8 KB chip for socket 0 goes
    // in front, so that the image is not refused for lacking it.
    std::vector<test_chip> overfull_rex(9, {1, 0x8000, 32});
    overfull_rex.insert(overfull_rex.begin(), {0, 0x8000, 8});

    const struct {
        const char *fault;
        cartridge_type type;
        byte_vector image;
    } cases[] = {
        {"raw image of another size", generic_8k, rom_blocks(2)},
        {"empty image that would be repeated", retro_replay, {}},
        {"type without a raw form", generic_ultimax, rom_blocks(2)},
        {"unknown type", cartridge_type(99), rom_blocks(1)},
        {"signature", crt, wrong_signature},
        {"short header", crt, without_last_byte(crt_file(5, {}))},
        {"short chip", crt, without_last_byte(crt_file(5, banks(2, 8)))},
        {"hardware type 29", crt, crt_file(29, banks(2, 8))},
        {"hardware type 32", crt, crt_file(32, banks(1, 8))},
        {"hardware type that reads as negative", crt, crt_file(0xfffd, banks(1, 8))},
        {"no chip", crt, crt_file(0, {})},
        {"generic with a chip at $A000", crt, crt_file(0, {{0, 0x8000, 8}, {0, 0xa000, 8}})},
        {"generic above 16 KB", crt, crt_file(0, banks(1, 24))},
        {"Ultimax chip that ends early", crt, crt_file(0, {{0, 0xe000, 4}})},
        {"too few chips", crt, crt_file(1, banks(3, 8))},
        {"bank 64", crt, crt_file(5, {{64, 0x8000, 8}})},
        {"Zaxxon bank 2", crt, crt_file(18, {{0, 0x8000, 8}, {0, 0xa000, 8}, {2, 0xa000, 8}})},
        {"EP64 socket 0", crt, crt_file(24, {{0, 0x8000, 8}, {0, 0x8000, 32}})},
        {"EP64 with mixed sizes", crt, crt_file(24, {{0, 0x8000, 8}, {1, 0x8000, 8}, {2, 0x8000, 32}})},
        {"REX socket 0", crt, crt_file(27, {{0, 0x8000, 8}, {0, 0x8000, 8}})},
        {"REX above 256 KB", crt, crt_file(27, overfull_rex)},
    };
    for (const auto &[fault, type, image] : cases) {
        // A good cartridge goes in before each case. Without it the port would be empty anyway,
        // and the checks below could not tell whether a refusal clears it.
        ASSERT_EQ(attach(generic_16k, rom_blocks(2)), 0);
        EXPECT_EQ(attach(type, image), -1) << fault;
        EXPECT_EQ(cartridge_memory_type, none) << fault;
        EXPECT_EQ(resources_get_int("CartridgeType"), -1) << fault;
    }
}

// One rule for every type that takes a raw image: its ROM's size, whole copies of banks where a shorter one is
// repeated, and at least the part that is used of a longer one. Anything else is refused with the type's name.
TEST_F(cartridge_attach, takes_a_raw_image_only_of_a_size_that_its_type_takes)
{
    for (const cartridge_family family : {action_replay_cartridges, freezer_cartridges, banked_cartridges,
                                          eprom_cartridges, plain_cartridges, expert_cartridges, ide64_cartridges}) {
        for (const cartridge_descriptor &hardware : family) {
            if (hardware.raw == raw_format::none || hardware.raw == raw_format::no_file)
                continue;
            const size_t rom = hardware.rom_size;
            const bool repeated = hardware.raw == raw_format::repeated;
            const bool longer = hardware.raw == raw_format::first_4k;
            // The sizes follow from the type's ROM. For 32 KB, they include 32768, half of it,
            // 24577 and 65536. Half is taken if the image is repeated or just its first 4 KB
            // count, and double only in the latter case. One byte more than a whole number of
            // blocks is never taken.
            const struct {
                size_t size;
                bool taken;
            } sizes[] = {{0, false},
                         {1, false},
                         {5, false},
                         {3000, false},
                         {rom, true},
                         {rom / 2, repeated || longer},
                         {rom - 8192 + 1, false},
                         {rom * 2, longer}};
            for (const auto &[size, taken] : sizes) {
                SCOPED_TRACE(std::string(hardware.user.name) + ", " + std::to_string(size) + " bytes");
                std::string why;
                const std::optional<cartridge_image> image =
                    cartridge_read_raw_image(hardware.type, folder.write("image", byte_vector(size, 0x60)), &why);
                EXPECT_EQ(image.has_value(), taken) << why;
                if (!taken) {
                    EXPECT_EQ(why, "it is " + std::to_string(size) + " bytes, not an image of the size that the " +
                                       std::string(hardware.user.name) + " cartridge takes");
                }
                // With an empty name the expected message above would be built from the same empty
                // name and still match, so the name is checked by itself.
                EXPECT_FALSE(hardware.user.name.empty());
            }
        }
    }
}

TEST_F(cartridge_attach, skips_a_load_address_and_chips_beyond_the_last)
{
    byte_vector image = rom_blocks(1, 7);
    // These two bytes are the address $8000, low byte first.
    image.insert(image.begin(), {0x00, 0x80});
    EXPECT_EQ(attach(cartridge_type::generic_8k, image), 0);
    // Index 1 tells the two outcomes apart: it holds 7 if the address was skipped, but $80 if it
    // was loaded as part of the ROM.
    EXPECT_EQ(cartridge_memory.roml_banks[1], 7);

    // Hardware type 1 uses four banks, so the fifth chip is surplus and must not make the attach
    // fail.
    EXPECT_EQ(attach(cartridge_type::crt, crt_file(1, banks(5, 8))), 0);
    EXPECT_EQ(cartridge_memory_type, cartridge_type::action_replay);
    // The resource keeps the kind of file that was attached, here a CRT file, while
    // cartridge_memory_type holds the hardware found inside it.
    EXPECT_EQ(resources_get_int("CartridgeType"), 0);
    EXPECT_TRUE(cartridge_can_freeze());
}

TEST_F(cartridge_attach, releases_the_lines_that_it_claimed)
{
    for (const auto type : {cartridge_type::epyx_fastload, cartridge_type::westermann, cartridge_type::warpspeed}) {
        ASSERT_EQ(attach(type, rom_blocks(type == cartridge_type::epyx_fastload ? 1 : 2)), 0);
        cartridge_detach_image();
        // DQBB can be switched on only if the lines it needs are free, so success here shows that
        // the detach gave them back. It goes off again to free them for the next type.
        EXPECT_EQ(resources_set_int("DQBB", 1), 0) << int(type);
        EXPECT_EQ(resources_set_int("DQBB", 0), 0);
    }
}

TEST_F(cartridge_attach, follows_loaded_settings_but_not_single_ones)
{
    const std::string empty = folder.path("empty.cfg");
    const std::string with_cartridge = folder.path("cartridge.cfg");
    // Saved before anything is attached, so that loading it later stands for settings without a
    // cartridge.
    ASSERT_EQ(resources_save(empty), 0);
    ASSERT_EQ(attach(cartridge_type::generic_16k, rom_blocks(2)), 0);
    cartridge_set_default();
    ASSERT_EQ(resources_save(with_cartridge), 0);

    // The cartridge is already in the port at both loads, so loading settings that name it must
    // also work when nothing changes.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(resources_load(with_cartridge), 0);
        EXPECT_EQ(cartridge_memory_type, cartridge_type::generic_16k);
        EXPECT_EQ(cartridge_get_file_name(), folder.path("image"));
    }
    ASSERT_EQ(resources_load(empty), 0);
    EXPECT_EQ(cartridge_memory_type, cartridge_type::none);

    // File and type together describe a valid cartridge, yet setting them one by one must not
    // attach it; only loading a whole settings file does.
    resources_set_string("CartridgeFile", folder.path("image"));
    resources_set_int("CartridgeType", int(cartridge_type::generic_16k));
    EXPECT_EQ(cartridge_memory_type, cartridge_type::none);
}

TEST_F(cartridge_attach, keeps_and_saves_the_experts_ram)
{
    const std::string saved = folder.path("expert.crt");
    EXPECT_EQ(cartridge_save_image(saved), -1);
    ASSERT_EQ(cartridge_attach_image(cartridge_type::expert, ""), 0);
    const byte_vector ram = test_pattern(0x2000);
    std::ranges::copy(ram, cartridge_memory.roml_banks.begin());

    // The RAM must survive each change of mode, a mode that is set twice, and the saving and
    // loading of settings. The image saved afterwards is compared with the pattern.
    for (const int mode : {2, 2, 0, 1})
        EXPECT_EQ(resources_set_int("CartridgeMode", mode), 0);
    ASSERT_EQ(resources_save(folder.path("cfg")), 0);
    ASSERT_EQ(resources_load(folder.path("cfg")), 0);
    ASSERT_EQ(cartridge_save_image(saved), 0);

    const byte_vector file = folder.read("expert.crt");
    // A CRT header of 64 bytes, a chip header of 16 and 8 KB of RAM. The words are stored high
    // byte first, so 0, 0, $20, $10 is the chip's length of $2010, its header included.
    ASSERT_EQ(file.size(), 64 + 16 + ram.size());
    EXPECT_THAT(byte_view{file}.subspan(16, 10), testing::ElementsAre(0, 0, 0, 64, 1, 0, 0, 6, 1, 1));
    EXPECT_THAT(byte_view{file}.subspan(64, 16),
                testing::ElementsAre('C', 'H', 'I', 'P', 0, 0, 0x20, 0x10, 0, 2, 0, 0, 0x80, 0, 0x20, 0));

    // A save that cannot be finished leaves the earlier image whole.
    std::ranges::fill(std::span{cartridge_memory.roml_banks}.first(ram.size()), 0xaa);
    {
        // The image needs 8272 bytes, so a limit of 4096 makes the write fail partway. The limit
        // ends with this block, before the folder is read.
        const file_size_limit limit{0x1000};
        EXPECT_EQ(cartridge_save_image(saved), -1);
    }
    EXPECT_EQ(folder.read("expert.crt"), file);
    // Just expert.crt and cfg: the failed save must not leave a partial file behind.
    EXPECT_EQ(folder.names().size(), 2U);

    // Clears the old contents, so that the pattern can only come from the file.
    cartridge_memory.roml_banks.fill(0);
    ASSERT_EQ(cartridge_attach_image(cartridge_type::crt, saved), 0);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), cartridge_memory.roml_banks.begin()));
    EXPECT_EQ(resources_get_int("CartridgeMode"), 2);
}

TEST(cartridge_port, refuses_a_second_user_of_a_line)
{
    const test_folder folder;
    // Both want ROML, and the failure must end the program with an error status instead of leaving
    // one of them out.
    const run_result result = run_zyn(folder, {"-ramcart", "-cartar", folder.write("image", rom_blocks(4))});
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.err, testing::HasSubstr("Resource ROML blocked by RAMCART."));
}

TEST(cartridge_port, stays_with_the_cartridge_when_absent_expansions_are_switched_off)
{
    const test_folder folder;
    // Switching off an expansion that is not there must not release lines held by the cartridge,
    // so both ROM blocks stay visible. Switching DQBB on afterwards has to fail for the same
    // reason.
    const machine_result result = run_script_in_ram(
        folder, {"-cart16", folder.write("image", rom_blocks(2))},
        R"({resourceset "RAMCART" "0"} {resourceset "DQBB" "0"} {resourceset "MMC64" "0"} 8000:00 a000:01 )"
        R"({resourceset "DQBB" "1"} a000:01)");
    EXPECT_THAT(result.err, testing::HasSubstr("Resource ROML blocked by Generic 16KB."));
}

} // namespace
