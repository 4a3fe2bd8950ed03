/*
 * Tests disk images from the file down to the bits: telling the formats apart, reading and writing
 * sectors, holding an image against a second use, GCR coding, G64 tracks and Zipcode records. Most
 * image tests build the bytes of a file, open it with a chosen access and then read it back, often
 * through a second opening, to see what reached the file. The G64 tests start from a blank image
 * and patch its header or offsets. The GCR and Zipcode tests need no file and work on buffers
 * alone.
 */
#include "media/disk/disk_image.h"

#include "core/util.h"
#include "core/zipcode.h"
#include "media/disk/g64.h"
#include "support/programs.h"

#include <gmock/gmock.h>

using testing::Each;
using testing::ElementsAre;

namespace
{

disk_sector filled(uint8_t value)
{
    disk_sector sector;
    sector.fill(value);
    return sector;
}

// For sectors that must read without an error: any other result fails the test but does not stop
// it, and the caller still gets the data.
disk_sector read_sector(const disk_image &image, unsigned track, unsigned sector)
{
    disk_sector data{};
    EXPECT_EQ(disk_image_read_sector(image, data, track, sector), 0) << track << "/" << sector;
    return data;
}

byte_vector blank_g64(const test_folder &folder)
{
    EXPECT_EQ(disk_create_blank_image(folder.path("blank.g64"), disk_image_type::g64), 0);
    return folder.read("blank.g64");
}

// The table follows a 12-byte header and has four bytes for each half track, so whole tracks are
// eight bytes apart: track 20 is at 12 + 8 * 19 = 164. Tracks count from 1.
constexpr size_t g64_offset_entry(unsigned track)
{
    return 12 + 8 * (track - 1);
}

} // namespace

TEST(disk_image, is_known_by_its_size)
{
    // A size is the number of blocks times 256, or times 257 with one error byte for each block:
    // 683 blocks give 174848 or 175531. `number` counts blocks from 0 across the tracks, so 18/0
    // on a D64 is 17 * 21 = 357, and it is -1 for a block outside the image.
    const struct {
        size_t size;
        disk_image_type type;
        unsigned tracks;
        bool error_info;
        block_address block;
        int number;
    } cases[] = {
        {174848, disk_image_type::d64, 35, false, {18, 0}, 357},
        {175531, disk_image_type::d64, 35, true, {36, 0}, -1},
        {196608, disk_image_type::d64, 40, false, {40, 16}, 767},
        {197376, disk_image_type::d64, 40, true, {1, 21}, -1},
        {176640, disk_image_type::d67, 35, false, {18, 19}, 376},
        {349696, disk_image_type::d71, 70, false, {36, 0}, 683},
        {351062, disk_image_type::d71, 70, true, {0, 0}, -1},
        {819200, disk_image_type::d81, 80, false, {40, 39}, 1599},
        {533248, disk_image_type::d80, 77, false, {77, 22}, 2082},
        {1066496, disk_image_type::d82, 154, false, {78, 0}, 2083},
    };
    const test_folder folder;
    for (const auto &expected : cases) {
        SCOPED_TRACE(expected.size);
        const auto image =
            disk_image_open(folder.write("image", byte_vector(expected.size)), disk_image_access::read_only);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, expected.type);
        EXPECT_EQ(image->tracks, expected.tracks);
        EXPECT_EQ(!image->error_info.empty(), expected.error_info);
        EXPECT_EQ(disk_image_check_sector(*image, expected.block.track, expected.block.sector), expected.number);
    }
    // An empty file, one byte too many, and a D81 with an error byte for each of its 3200 blocks
    // are all refused.
    for (const size_t size : {0, 349697, 819200 + 3200})
        EXPECT_FALSE(disk_image_open(folder.write("image", byte_vector(size)), disk_image_access::read_only)) << size;
}

TEST(disk_image, error_info_is_reported_and_survives_writes_and_an_extension)
{
    const test_folder folder;
    byte_vector bytes(175531, 1);
    // Error bytes follow the sectors in block order, so these two belong to 1/1 and 1/2. Code 2 is
    // reported as error 20, though the data is still delivered; 17 counts as no error.
    bytes[174848 + 1] = 2;
    bytes[174848 + 2] = 17;
    auto image = disk_image_open(folder.write("e.d64", bytes), disk_image_access::in_place);
    disk_sector data{};
    EXPECT_EQ(disk_image_read_sector(*image, data, 1, 1), 20);
    EXPECT_THAT(data, Each(1));
    EXPECT_EQ(disk_image_read_sector(*image, data, 1, 2), 0);

    // Track 36 lies beyond the 35 tracks, so the write must fail without touching the file, error
    // bytes included.
    EXPECT_EQ(disk_image_write_sector(*image, filled(9), 36, 0), -1);
    EXPECT_EQ(folder.read("e.d64"), bytes);

    ASSERT_EQ(disk_image_extend(*image, 40), 0);
    EXPECT_EQ(disk_image_write_sector(*image, filled(9), 40, 16), 0);
    // The right side runs before the old image is released, so the sectors and the moved error
    // bytes must be in the file without a commit or a close.
    image = disk_image_open(folder.path("e.d64"), disk_image_access::read_only);
    ASSERT_TRUE(image);
    EXPECT_EQ(disk_image_read_sector(*image, data, 1, 1), 20);
    EXPECT_THAT(read_sector(*image, 36, 0), Each(0));
    EXPECT_THAT(read_sector(*image, 40, 16), Each(9));
    EXPECT_EQ(disk_image_write_sector(*image, data, 1, 0), -1);
}

