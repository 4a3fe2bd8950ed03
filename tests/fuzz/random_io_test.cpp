// With --gtest_shuffle --gtest_repeat=<count>, every repetition runs other programs.
#include "cartridge/images.h"
#include "fuzz/random_io.h"
#include "support/machine.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

unsigned seed()
{
    return GTEST_FLAG_GET(shuffle) ? unsigned(testing::UnitTest::GetInstance()->random_seed()) : 1;
}

const byte_vector &program()
{
    static std::map<unsigned, byte_vector> by_seed;
    if (!by_seed.contains(seed()))
        by_seed[seed()] = random_io_rom(computer_io, seed());
    return by_seed[seed()];
}

// A cartridge can take the program away, so the monitor counts the instructions and starts it afresh a few times.
void expect_survival(const test_folder &folder, argument_list options)
{
    SCOPED_TRACE(testing::PrintToString(options) + " with seed " + std::to_string(seed()));
    const std::string round = "ignore 2 +40000\nreset 0\nignore 2 +5000\ncartfreeze\nx\n";
    options.insert(options.end(), {"-kernal", folder.write("kernal", program()), "-initbreak", "0xe000", "-sound",
                                   "-sounddev", "wav", "-soundarg", "sound.wav", "+cartreset"});
    const machine_result result =
        run_machine(folder, {.options = options, .commands = "delete\nbreak 0000 ffff\n" + round + round + round});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_GT(folder.read("sound.wav").size(), 1000U) << "the machine has hardly run:\n" << result.out;
}

// Each block of 8 KB holds the program, so that it survives most changes of bank.
void fill_with_program(byte_vector &image, size_t start, size_t size)
{
    const byte_vector &block = program();
    for (size_t offset = 0; offset < size; offset++)
        image[start + offset] = block[offset % block.size()];
}

byte_vector raw_image(size_t size_kb)
{
    byte_vector image(size_kb * 1024);
    fill_with_program(image, 0, image.size());
    return image;
}

TEST(random_io, does_no_harm_with_any_expansion_or_sound_engine)
{
    const argument_list setups[] = {
        {"-sidengine", "0", "-sidstereo", "-ntsc"},
        {"-tonixsamp", "1", "-sidstereo", "-sidmodel", "1", "-ntscold"},
        {"-tonixsamp", "2", "-digimax", "-mouse", "-emuid"},
        {"-tonixsamp", "3", "-rsuser"},
        {"-reu", "-reusize", "128"},
        {"-reu", "-reusize", "16384"},
        {"-georam", "-georamsize", "64"},
        {"-ramcart"},
        {"-dqbb"},
        {"-isepic"},
        {"-cartexpert"},
        {"-plus60k"},
        {"-plus256k"},
        {"-256k"},
        {"-mmc64bios", "bios", "-mmc64image", "card", "-mmc64"},
    };
    for (const argument_list &options : setups) {
        const test_folder folder;
        folder.write("bios", raw_image(8));
        folder.write("card", test_pattern(0x10000));
        expect_survival(folder, options);
    }
}

TEST(random_io, does_no_harm_with_any_raw_cartridge)
{
    const std::pair<const char *, size_t> cartridges[] = {
        {"-cart16", 16},  {"-cartar", 32},     {"-cartar3", 16},     {"-cartar4", 32},        {"-cartrr", 64},
        {"-cartide", 64}, {"-cartap", 32},     {"-cartepyx", 8},     {"-cartss4", 32},        {"-cartss5", 64},
        {"-cartstb", 16}, {"-cartieee488", 8}, {"-cartstardos", 16}, {"-cartwestermann", 16},
    };
    for (const auto &[option, size_kb] : cartridges) {
        const test_folder folder;
        expect_survival(folder, {option, folder.write("image", raw_image(size_kb)), "-IDE64image",
                                 folder.write("disk.hdd", test_pattern(0x10000))});
    }
}

TEST(random_io, does_no_harm_with_any_other_cartridge)
{
    constexpr size_t file_header_size = 64, chip_header_size = 16;
    for (const auto &[hardware_type, chips] : random_io_crt_layouts()) {
        SCOPED_TRACE(hardware_type);
        byte_vector image = crt_file(hardware_type, chips);
        size_t position = file_header_size;
        for (const test_chip &chip : chips) {
            fill_with_program(image, position + chip_header_size, chip.size_kb * 1024);
            position += chip_header_size + chip.size_kb * 1024;
        }
        const test_folder folder;
        expect_survival(folder, {"-cartcrt", folder.write("image", image)});
    }
}

TEST(random_io, does_no_harm_in_a_true_drive)
{
    for (const random_io_drive &drive : random_io_drives()) {
        const test_folder folder;
        run_tarvo(folder, {"-format", "test,ab", drive.image_type, "disk"});
        expect_survival(folder, {drive.rom_option, folder.write("firmware", random_io_firmware(drive, seed())),
                                 "-cartieee488", folder.write("interface", raw_image(8)), "-drive8type", drive.type,
                                 "-drive8extend", "2", "-parallel8", "1", "-8", "disk"});
    }
}

} // namespace
