// The disk, the head and the way back from GCR tracks into the image.
#include "drive/image.h"
#include "drive/rotation.h"
#include "drive_bench.h"
#include "media/vdrive/bam.h"

#include <algorithm>

namespace
{

constexpr uint16_t port_b = 0x1c00, port_a = 0x1c01, direction_b = 0x1c02, direction_a = 0x1c03, control = 0x1c0c;
constexpr uint8_t motor = 0x04, writable = 0x10, no_sync = 0x80;
constexpr size_t d64_blocks = 683;

byte_vector blank_blocks(size_t count, uint8_t value = 0)
{
    return byte_vector(count * disk_sector_size, value);
}

// Port B gets the stepper, motor, LED and zone bits as outputs, and leaves write protect (bit 4)
// and SYNC (bit 7) as inputs. Zone 3 gives $64. The stepper bits are 0, the phase from which later
// steps are counted. The last read is there for its effect: reading a port makes the disk catch up
// with the drive's clock.
void spin_up(drive_bench &bench, unsigned zone = 0)
{
    bench.store(direction_b, 0x6f);
    bench.store(control, 0xee);
    bench.store(port_b, motor | zone << 5);
    bench.read(port_b);
}

// As if the drive had formatted the track with nothing but this sector 0.
void write_first_sector(drive_bench &bench, unsigned track, const byte_vector &data)
{
    // The head counts in half tracks, so track 18 is 36. The seek has to come first, because it
    // exchanges the track under the head; a fill before it would go to the old one.
    drive_seek(2 * track, bench.state);
    std::ranges::fill(bench.state.track, 0x55);
    gcr_convert_sector_to_gcr(std::span(data).first<disk_sector_size>(), bench.state.track, track, 0, 0, 0, 0);
    // The bytes went into the buffer without the drive's write logic, so the track must be marked
    // by hand or it would not be written back.
    bench.state.track_dirty = true;
}

// At 1 MHz a turn takes 200,000 cycles, and a byte takes 32 - 2 * zone of them. Zone 3 thus fits
// 200,000 / 26 = 7692 bytes on a track, and zone 0 fits 200,000 / 32 = 6250. After one full turn
// the head must be back at byte 100, give or take the byte in progress.
TEST(rotation, every_zone_turns_its_track_five_times_a_second)
{
    in_own_process([&] {
        drive_bench bench{1541};
        bench.insert("disk.d64", blank_blocks(d64_blocks));
        for (const auto &[track, zone, size] : {std::tuple{1, 3, 7692}, {18, 2, 7142}, {25, 1, 6666}, {35, 0, 6250}}) {
            spin_up(bench, zone);
            drive_seek(2 * track, bench.state);
            ASSERT_EQ(bench.state.track.size(), size_t(size));
            bench.state.head_offset = 100;
            // Moving the drive's clock directly lets the disk turn without its processor executing
            // anything.
            bench.state.clock += 200'000;
            bench.read(port_a);
            EXPECT_NEAR(bench.state.head_offset, 100, 1) << track;
        }
    });
}

// In zone 0 a byte lasts 32 cycles and a bit 4, so the clock moves on by one byte and then by
// single bits. For 00 1f f8 the middle byte ends in five ones: four bits into the next there are
// nine and no SYNC, and the fifth bit makes ten.
TEST(rotation, ten_ones_are_a_sync_and_hold_byte_ready_back)
{
    in_own_process([&] {
        drive_bench bench{1541};
        spin_up(bench);
        const struct {
            byte_vector bytes; // the middle one comes under the head
            int bits_into_next;
            bool sync;
        } cases[] = {
            {{0x03, 0xff, 0x00}, 0, true},  {{0x01, 0xff, 0x00}, 7, false}, {{0x1f, 0xf8, 0x00}, 0, true},
            {{0x00, 0x1f, 0xf8}, 4, false}, {{0x00, 0x1f, 0xf8}, 5, true},  {{0x01, 0xff, 0x80}, 1, true},
        };
        for (const auto &c : cases) {
            // Starts each case afresh, so that ones counted in the case before cannot add to a run
            // in this one.
            drive_rotation_init(bench.state);
            std::ranges::copy(c.bytes, bench.state.track.begin());
            bench.state.head_offset = 0;
            bench.state.byte_ready_edge = false;
            bench.state.clock += 32 + 4 * c.bits_into_next;
            EXPECT_EQ(!(bench.read(port_b) & no_sync), c.sync) << &c - cases;
            // Byte ready is expected exactly where there is no SYNC. The subtraction binds tighter
            // than <<, so a failure prints the index of the case.
            EXPECT_EQ(bench.state.byte_ready_edge, !c.sync) << &c - cases;
        }
    });
}

TEST(rotation, the_stepper_moves_by_half_tracks_between_its_stops)
{
    in_own_process([&] {
        drive_bench bench{1541};
        spin_up(bench);
        int phase = 0;
        // The phase runs on as a plain number and only its low two bits reach the port. This holds
        // below zero too: -1 & 3 is 3.
        const auto step = [&](int by, int times, uint8_t power = motor) {
            while (times-- > 0)
                bench.store(port_b, power | ((phase += by) & 3));
            return bench.state.half_track;
        };
        EXPECT_EQ(step(+1, 3), 39);
        // A jump of two phases pulls the head equally both ways, so it stays.
        EXPECT_EQ(step(+2, 1), 39);
        // With the motor bit off the head does not follow. Four steps bring the phase back to
        // where it was, so the next steps start from a matching phase.
        EXPECT_EQ(step(-1, 4, 0), 39);
        // A hundred steps are more than the head has room for, so it ends at the outer stop, track
        // 1, and below at the inner one, track 42.
        EXPECT_EQ(step(-1, 100), 2);

        // The head keeps its angle when tracks differ in length: 3846 is half of the 7692 bytes of
        // track 1, and 3125 is half of 6250. The tolerance of 2 covers the rounding at the changes
        // of length.
        bench.state.head_offset = 3846;
        EXPECT_EQ(step(+1, 100), 84);
        EXPECT_NEAR(bench.state.head_offset, 3125, 2);
    });
}

TEST(rotation, a_1571_does_not_step_onto_its_other_side_and_survives_a_track_that_is_not_there)
{
    in_own_process([&] {
        drive_bench bench{1571};
        // From half track 36, fifty steps would lead to 86, a number that belongs to the second
        // side. The head has to stop at 70, which is track 35.
        for (int i = 0; i < 50; i++)
            drive_move_head(+1, bench.state);
        EXPECT_EQ(bench.state.half_track, 70);

        // The second side adds 70 to the half track, so the head lands on the last track there is,
        // with no disk in the drive.
        drive_set_side(1, bench.state);
        EXPECT_EQ(bench.state.half_track, 140);
        spin_up(bench);
        // Writing comes first, then reading, as both have to cope with having no track under the
        // head.
        for (const uint8_t mode : {0xce, 0xee}) {
            bench.store(control, mode);
            bench.state.clock += 1000;
            EXPECT_EQ(bench.read(port_a), 0);
        }
    });
}

TEST(rotation, a_swap_of_disks_shows_at_the_write_protect_sensor)
{
    in_own_process([&] {
        drive_bench bench{1541};
        bench.insert("first.d64", blank_blocks(d64_blocks));
        ASSERT_EQ(attach_disk_image(8, bench.folder.write("second.d64", blank_blocks(d64_blocks))), 0);
        std::string light;
        for (int tenth = 0; tenth < 20; tenth++, bench.state.clock += 100'000)
            light += (bench.read(port_b) & writable) ? '*' : '.';
        // The old disk blocks the light for about 600,000 cycles on its way out, the empty slot
        // lets it through for as long, and the new disk blocks it again on its way in. From
        // 1,800,000 on the disk is seated, and its open notch lets light pass. The 2,000,000
        // cycles that insert waits cover all of this.
        EXPECT_EQ(light, "......******......**");
    });
}

// Autostart turns a true drive off while it loads through the traps. The disk in it goes on settling in that time, and
// the sensor shows a disk that went in or out meanwhile, but no disk the drive has had all along.
TEST(rotation, a_drive_turned_back_on_sees_at_the_sensor_only_what_happened_to_its_disk)
{
    in_own_process([&] {
        struct scene {
            const char *name;
            bool seated;         // or half a million cycles in when the drive goes off
            bool swap_while_off; // halfway through the million cycles that it is off
            const char *light;   // every 100 000 cycles from the moment it comes back
        };
        // The strings continue that same timetable from the time already gone. The second scene
        // comes back 1,500,000 cycles after the attach, which leaves three dark samples until
        // 1,800,000. The third comes back 500,000 cycles after the swap, so it starts with the
        // last dark sample of the old disk.
        const scene scenes[] = {
            {"the disk that stayed in", true, false, "********************"},
            {"a disk still on its way in", false, false, "...*****************"},
            {"a disk swapped meanwhile", true, true, ".******......*******"},
        };
        drive_bench bench{1541};
        for (const scene &scene : scenes) {
            // All scenes share one machine, so the disk of the scene before has to be out and the
            // sensor at rest before the next one begins.
            attach_detach_all_images();
            bench.run(3'000'000);
            const std::string first = bench.folder.write("first.d64", blank_blocks(d64_blocks));
            if (scene.seated) {
                bench.insert("first.d64", blank_blocks(d64_blocks));
            } else {
                ASSERT_EQ(attach_disk_image(8, first), 0);
                bench.run(500'000);
            }
            ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
            bench.run(500'000);
            if (scene.swap_while_off) {
                ASSERT_EQ(attach_disk_image(8, bench.folder.write("second.d64", blank_blocks(d64_blocks))), 0);
            }
            bench.run(500'000);
            ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);

            std::string light;
            for (int tenth = 0; tenth < 20; tenth++, bench.state.clock += 100'000)
                light += (bench.read(port_b) & writable) ? '*' : '.';
            EXPECT_EQ(light, scene.light) << scene.name;
        }
    });
}

TEST(rotation, pulling_the_clock_back_in_the_middle_of_a_write_costs_no_bytes)
{
    in_own_process([&] {
        drive_bench bench{1541};
        // The 320 cycles carry the drive 220 past the limit, so the rebase happens while ten bytes
        // of 32 cycles are still to be written. The read afterwards makes the disk catch up; had
        // the rebase dropped that time, the bytes would be missing from the track.
        bench.state.clock = clock_guard_cpu_limit - 100;
        spin_up(bench);
        bench.store(control, 0xce);
        bench.state.clock += 320;
        drivecpu_rebase_clocks(0);
        ASSERT_LT(bench.state.clock, clock_guard_cpu_limit);
        bench.read(port_b);
        EXPECT_NEAR(std::ranges::count(bench.state.track, 0x55), 9, 1);
    });
}

TEST(drive_image, error_bytes_become_the_damage_they_stand_for)
{
    in_own_process([&] {
        drive_bench bench{1541};
        byte_vector image = blank_blocks(d64_blocks);
        // One error byte for each block follows the data, and 1 means no error. The index is the
        // block's number: track 5 begins at 4 * 21 = 84, and sector 10 of track 1 is block 10.
        image.resize(image.size() + d64_blocks, 1);
        image[image.size() - d64_blocks + 4 * 21] = 3; // no SYNC on track 5
        image[image.size() - d64_blocks + 10] = 5;     // a bad checksum in 1/10
        bench.insert("errors.d64", image);

        EXPECT_EQ(std::ranges::max(gcr_image_track(*bench.state.gcr, 5)), 0);
        const auto track = gcr_image_track(*bench.state.gcr, 1);
        // The 21 sectors are spread evenly over 7692 bytes, so sector 10 starts at 10 * 7692 / 21
        // = 3662.
        EXPECT_EQ(gcr_find_sector_header(1, 10, track), 3662u + 10);
        // Byte 0 of a decoded block is its mark and 1 to 256 are the data, so 257 is the checksum.
        // For a block of zeros it would be 0; the damage turns its bits over.
        EXPECT_EQ(gcr_decode_data_block(3662 + 29, track)[257], 0xff);
    });
}

TEST(drive_image, a_written_track_reaches_every_image_that_has_or_may_get_a_place_for_it)
{
    in_own_process([&] {
        // Tracks above 35 have 17 sectors each, so 40 tracks make 683 + 85 = 768 blocks. The block
        // count up to a track is also the index of the next track's sector 0.
        const auto blocks_up_to = [](size_t track) { return d64_blocks + 17 * (track - 35); };
        const struct {
            size_t blocks;
            int policy;
            unsigned track;
            size_t blocks_after;
            std::optional<size_t> written_block;
        } cases[] = {
            {d64_blocks, drive_extend_never, 36, d64_blocks, std::nullopt},
            {d64_blocks, drive_extend_ask, 36, d64_blocks, std::nullopt}, // without a display the answer is No
            {d64_blocks, drive_extend_on_access, 36, blocks_up_to(40), d64_blocks},
            {d64_blocks, drive_extend_on_access, 41, d64_blocks, std::nullopt},
            {blocks_up_to(37), drive_extend_on_access, 39, blocks_up_to(40), blocks_up_to(38)},
            {blocks_up_to(42), drive_extend_never, 42, blocks_up_to(42), blocks_up_to(41)},
            {690, drive_extend_never, 19, 690, 357 + 20}, // a D67
        };
        drive_bench bench{1541};
        const byte_vector data = test_pattern(disk_sector_size);
        for (const auto &c : cases) {
            byte_vector expected = blank_blocks(c.blocks, 0x11);
            ASSERT_EQ(resources_set_int("Drive8ExtendImagePolicy", c.policy), 0);
            bench.insert("disk", expected);
            write_first_sector(bench, c.track, data);
            attach_detach_disk_image(8);

            // The blocks added by an extension are expected to be 0, while those there before keep
            // $11. The track holds sector 0 alone, so its other sectors must not change in the
            // image either.
            expected.resize(c.blocks_after * disk_sector_size);
            if (c.written_block)
                std::ranges::copy(data, &expected[*c.written_block * disk_sector_size]);
            EXPECT_TRUE(bench.folder.read("disk") == expected) << &c - cases;
        }
    });
}

TEST(drive_image, a_track_formatted_from_any_angle_reaches_the_image_when_the_head_steps_off_it)
{
    in_own_process([&] {
        constexpr unsigned sectors = 21;
        // The stream is 21 * 364 = 7644 bytes, which leaves 48 of the track's 7692 untouched, so
        // it never runs over its own beginning. Started at 7685, it crosses the end of the track
        // after 7 bytes, in the first header; started at 3000, after 4692, which is 324 bytes into
        // sector 12.
        constexpr size_t formatted_sector_size = 364;
        constexpr uint8_t zone_3 = 0x60, writing = 0xce, reading = 0xee;
        drive_bench bench{1541};

        // The angles put the end of the track into the last gap, a header, a SYNC mark and a data block.
        for (const uint32_t angle : {0, 7685, 7665, 3000}) {
            byte_vector expected = blank_blocks(d64_blocks, 0x11);
            bench.insert("disk.d64", expected);
            std::ranges::copy(test_pattern(sectors * disk_sector_size), expected.begin());
            byte_vector stream(sectors * formatted_sector_size, 0x55);
            for (unsigned sector = 0; sector < sectors; sector++) {
                gcr_convert_sector_to_gcr(
                    std::span(expected).subspan(sector * disk_sector_size).first<disk_sector_size>(),
                    std::span(stream).subspan(sector * formatted_sector_size), 1, sector, 'N', 'W', 0);
            }

            spin_up(bench, 3);
            drive_seek(2, bench.state);
            bench.state.head_offset = angle;
            bench.store(direction_a, 0xff);
            bench.store(control, writing);
            for (const uint8_t byte : stream) {
                // The byte goes to the port before the wait, since byte ready tells that it was
                // taken and the next may come. The clock moves by 3 cycles at a time, the length
                // of a taken BVC.
                bench.store(port_a, byte);
                for (bench.state.byte_ready_edge = false; !bench.state.byte_ready_edge; bench.state.clock += 3) // BVC *
                    drive_rotate_disk(bench.state);
            }
            bench.store(control, reading);
            // The only change at the port is the stepper's phase. The file is compared before the
            // disk is detached, which would write the track back as well and hide a step that did
            // not.
            bench.store(port_b, motor | zone_3 | 1);

            EXPECT_TRUE(bench.folder.read("disk.d64") == expected) << angle;
            attach_detach_disk_image(8);
        }
    });
}

// The head rests on the directory track after a save, so what it wrote there must not wait for it to move.
TEST(drive_image, every_drive_that_keeps_tracks_writes_its_track_back_when_the_motor_stops)
{
    constexpr size_t track_18 = 357;
    const byte_vector data = test_pattern(disk_sector_size);
    for (const int type : drive_model_types()) {
        const drive_model &model = *drive_find_model(type);
        if (!drive_model_reads_gcr(model) || model.rom == drive_rom_family::none)
            continue; // the others write each sector into the image as it comes, or never run
        SCOPED_TRACE(type);
        // Each model needs a process of its own, so the bench is made inside the loop.
        in_own_process([&] {
            drive_bench bench{type};
            const byte_vector blank = blank_blocks(d64_blocks);
            bench.insert("disk.d64", blank);
            spin_up(bench);
            write_first_sector(bench, 18, data);
            bench.store(port_b, motor | 0x08); // the LED alone leaves the track where it is
            EXPECT_TRUE(bench.folder.read("disk.d64") == blank);

            bench.store(port_b, 0);
            const byte_vector image = bench.folder.read("disk.d64");
            // Has to stop the test on failure, since the comparison below reads from the middle of
            // the image and would run past a shorter one.
            ASSERT_EQ(image.size(), blank.size());
            EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + track_18 * disk_sector_size));
            // Shows that the head has not moved, so it was the motor's stop that wrote the track.
            EXPECT_EQ(bench.state.half_track, 36);
        });
    }
}

TEST(drive_image, no_change_of_settings_loses_a_written_track)
{
    in_own_process([&] {
        drive_bench bench{1541};
        // Type 1542 takes its ROM from a setting of its own, so it gets the firmware that the
        // bench's 1541 runs.
        ASSERT_EQ(resources_set_string("DosName1541ii", bench.folder.path("firmware")), 0);
        // The first two set what is already set and must do no harm either. Turning the true drive
        // off comes last, as the steps before need it on. The file is read with the disk still
        // attached, so the change itself must have written it.
        const std::pair<const char *, int> changes[] = {
            {"DriveTrueEmulation", 1}, {"Drive8Type", 1541}, {"Drive8Type", 1542}, {"DriveTrueEmulation", 0}};
        for (const auto &[setting, value] : changes) {
            bench.insert("disk.d64", blank_blocks(d64_blocks));
            write_first_sector(bench, 1, blank_blocks(1, 0x77));
            ASSERT_EQ(resources_set_int(setting, value), 0);
            EXPECT_EQ(bench.folder.read("disk.d64")[0], 0x77) << setting << value;
        }
    });
}

TEST(drive_image, the_virtual_drive_learns_what_a_1581_has_written)
{
    in_own_process([&] {
        drive_bench bench{1581};
        bench.insert("disk.d81", format_disk(bench.folder, "formatted.d81"));
        // Makes the side select an output, then has the disk controller write sector 1 of its
        // track 39. The controller counts tracks from 0, so this is track 40, where a 1581 disk
        // keeps its header. The 512 bytes cover two blocks of 256, with the disk's ID in the
        // first.
        bench.store(0x4002, 1);
        for (const auto &[address, value] : {std::pair{0x6001, 39}, {0x6002, 1}, {0x6000, 0xa8}})
            bench.store(address, value);
        for (int i = 0; i < 512; i++)
            bench.store(0x6003, 'Z');
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
        // A BAM kept from the time of the attach would still show the ID given by the formatting.
        EXPECT_EQ(vdrive_bam_get_disk_id(8), (disk_id{'Z', 'Z'}));
    });
}

} // namespace