// The hold is what keeps a second program, or a second use of this one, from writing the image, so it must outlast
// every draft that is renamed into the image's place, and the unpacked copy of a packed image.
TEST(disk_image, is_held_from_its_opening_to_its_closing_whatever_takes_the_file_s_place)
{
    for (const std::string name : {"a.d64", "a.d64.gz"}) {
        for (const disk_image_access access : {disk_image_access::in_place, disk_image_access::through_draft}) {
            SCOPED_TRACE(name + (access == disk_image_access::in_place ? " in place" : " through a draft"));
            const test_folder folder;
            ASSERT_EQ(disk_create_blank_image(folder.path("a.d64"), disk_image_type::d64), 0);
            if (name.ends_with(".gz")) {
                ASSERT_EQ(run_program(folder, {"gzip", "a.d64"}).status, 0);
            }
            const auto sector_on_file = [&] {
                return read_sector(*disk_image_open(folder.path(name), disk_image_access::read_only), 1, 0)[0];
            };

            const auto image = disk_image_open(folder.path(name), access);
            ASSERT_TRUE(image && !image->read_only);
            // Gives what the image is in use as, or an empty string unless the second opening is
            // read-only because of a use within this program.
            const auto second_use = [&] {
                const auto second = disk_image_open(folder.path(name), disk_image_access::in_place);
                return second->read_only && !second->held_elsewhere ? second->in_use_as : "";
            };
            EXPECT_EQ(second_use(), "a disk");
            // Two rounds, since the second write and commit must still work, and still find the
            // image held, after the first commit may have replaced the file.
            for (const uint8_t value : {1, 2}) {
                ASSERT_EQ(disk_image_write_sector(*image, filled(value), 1, 0), 0);
                EXPECT_TRUE(disk_image_is_held_elsewhere(folder.path(name)));
                ASSERT_EQ(disk_image_commit(*image), 0);
                EXPECT_EQ(second_use(), "a disk");
                // A packed image written in place is packed back when it is closed.
                if (access == disk_image_access::through_draft || !name.ends_with(".gz")) {
                    EXPECT_EQ(sector_on_file(), value);
                }
            }
            ASSERT_EQ(disk_image_close(*image), 0);
            EXPECT_FALSE(disk_image_is_held_elsewhere(folder.path(name)));
            EXPECT_EQ(sector_on_file(), 2);
            // No draft or unpacked copy may stay beside the image.
            EXPECT_THAT(folder.names(), ElementsAre(name));
        }
    }
}

TEST(gcr, encodes_as_a_drive_does)
{
    // Each half byte becomes five bits: 0 is 01010, 1 is 01011 and 8 is 01001. So 0x08 begins with
    // 01010 01001, whose first eight bits are 0x52, and the four bytes fill five.
    const uint8_t plain[] = {0x08, 0x00, 0x01, 0x01};
    std::array<uint8_t, 5> coded;
    gcr_encode_4_to_5(plain, coded);
    EXPECT_THAT(coded, ElementsAre(0x52, 0x54, 0xa5, 0x2d, 0x4b));
}

TEST(gcr, finds_sectors_wherever_the_track_wraps)
{
    disk_sector data;
    std::ranges::copy(test_pattern(256), data.begin());
    byte_vector track(2 * gcr_sector_size);
    gcr_convert_sector_to_gcr(filled(1), track, 7, 0, 'A', 'B', 0);
    gcr_convert_sector_to_gcr(filled(2), std::span{track}.subspan(gcr_sector_size), 7, 1, 'A', 'B', 0);
    // Turning the track by one byte a round puts the wrap at every byte of both sectors. The first
    // data byte changes each time, so that a read cannot succeed on what an earlier round wrote,
    // and sector 0 must stay as it was.
    for (size_t turn = 0; turn < track.size(); ++turn) {
        std::ranges::rotate(track, track.begin() + 1);
        disk_sector read;
        ++data[0];
        ASSERT_EQ(gcr_write_sector(track, data, 7, 1), 0) << turn;
        ASSERT_EQ(gcr_read_sector(track, read, 7, 1), 0);
        ASSERT_EQ(read, data);
        ASSERT_EQ(gcr_read_sector(track, read, 7, 0), 0);
        ASSERT_EQ(read, filled(1));
    }
}

