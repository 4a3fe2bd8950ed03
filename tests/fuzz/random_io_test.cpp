// With --gtest_shuffle --gtest_repeat=<count>, every repetition runs other programs.
#include "cartridge/images.h"
#include "fuzz/random_io.h"
#include "support/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{

unsigned seed()
{
    return GTEST_FLAG_GET(shuffle) ? unsigned(testing::UnitTest::GetInstance()->random_seed()) : 1;
}

const byte_vector &program(unsigned seed)
{
    static std::map<unsigned, byte_vector> by_seed;
    if (!by_seed.contains(seed))
        by_seed[seed] = random_io_rom(computer_io, seed);
    return by_seed[seed];
}

// A cartridge can take the program away, so the monitor counts the instructions and starts it afresh a few times.
// The prologue runs in the monitor before the program's first instruction.
void expect_survival(const test_folder &folder, argument_list options, unsigned seed, const std::string &prologue = {})
{
    SCOPED_TRACE(testing::PrintToString(options) + " with seed " + std::to_string(seed));
    const std::string round = "ignore 2 +40000\nreset 0\nignore 2 +5000\ncartfreeze\nx\n";
    options.insert(options.end(), {"-kernal", folder.write("kernal", program(seed)), "-initbreak", "0xe000", "-sound",
                                   "-sounddev", "wav", "-soundarg", "sound.wav", "+cartreset"});
    const machine_result result = run_machine(
        folder, {.options = options, .commands = prologue + "delete\nbreak 0000 ffff\n" + round + round + round});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_GT(folder.read("sound.wav").size(), 1000U) << "the machine has hardly run:\n" << result.out;
}

// Each block of 8 KB holds the program, so that it survives most changes of bank.
void fill_with_program(byte_vector &image, size_t start, size_t size, unsigned seed)
{
    const byte_vector &block = program(seed);
    for (size_t offset = 0; offset < size; offset++)
        image[start + offset] = block[offset % block.size()];
}

byte_vector raw_image(size_t size_kb, unsigned seed)
{
    byte_vector image(size_kb * 1024);
    fill_with_program(image, 0, image.size(), seed);
    return image;
}

struct raw_cartridge {
    const char *option;
    size_t size_kb;
    // The Action Power's value $22 puts its RAM where the program runs, so the RAM gets the program too: $22 lets
    // stores at $A000 reach it, and 0 gives the mode of a reset.
    bool ram_at_romh = false;
};

constexpr raw_cartridge raw_cartridges[] = {
    {"-cart16", 16},  {"-cartar", 32},       {"-cartar3", 16},     {"-cartar4", 32},        {"-cartrr", 64},
    {"-cartide", 64}, {"-cartap", 32, true}, {"-cartepyx", 8},     {"-cartss4", 32},        {"-cartss5", 64},
    {"-cartstb", 16}, {"-cartieee488", 8},   {"-cartstardos", 16}, {"-cartwestermann", 16},
};

void expect_survival_with(const raw_cartridge &cartridge, unsigned seed)
{
    const test_folder folder;
    const std::string prologue =
        cartridge.ram_at_romh ? "> de00 22\nbload \"" + folder.path("kernal") + "\" 0 a000\n> de00 00\n" : "";
    expect_survival(folder,
                    {cartridge.option, folder.write("image", raw_image(cartridge.size_kb, seed)), "-IDE64image",
                     folder.write("disk.hdd", test_pattern(0x10000))},
                    seed, prologue);
}

// The idle trap patches the DOS at fixed places, which would cut into the program: the drive runs it as it is.
void expect_survival_in(const random_io_drive &drive, unsigned seed)
{
    const test_folder folder;
    run_tarvo(folder, {"-format", "test,ab", drive.image_type, "disk"});
    expect_survival(folder,
                    {drive.rom_option, folder.write("firmware", random_io_firmware(drive, seed)), "-drive8idle", "0",
                     "-cartieee488", folder.write("interface", raw_image(8, seed)), "-drive8type", drive.type,
                     "-drive8extend", "2", "-parallel8", "1", "-8", "disk"},
                    seed);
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
        folder.write("bios", raw_image(8, seed()));
        folder.write("card", test_pattern(0x10000));
        expect_survival(folder, options, seed());
    }
}

TEST(random_io, does_no_harm_with_any_raw_cartridge)
{
    for (const raw_cartridge &cartridge : raw_cartridges)
        expect_survival_with(cartridge, seed());
}

TEST(random_io, does_no_harm_with_any_other_cartridge)
{
    constexpr size_t file_header_size = 64, chip_header_size = 16;
    for (const auto &[hardware_type, chips] : random_io_crt_layouts()) {
        SCOPED_TRACE(hardware_type);
        byte_vector image = crt_file(hardware_type, chips);
        size_t position = file_header_size;
        for (const test_chip &chip : chips) {
            fill_with_program(image, position + chip_header_size, chip.size_kb * 1024, seed());
            position += chip_header_size + chip.size_kb * 1024;
        }
        const test_folder folder;
        expect_survival(folder, {"-cartcrt", folder.write("image", image)}, seed());
    }
}

TEST(random_io, does_no_harm_in_a_true_drive)
{
    for (const random_io_drive &drive : random_io_drives())
        expect_survival_in(drive, seed());
}

// The programs of these seeds once lost themselves within the first frame, in the Action Power by its value $22 or in
// the 1541 by the idle trap's patches; they run here whatever seed the run has.
TEST(random_io, survives_the_programs_that_lost_themselves)
{
    const raw_cartridge &action_power = *std::ranges::find(raw_cartridges, true, &raw_cartridge::ram_at_romh);
    const random_io_drive drive_1541 = random_io_drives().front();
    for (const unsigned lost_seed : {98569U, 13231U, 4U, 9U}) {
        expect_survival_with(action_power, lost_seed);
        expect_survival_in(drive_1541, lost_seed);
    }
}

} // namespace
