/*
 * Tests the IDE64 from its registers down to the disk image, then its two parts alone. The first
 * test drives the cartridge with a bus script and checks the image file it leaves. The others call
 * the ATA disk and the serial clock directly, for error codes and bit streams that would be
 * long-winded in a script.
 */
#include "cartridge/ata_disk.h"
#include "cartridge/images.h"
#include "cartridge/serial_clock.h"
#include "support/bus_script.h"

#include <gmock/gmock.h>

namespace
{

// A task file register is written from the data latch.
std::string ata(const char *reg, const char *value)
{
    return std::string{" de30="} + value + " " + reg + "=00 ";
}

TEST(ide64, reads_back_the_sectors_it_wrote_with_the_geometry_of_the_image)
{
    const test_folder folder;
    byte_vector disk(512);
    std::ranges::copy(bytes_of("C64-IDE V"), disk.begin());
    // The geometry is held as highest numbers: $01FF gives 512 cylinders and $0F gives 16 heads,
    // while $3F is the count of 63 sectors.
    std::ranges::copy(byte_vector{0x01, 0xff, 0x0f, 0x3f}, &disk[16]);
    folder.write("disk.hdd", disk);

    // Cylinder 0, head 1, sector 2 is block 64.
    const machine_result result = run_script_in_ram(
        folder, {"-cartide", folder.write("rom", rom_blocks(8)), "-IDE64image", "disk.hdd"},
        ata("de22", "02") + ata("de23", "02") + ata("de26", "01") + ata("de27", "30") +
            "de27 de30:58 de30=34 de31=12 de20=00*256 de30=78 de31=56 de20=00*256 de27 de30:50" + ata("de23", "40") +
            ata("de26", "40") + ata("de27", "20") + "de20 de30:34 de31:12 de20*255 de20*256 de31:56 de2e de30:50" +
            ata("de27", "ec") + "de20 de30:40 de20 de30:00 de31:02 de20*2 de30:10 de20*3 de30:3f");

    EXPECT_THAT(result.err, testing::HasSubstr("IDE64: using 512/16/63 CHS geometry, 516096 sectors total."));
    const byte_vector written = folder.read("disk.hdd");
    // The image starts as one sector and grows to hold blocks 0 to 65.
    ASSERT_EQ(written.size(), 66 * 512);
    // These four bytes span the border of the two sectors, which catches a word lost or swapped
    // there.
    EXPECT_THAT(byte_view{written}.subspan(65 * 512 - 2, 4), testing::ElementsAre(0x34, 0x12, 0x78, 0x56));
    EXPECT_FALSE(folder.exists("ide.hdd"));
}

TEST(ata_disk, reports_what_it_cannot_do)
{
    const test_folder folder;
    // Opened for reading only, so that a write to a valid sector fails at the file.
    ata_disk disk{.image = host_file_open(folder.write("disk", byte_vector(512)), "rb")};

    // The factory's disk has 256 cylinders, 4 heads and 16 sectors: $4000 blocks.
    const struct {
        const char *what;
        std::array<uint8_t, 6> task_file; // from the sector count to the command
        uint8_t error;
    } cases[] = {
        {"sector 0", {1, 0, 0, 0, 0x00, 0x20}, 0x10},
        {"sector 17", {1, 17, 0, 0, 0x00, 0x20}, 0x10},
        {"head 4", {1, 1, 0, 0, 0x04, 0x30}, 0x10},
        {"cylinder 256", {1, 1, 0, 1, 0x00, 0x20}, 0x10},
        {"block beyond the capacity", {1, 1, 0x40, 0, 0x40, 0x20}, 0x10},
        {"block beyond the file", {1, 0, 0x40, 0, 0x40, 0x20}, 0x44},
        {"write to a read-only file", {1, 1, 0, 0, 0x00, 0x30}, 0x44},
        {"translation larger than the disk", {17, 0, 0, 0, 0x03, 0x91}, 0x04},
        {"unknown command", {1, 1, 0, 0, 0x00, 0xc4}, 0x04},
    };
    for (const auto &[what, task_file, error] : cases) {
        // Clears the error and registers of the case before.
        ata_reset(disk);
        for (size_t i = 0; i < task_file.size(); ++i)
            ata_store(disk, ata_register(2 + i), task_file[i]);
        // A write command reports its result only after a whole sector has arrived, so 256 words
        // are sent in every case.
        for (int word = 0; word < 256; ++word)
            ata_store(disk, ata_register::data, 0);
        EXPECT_EQ(ata_read(disk, ata_register::status_or_command), 0x51) << what;
        EXPECT_EQ(ata_read(disk, ata_register::error_or_feature), error) << what;
    }
}

// The lowest bit goes first, as in receive below.
void send(serial_clock &clock, uint8_t byte)
{
    for (int bit = 0; bit < 8; ++bit)
        serial_clock_store(clock, byte >> bit & 1);
}

uint8_t receive(serial_clock &clock)
{
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit)
        byte |= (serial_clock_read(clock) & 1) << bit;
    return byte;
}

TEST(serial_clock, keeps_a_long_burst_within_its_ram_and_tells_the_date)
{
    serial_clock clock;
    send(clock, 0xfe);
    // Sends 33 bytes, $A0 to $C0, in one burst. Those that do not fit must neither lengthen the
    // stored text nor spill over the first ones.
    for (uint8_t byte = 0xa0; byte < 0xa0 + 33; ++byte)
        send(clock, byte);
    EXPECT_EQ(clock.battery_ram.size(), 64);
    EXPECT_THAT(clock.battery_ram, testing::StartsWith("L@JAJB"));

    // Ends the burst; otherwise the next byte would be taken as more data, not as a command.
    serial_clock_select(clock);
    send(clock, 0xc5);
    // The third byte of the burst.
    EXPECT_EQ(receive(clock), 0xa2);

    serial_clock_select(clock);
    send(clock, 0x89);
    // The month is in BCD, so October reads as $10.
    EXPECT_THAT(receive(clock), testing::AnyOf(1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12)); // the month
}

} // namespace
