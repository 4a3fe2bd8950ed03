/*
 * Drives the MMC64 through bus scripts and checks the card and BIOS files afterwards. The strings
 * from command and write_block spell out the card's serial protocol byte by byte at $DF10, so
 * their order and counts matter.
 */
#include "cartridge/images.h"
#include "support/bus_script.h"

#include <gmock/gmock.h>

namespace
{

// A command for the block at byte $200.
std::string command(const char *code)
{
    return std::string{" df10=ff*2 df10="} + code + " df10=00*2 df10=02 df10=00 df10=ff*4 ";
}

// 1 + 255 + 255 + 1 bytes fill the block after the start byte FE, with different values at both
// ends. Two checksum bytes follow.
const std::string write_block = command("58") + "df10=fe df10=11 df10=22*255 df10=33*255 df10=44 df10=ff*2 df10:ff ";

TEST(mmc64, reads_back_the_block_it_wrote)
{
    const test_folder folder;
    folder.write("bios", rom_blocks(1));
    folder.write("card", byte_vector(0x600, 0xee));
    run_script_in_ram(folder, {"-mmc64", "-mmc64image", "card", "-mmc64bios", "bios"},
                      "df12:06" + command("40") + "df10:00 df10:01" + write_block + command("51") +
                          "df10:fe df10:11 df10*255 df10*254 df10:33 df10:00 df10:01 df10:01 df11=40" + command("51") +
                          "df10:fe df10:fe df10:11 df10*255 df10*255 df10:44 df10:00 df10:01 df10:00");

    const byte_vector card = folder.read("card");
    ASSERT_EQ(card.size(), 0x600);
    // The bytes on either side of the block keep $EE, so exactly 512 bytes were written.
    EXPECT_THAT((byte_vector{card[0x1ff], card[0x200], card[0x3ff], card[0x400]}),
                testing::ElementsAre(0xee, 0x11, 0x44, 0xee));
}

TEST(mmc64, leaves_a_write_protected_card_alone)
{
    const test_folder folder;
    folder.write("bios", rom_blocks(1));
    folder.write("card", byte_vector(0x600, 0xee));
    // Status 16 has the bit $10 that the writable card's 06 lacks.
    run_script_in_ram(folder, {"-mmc64bios", "bios", "-mmc64image", "card", "-mmc64readonly", "-mmc64"},
                      "df12:16" + write_block);
    EXPECT_EQ(folder.read("card"), byte_vector(0x600, 0xee));
}

TEST(mmc64, hides_disables_and_flashes_its_bios)
{
    const test_folder folder;
    byte_vector bios = rom_blocks(1, 7);
    bios.insert(bios.begin(), {0x00, 0x80});
    folder.write("bios", bios);
    // After 55 and AA in $DF13, df11=80 switches the BIOS off, and df11=00 does not bring it back;
    // 0A and 1C do. A store to $8001 changes the BIOS only with the flash jumper set and 10 in
    // $DF11.
    run_script_in_ram(folder, {"-mmc64bios", "bios", "-mmc64bioswrite", "-mmc64"},
                      "8000:07 df12:0e df13:64 df11=03 8000:cc df13:01 df11=90 df11:00 8000:07 "
                      "df13=55 df13=aa df11=80 8000:cc df11=00 8000:cc df13=0a df13=1c 8000:07 "
                      R"({resourceset "MMC64_flashjumper" "1"} 8001=5a 8001:07 df11=10 8001=5a 8001:5a)");
    // $8001 is byte 3 of the file, because the load address stays in front when the BIOS is saved.
    bios[3] = 0x5a;
    EXPECT_EQ(folder.read("bios"), bios);
}

} // namespace