TEST(gcr, leaves_damaged_tracks_alone)
{
    byte_vector track(2 * gcr_sector_size);
    gcr_convert_sector_to_gcr(filled(1), track, 7, 0, 'A', 'B', 0);
    gcr_convert_sector_to_gcr(filled(2), std::span{track}.subspan(gcr_sector_size), 7, 1, 'A', 'B', 0);
    std::fill_n(track.begin() + 24, 5, 0x55); // the sync of the first data block
    const byte_vector before = track;
    // The header is still there, but without a sync its data block cannot be found; the write must
    // fail before it changes anything.
    EXPECT_EQ(gcr_write_sector(track, filled(3), 7, 0), -1);
    EXPECT_EQ(track, before);

    // All ones make a sync that never ends, so both searches must give up instead of going round
    // the track for ever.
    std::ranges::fill(track, 0xff);
    EXPECT_FALSE(gcr_find_sector_header(7, 0, track));
    EXPECT_FALSE(gcr_find_sync(0, track));
}

TEST(g64, a_track_that_was_missing_is_found_again)
{
    const test_folder folder;
    byte_vector bytes = blank_g64(folder);
    // The header and two tables of 84 four-byte entries take 12 + 336 + 336 = 684 bytes; each of
    // the 42 tracks has 7930, two of them for its length.
    ASSERT_EQ(bytes.size(), 684u + 42 * 7930);
    util_store_le_dword(&bytes[g64_offset_entry(20)], 0);
    const std::string name = folder.write("x.g64", bytes);

    const auto gcr = std::make_unique<gcr_image>();
    auto image = disk_image_open(name, disk_image_access::in_place);
    ASSERT_EQ(disk_image_read_gcr_image(*image, *gcr), 0);
    // Index 19 is track 20. A missing track still gets a size, and the longer one written below
    // must replace it.
    EXPECT_EQ(gcr->track_sizes[19], 6250u);
    byte_vector track(7142, 0x55);
    gcr_convert_sector_to_gcr(filled(5), track, 20, 3, 'A', 'B', 0);
    ASSERT_EQ(disk_image_write_track(*image, 20, track, byte_vector(7142, 2)), 0);

    image = disk_image_open(name, disk_image_access::read_only);
    EXPECT_THAT(read_sector(*image, 20, 3), Each(5));
    ASSERT_EQ(disk_image_read_gcr_image(*image, *gcr), 0);
    EXPECT_EQ(gcr->speed_zones[19][7000], 2);
}

TEST(g64, writing_spares_the_next_track_of_a_tightly_packed_file)
{
    const test_folder folder;
    byte_vector bytes = blank_g64(folder);
    // Track 2 moves up to the very end of track 1's 7692 bytes, 236 bytes before its usual place.
    // Writing track 1 back at the full 7928 bytes would run into it. The ranges overlap, which
    // `copy_n` allows here because it copies towards the front.
    const size_t packed_offset = 684 + 2 + 7692;
    std::copy_n(bytes.begin() + 684 + 7930, 7930, bytes.begin() + packed_offset);
    util_store_le_dword(&bytes[g64_offset_entry(2)], packed_offset);

    const auto image = disk_image_open(folder.write("x.g64", bytes), disk_image_access::in_place);
    EXPECT_EQ(disk_image_write_sector(*image, filled(7), 1, 20), 0);
    EXPECT_THAT(read_sector(*image, 1, 20), Each(7));
    EXPECT_THAT(read_sector(*image, 2, 0), Each(0));
}

TEST(g64, fewer_half_tracks_serve_sectors_but_no_true_drive)
{
    const test_folder folder;
    byte_vector bytes = blank_g64(folder);
    // Byte 9 counts half tracks, so 70 leaves 35 whole tracks: 35/16 can be read but track 36
    // cannot be written. An odd count is refused at the opening.
    bytes[9] = 70;
    const auto image = disk_image_open(folder.write("x.g64", bytes), disk_image_access::in_place);
    ASSERT_TRUE(image);
    EXPECT_EQ(disk_image_read_gcr_image(*image, *std::make_unique<gcr_image>()), -1);
    EXPECT_THAT(read_sector(*image, 35, 16), Each(0));
    EXPECT_EQ(disk_image_write_sector(*image, filled(0), 36, 0), -1);

    bytes[9] = 69;
    EXPECT_FALSE(disk_image_open(folder.write("y.g64", bytes), disk_image_access::read_only));
}

TEST(zipcode, refuses_short_foreign_and_overlong_records)
{
    // The low bits of the first byte give the track, which must be the 1 asked for, and the high
    // bits the packing. The failures are a foreign track, missing runs, a missing fill byte, too
    // few plain bytes, and runs of 200 + 57 = 257 bytes. With 200 + 56 = 256 the sector is full,
    // and the result is its number, 4.
    const std::pair<byte_vector, int> cases[] = {
        {{0x42, 0, 9}, -1},
        {{0x81, 0, 3}, -2},
        {{0x41, 0}, -4},
        {{0x01, 0, 1, 2}, -5},
        {{0x81, 0, 6, 0xee, 0xee, 200, 1, 0xee, 57, 2}, -3},
        {{0x81, 4, 6, 0xee, 0xee, 200, 1, 0xee, 56, 2}, 4},
    };
    for (const auto &[record, result] : cases) {
        byte_reader in{record};
        disk_sector sector;
        EXPECT_EQ(zipcode_read_sector(in, 1, sector), result);
    }
}
