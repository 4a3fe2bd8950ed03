// The WD1770's commands, the dual drives' format job, and firmware that has gone wild.
#include "drive_bench.h"

#include <algorithm>
#include <random>

namespace
{

// Works a 1581's disk controller, a dual drive's job queue and the chips of several boards
// straight from C++, by storing to and reading from addresses in the drive's memory, and then
// compares registers, emulator state or the image file with what is expected. Each test builds its
// own drive_bench inside in_own_process and attaches its disks after that. Time is made to pass by
// adding to the clock or by calling run, so results that take time are read only after one of
// these.
constexpr uint16_t command = 0x6000, status = 0x6000, track = 0x6001, sector = 0x6002, data = 0x6003;
constexpr uint8_t busy = 0x01, data_request = 0x02, track_0 = 0x04, not_found = 0x10;
constexpr size_t d81_size = 819200;

TEST(wd1770, the_head_stays_between_its_stops_and_is_busy_for_a_while)
{
    in_own_process([&] {
        drive_bench bench{1581};
        const auto move = [&](uint8_t code) {
            bench.store(command, code);
            // Busy is looked at before the clock moves and again 100 cycles later, so a command
            // that ends at once fails as surely as one that lasts too long. In the expected pairs,
            // 4 is track_0 with busy gone.
            EXPECT_TRUE(bench.read(status) & busy);
            bench.state.clock += 100;
            return std::pair<int, int>{bench.read(track), bench.read(status) & (busy | track_0)};
        };
        EXPECT_EQ(move(0x08), std::pair(0, 4)); // restore
        EXPECT_EQ(move(0x78), std::pair(0, 4)); // step out
        EXPECT_EQ(move(0x48), std::pair(0, 0)); // step in, without telling the track register
        EXPECT_EQ(move(0x58), std::pair(2, 0));
        bench.store(data, 79);
        EXPECT_EQ(move(0x18), std::pair(79, 0)); // seek
        EXPECT_EQ(move(0x58), std::pair(79, 0));
        EXPECT_EQ(bench.state.half_track, 160);
    });
}

TEST(wd1770, a_multiple_read_runs_to_the_end_of_the_track_and_no_sector_lies_beyond)
{
    in_own_process([&] {
        drive_bench bench{1581};
        const byte_vector image = test_pattern(d81_size);
        bench.insert("disk.d81", image);
        bench.store(0x4002, 1);
        bench.store(sector, 9);
        bench.store(command, 0x98);
        byte_vector bytes;
        // Nothing else bounds this loop: it ends when the controller withdraws data_request after
        // the last sector.
        while (bench.read(status) & data_request)
            bytes.push_back(bench.read(data));
        // Sectors count from 1 and hold two blocks each, so 9 and 10 are blocks 16 to 19, or 1024
        // bytes.
        EXPECT_EQ(bytes, byte_vector(&image[16 * 256], &image[20 * 256]));

        for (const uint8_t code : {0xa8, 0xb8}) {
            bench.store(sector, 11);
            bench.store(command, code);
            EXPECT_EQ(bench.read(status) & (not_found | data_request), not_found);
            // 8000 bytes exceed the 5120 of a side's ten sectors, so a write that began in spite
            // of the error would reach the image.
            for (int i = 0; i < 8000; i++)
                bench.store(data, bench.read(data));
        }
        EXPECT_TRUE(bench.folder.read("disk.d81") == image);
    });
}

TEST(wd1770, writing_a_track_keeps_what_follows_the_data_marks)
{
    in_own_process([&] {
        drive_bench bench{1581};
        byte_vector image(d81_size);
        bench.insert("disk.d81", image);
        bench.store(0x4002, 1);
        bench.store(0x4000, 1);
        bench.store(track, 1);
        bench.store(command, 0xf8);
        // Marks stand at 50, 650, 1250 and so on. The 512 bytes after one, such as 51 to 562, stay
        // within its run of 600 equal values, so sector n is filled with n. Twelve marks are sent,
        // but only ten sectors may result.
        for (int i = 0; i < 6800; i++)
            bench.store(data, i % 600 == 50 ? 0xfb : i / 600 + 1);

        for (int i = 0; i < 10; i++)
            std::fill_n(&image[60 * 256 + i * 512], 512, i + 1);
        EXPECT_TRUE(bench.folder.read("disk.d81") == image);
    });
}

TEST(dual_drive, formats_only_for_the_doss_own_routine_and_by_its_zones)
{
    in_own_process([&] {
        drive_bench bench{8050};
        const byte_vector used(533248, 0x11);
        bench.insert("disk.d80", used);
        const auto post = [&](uint16_t address, uint8_t value) {
            bench.store(address, value);
            bench.run(50'000);
            return bench.read(address);
        };
        ASSERT_EQ(post(0x1000, 0), 1);
        ASSERT_EQ(post(0x1000, 0), 3);
        EXPECT_EQ(bench.read(0x10a6), 1); // the disk has changed

        for (int zone = 0; zone < 4; zone++) {
            // The zones go from the innermost outwards, and the second table holds the first track
            // beyond each: 39 * 29 + 14 * 27 + 11 * 25 + 13 * 23 = 2083 blocks, the 533248 bytes
            // of the image.
            bench.store(0x1099 + zone, 23 + 2 * zone);
            bench.store(0x10b0 + zone, std::array{78, 65, 54, 40}[zone]);
        }
        bench.store(0x1021, 'N');
        // The job reports 1 even without the routine in the buffers, so only the image tells
        // whether it formatted.
        EXPECT_EQ(post(0x1003, 0xe0), 1);
        EXPECT_TRUE(bench.folder.read("disk.d80") == used);

        for (int i = 0; i < 768; i++)
            bench.store(0x1100 + i, bench.read(0xc000 + i));
        EXPECT_EQ(post(0x1003, 0xe0), 1);
        EXPECT_TRUE(bench.folder.read("disk.d80") == byte_vector(used.size()));
        EXPECT_EQ(post(0x1003, 0xf0), 1); // the new ID holds
    });
}

TEST(drive_chips, random_accesses_neither_crash_nor_hang_any_board)
{
    in_own_process([&] {
        drive_bench bench{2031, {"-parallel8", "2", "-drive8profdos", "-drive8extend", "2"}};
        const std::string rom = bench.folder.write("nops", byte_vector(0x8000, 0xea));
        const std::tuple<int, const char *, size_t> drives[] = {
            {2031, "DosName2031", 174848},   {1541, "DosName1541", 174848}, {1571, "DosName1571", 349696},
            {1581, "DosName1581", d81_size}, {4040, "DosName4040", 174848}, {8250, "DosName1001", 1066496},
        };
        // The default seed gives the same sequence in each run, so a failure can be repeated.
        std::minstd_rand random;
        for (const auto &[type, rom_setting, image_size] : drives) {
            ASSERT_EQ(resources_set_string(rom_setting, rom), 0);
            ASSERT_EQ(resources_set_int("Drive8Type", type), 0);
            bench.run(10);
            attach_detach_disk_image(8);
            ASSERT_EQ(attach_disk_image(8, bench.folder.write("disk", byte_vector(image_size))), 0);

            for (int i = 0; i < 40'000; i++) {
                const uint16_t page =
                    std::array{0x0200, 0x1000, 0x1800, 0x1c00, 0x2000, 0x4000, 0x5000, 0x6000}[random() % 8];
                const uint16_t address = page + random() % 256;
                bench.store(address, random() % 4 ? random() : 0);
                bench.read(address ^ random() % 4);
                bench.state.clock += random() % 200;
                // An alarm that doesn't move on when it is dispatched would keep this loop from
                // ending, which is one of the hangs looked for.
                while (bench.state.clock >= bench.drive.cpu.alarms.next_pending_clock)
                    alarm_context_dispatch(bench.drive.cpu.alarms, bench.state.clock);
            }
            EXPECT_LE(bench.state.head_offset, bench.state.track.size()) << type;
        }
    });
}

} // namespace
