// Disks and ROMs in snapshots, and snapshots that have been tampered with.
#include "drive/snapshot.h"
#include "drive_bench.h"

#include <algorithm>
#include <filesystem>

namespace
{

snapshot save(const drive_bench &bench, bool with_disks_and_roms)
{
    const std::string name = bench.folder.path("snapshot");
    std::optional<snapshot> file = snapshot_create(name, 1, 0, "test");
    EXPECT_EQ(drive_write_snapshot_module(*file, with_disks_and_roms, with_disks_and_roms), 0);
    // The file is closed before it is opened again, so the tests work on what was written and not
    // on the object that wrote it.
    EXPECT_EQ(snapshot_close(*file), 0);
    return *snapshot_open(name, "test");
}

TEST(drive_snapshot, a_1541_brings_its_tracks_and_its_rom)
{
    in_own_process([&] {
        drive_bench bench{1541};
        bench.insert("disk.d64", test_pattern(174848));
        const byte_vector track(bench.state.track.begin(), bench.state.track.end());
        snapshot file = save(bench, true);

        // Disk, ROM, drive type and emulation are all taken away first, so whatever is there after
        // the load has come from the snapshot. The substitute ROM is filled with $EA, which tells
        // it from the original, whose first byte is $78.
        attach_detach_disk_image(8);
        ASSERT_EQ(resources_set_string("DosName1541", bench.folder.write("other", byte_vector(0x4000, 0xea))), 0);
        ASSERT_EQ(resources_set_int("Drive8Type", 0), 0);
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);

        ASSERT_EQ(drive_read_snapshot_module(file), 0);
        EXPECT_TRUE(drive_unit_is_enabled(8));
        EXPECT_TRUE(std::ranges::equal(bench.state.track, track));
        EXPECT_EQ(bench.read(0xc000), 0x78);

        // A track that is longer than its slot.
        const size_t rom_module = text_of(file.modules).find("NOIMAGE1");
        file.modules[rom_module - 2] = 1;
        EXPECT_LT(drive_read_snapshot_module(file), 0);
    });
}

TEST(drive_snapshot, the_disks_of_a_dual_drive_come_back_as_temporary_images)
{
    in_own_process([&] {
        drive_bench bench{8250};
        // The sizes differ, 4166 and 2083 sectors of 256 bytes, so images that changed places
        // would be noticed.
        const byte_vector images[] = {test_pattern(1066496), test_pattern(533248)};
        for (const unsigned unit : {8, 9})
            ASSERT_EQ(attach_disk_image(unit, bench.folder.write(std::to_string(unit), images[unit - 8])), 0);
        snapshot file = save(bench, true);
        attach_detach_disk_image(attach_all_units);

        ASSERT_EQ(drive_read_snapshot_module(file), 0);
        for (const unsigned unit : {8, 9}) {
            const std::string name = attach_get_image_name(unit);
            // The copy has to be made before the detach below, which deletes the temporary image.
            // Both rounds use the same name for it, hence the overwriting.
            std::filesystem::copy_file(name, bench.folder.path("copy"),
                                       std::filesystem::copy_options::overwrite_existing);
            EXPECT_TRUE(bench.folder.read("copy") == images[unit - 8]);
            EXPECT_TRUE(drive_get_context(unit - 8).fdc.image);
            attach_detach_disk_image(unit);
            EXPECT_FALSE(std::filesystem::exists(name));
        }
    });
}

TEST(drive_snapshot, a_1581_keeps_its_disk_with_or_without_a_copy_of_it)
{
    in_own_process([&] {
        drive_bench bench{1581};
        const byte_vector image = test_pattern(819200);
        bench.insert("disk.d81", image);
        // Port A gets bit 0 as an output, and the controller's sector register is set to 1.
        // Neither is written again, so in both rounds the read command $88 depends on values that
        // went through the snapshot. It finds the first sector, whose first byte is image[0].
        bench.store(0x4002, 1);
        bench.store(0x6002, 1);
        for (const bool with_disk : {false, true}) {
            snapshot file = save(bench, with_disk);
            ASSERT_EQ(drive_read_snapshot_module(file), 0);
            EXPECT_TRUE(bench.read(0x4000) & 0x80); // no disk change
            bench.store(0x6000, 0x88);
            EXPECT_EQ(bench.read(0x6003), image[0]);
        }
    });
}

TEST(drive_snapshot, no_altered_byte_sends_the_drive_astray)
{
    in_own_process([&] {
        drive_bench bench{1571, {}, "lda #$ce\n sta $1c0c\n lda #4\n sta $1c02\n sta $1c00\nloop clv\n jmp loop"};
        bench.run(1000);
        snapshot file = save(bench, false);

        // Runs of zeros are RAM and buffers.
        int refused = 0;
        for (size_t at = 16; at + 16 < file.modules.size(); at++) {
            // The window covers the 16 bytes before the position and the 16 from it on, and the
            // loop's bounds keep it inside the data. A lone zero among other values is therefore
            // still altered.
            if (std::ranges::max(std::span(file.modules).subspan(at - 16, 32)) == 0)
                continue;
            // Flips the top two bits, for example $05 to $C5. The same operation at the end of the
            // round restores the byte, so only one is wrong at a time.
            file.modules[at] ^= 0xc0;
            if (drive_read_snapshot_module(file) < 0)
                refused++;
            else
                bench.drive.cpu.registers.pc = 0x8000;
            // Nothing is compared after this run: the test is that the drive gets through it
            // whatever state was loaded. After an accepted load it starts from $8000, where the
            // 32K ROM begins.
            drivecpu_run_to_clock(bench.drive, maincpu_clock + 100);
            file.modules[at] ^= 0xc0;
        }
        EXPECT_GT(refused, 20);
    });
}

} // namespace
