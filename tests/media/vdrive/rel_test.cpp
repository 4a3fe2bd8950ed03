/*
 * Relative files are created, positioned in, extended, copied and scratched through the drive's
 * channels, and the resulting sectors are compared with the layout expected on disk. Channel 2
 * usually carries the records, and the P command on channel 15 chooses the record that the next
 * read or write uses. Reading the status clears it, so each test fetches a code before the next
 * command can raise another. Cases that must fail also compare the whole image before and after.
 */
#include "test_drive.h"

namespace
{

// Sends the P command and returns its code. 0x62 names channel 2, so the file must be open there.
// The record goes low byte first, 721 as 0xd1 0x02, and both record and offset count from 1. Code
// 50 means the record does not exist yet, but a write may follow to create it.
int position(test_drive &disk, unsigned record, unsigned offset = 1)
{
    return disk.command(std::string{'P', 0x62, char(record), char(record >> 8), char(offset)});
}

} // namespace

TEST(relative_file, starts_as_one_block_of_fresh_records)
{
    test_drive disk;
    ASSERT_EQ(disk.open(2, "R,L,\x32"), 0);
    const disk_sector directory = disk.block({18, 1});
    EXPECT_EQ(directory[2], 0x84);
    EXPECT_EQ(directory[23], 50);
    // One data block and one side sector; the index counts towards the size of the file.
    EXPECT_EQ(directory[30], 2);

    // Five records of 50 fit, so the last used byte is 2 + 250 - 1 = 251. The loop also marks byte
    // 252, where a sixth record begins that does not fit. A fresh record is 0xff followed by
    // zeros.
    disk_sector data{0, 251};
    for (size_t at = 2; at < 256; at += 50)
        data[at] = 0xff;
    EXPECT_EQ(disk.block({17, 0}), data);
    // The side sector holds its last used byte 17, its number 0, the record length 50, the list of
    // side sectors starting with itself, and from byte 16 the pointers to the data blocks, so far
    // just 17/0.
    EXPECT_EQ(disk.block({17, 10}), (disk_sector{0, 17, 0, 50, 17, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0}));
}

TEST(relative_file, records_are_padded_trimmed_and_bounded)
{
    test_drive disk;
    disk.open(2, "R,L,\x32");
    EXPECT_EQ(position(disk, 6), 50);
    EXPECT_EQ(disk.input(2), "\r");
    EXPECT_EQ(disk.code(), 50);

    // Record 6 crosses into the second block.
    const std::string full(50, 'F');
    // The 51st byte does not fit and is dropped with code 51. The record is still written, and the
    // next print goes to record 7.
    disk.print(2, full + "!");
    EXPECT_EQ(disk.code(), 51);
    disk.print(2, "SEVENTH");
    EXPECT_EQ(position(disk, 6), 0);
    EXPECT_EQ(disk.input(2), full);
    EXPECT_EQ(disk.input(2), "SEVENTH");
    // Record 8 came into being when the second block was added and has not been written.
    EXPECT_EQ(disk.input(2), "\xff");

    // Writing from byte 13 replaces the rest of the record too. The read from byte 11 further down
    // gives two old letters and the X, and none of the F's that stood behind it.
    EXPECT_EQ(position(disk, 6, 13), 0);
    disk.print(2, "X");
    EXPECT_EQ(position(disk, 6, 60), 51);
    disk.close(2);
    ASSERT_EQ(disk.open(2, "R"), 0);
    EXPECT_EQ(position(disk, 6, 11), 0);
    EXPECT_EQ(disk.input(2), "FFX");
}

TEST(relative_file, is_not_overwritten_by_a_save_under_its_name)
{
    test_drive disk;
    disk.open(2, "R,L,\x32");
    disk.print(2, "FIRST");
    disk.close(2);
    const byte_vector before = disk.folder.read("disk");

    EXPECT_EQ(disk.save("R", "PROGRAM"), 63);
    EXPECT_EQ(disk.save("R,S,W", "TEXT", 2), 63);
    EXPECT_EQ(disk.save("@:R", "PROGRAM"), 64);
    EXPECT_TRUE(disk.folder.read("disk") == before);

    ASSERT_EQ(disk.open(1, "R,L,\x32"), 0);
    EXPECT_EQ(disk.input(1), "FIRST");
}

TEST(relative_file, side_sector_link_left_in_a_program_entry_frees_nothing)
{
    test_drive disk;
    disk.save("KEPT", random_text(1000));
    const unsigned free_blocks = disk.free_blocks();
    disk.save("GONE", "X");
    // Puts the first block of KEPT into the side sector field of GONE. A scratch that followed
    // this field in a program entry would free a block that KEPT still uses.
    disk.poke({18, 1}, 32 + 21, {17, 0});

    EXPECT_EQ(disk.command("S:GONE"), 1);
    EXPECT_EQ(disk.free_blocks(), free_blocks);
    disk.expect_consistent();
}

TEST(relative_file, grows_across_side_sectors_and_groups)
{
    // Records of 254 bytes take one block each, and a side sector points to 120 blocks. So 601
    // records need 6 side sectors, 1500 need 13, and 721 need 7, one more than a group of six can
    // hold. The D81 and D82 add a super side sector, marked 0xfe, which the directory then points
    // to instead of side sector 0.
    const struct {
        disk_image_type type;
        unsigned records;
        unsigned index_blocks;
        uint8_t first_index_mark;
    } cases[] = {{disk_image_type::d64, 601, 6, 0},
                 {disk_image_type::d81, 1500, 14, 0xfe},
                 {disk_image_type::d82, 721, 8, 0xfe}};
    for (const auto &[type, records, index_blocks, first_index_mark] : cases) {
        SCOPED_TRACE(records);
        test_drive disk{type};
        const unsigned blank = disk.free_blocks();
        // 120 is the last record of the first side sector and 121 the first of the second. Opening
        // the file anew for each makes every extension start from what is on the disk.
        const unsigned written[] = {1, 120, 121, records - 1, records};
        for (const unsigned record : written) {
            ASSERT_EQ(disk.open(2, "R,L,\xfe"), 0);
            // The code is not checked, since it is 50 whenever the record has yet to be made.
            position(disk, record);
            disk.print(2, std::to_string(record));
            disk.close(2);
        }
        EXPECT_EQ(blank - disk.free_blocks(), records + index_blocks);
        const disk_sector directory = disk.block(disk.drive.layout->directory);
        EXPECT_EQ(directory[30] + 256u * directory[31], records + index_blocks);
        EXPECT_EQ(disk.block(block_link(directory, 21))[2], first_index_mark);
        disk.expect_consistent();

        ASSERT_EQ(disk.open(2, "R"), 0);
        for (const unsigned record : written) {
            EXPECT_EQ(position(disk, record), 0);
            EXPECT_EQ(disk.input(2), std::to_string(record));
        }
        EXPECT_EQ(position(disk, records + 1), 50);
        disk.close(2);
        EXPECT_EQ(disk.command("S:R"), 1);
        EXPECT_EQ(disk.free_blocks(), blank);
    }
}

// As a program sees it: channel 15 stays open and the 50 of the position is read before the write.
TEST(relative_file, a_record_it_has_no_room_for_is_answered_and_changes_nothing)
{
    // The file begins with 3 data blocks and a side sector. On a D64 with 650 of 664 blocks filled
    // that leaves 10, enough up to record 13. An empty D64 holds 658 records with their 6 side
    // sectors, exactly 664 blocks. Code 72 means the free blocks do not suffice, 52 that the disk
    // or the index could not hold the record even when empty.
    const struct {
        const char *what;
        disk_image_type type;
        unsigned filler_blocks;
        unsigned record;
        int code;
    } cases[] = {
        {"within the file", disk_image_type::d64, 650, 2, 0},
        {"just room for it", disk_image_type::d64, 650, 13, 0},
        {"disk full while extending", disk_image_type::d64, 650, 14, 72},
        {"far past the free blocks", disk_image_type::d64, 650, 98, 72},
        {"a D81 full while extending", disk_image_type::d81, 3140, 98, 72},
        {"the whole empty disk", disk_image_type::d64, 0, 658, 0},
        {"past what the disk can hold", disk_image_type::d64, 0, 659, 52},
        {"past what the index can hold", disk_image_type::d80, 0, 721, 52},
        {"past a D64's largest file", disk_image_type::d64, 0, 2000, 52},
    };
    for (const auto &[what, type, filler_blocks, record, code] : cases) {
        SCOPED_TRACE(what);
        test_drive disk{type};
        if (filler_blocks > 0)
            disk.save("FILLER", random_text(filler_blocks * 254));
        ASSERT_EQ(disk.open(2, "R,L,\xfe"), 0);
        const std::string records[] = {"ONE", "TWO", "THREE"};
        for (const std::string &text : records)
            disk.print(2, text);
        disk.close(2);
        const byte_vector before = disk.folder.read("disk");

        ASSERT_EQ(disk.open(2, "R"), 0);
        // Sent by hand because position() would close channel 15 after reading the code.
        disk.print(15, std::string{'P', 0x62, char(record), char(record >> 8), 1});
        EXPECT_THAT(disk.input(15), testing::StartsWith(record > 3 ? "50," : "00,"));
        disk.print(2, "X\r");
        disk.close(2);
        EXPECT_EQ(disk.code(), code);
        if (code != 0) {
            EXPECT_TRUE(disk.folder.read("disk") == before);
        }
        disk.expect_consistent();

        ASSERT_EQ(disk.open(2, "R"), 0);
        for (unsigned earlier = 1; earlier <= 3; ++earlier) {
            position(disk, earlier);
            // Only the case that writes record 2 changes one of the first three; in the others all
            // three must have survived.
            EXPECT_EQ(disk.input(2), earlier == record ? "X\r" : records[earlier - 1]);
        }
        EXPECT_EQ(position(disk, record), code == 0 ? 0 : 50);
        disk.close(2);
    }
}

// A new file needs a side sector beside its first block, and on a D81 a super side sector too.
TEST(relative_file, is_not_created_without_room_for_its_index)
{
    for (const auto &[type, free_blocks] : {std::pair{disk_image_type::d64, 1u}, std::pair{disk_image_type::d81, 2u}}) {
        test_drive disk{type};
        // Whole blocks of 254 bytes leave exactly the wanted number free, one fewer than a new
        // file needs.
        disk.save("FILLER", random_text((disk.free_blocks() - free_blocks) * 254));
        ASSERT_EQ(disk.free_blocks(), free_blocks);

        disk.open(2, "R,L,\x20");
        disk.close(2);
        EXPECT_EQ(disk.code(), 72);
        EXPECT_EQ(disk.free_blocks(), free_blocks);
        disk.expect_consistent();
        EXPECT_EQ(disk.load("R"), "error 62");
    }
}

TEST(relative_file, is_copied_with_its_records)
{
    test_drive disk;
    disk.open(2, "R,L,\x64");
    // Record 7 covers bytes 600 to 699, which lie in the third block, so the copy must carry over
    // the whole chain and its index.
    position(disk, 7);
    disk.print(2, "SEVEN");
    disk.close(2);
    EXPECT_EQ(disk.command("C:COPY=R"), 0);
    ASSERT_EQ(disk.open(2, "COPY,L,\x64"), 0);
    EXPECT_EQ(position(disk, 7), 0);
    EXPECT_EQ(disk.input(2), "SEVEN");
}

TEST(relative_file, does_not_open_with_a_wrong_length_type_or_index)
{
    test_drive disk;
    disk.save("R,L,\x32", "X", 2);
    disk.save("PLAIN", "X");
    EXPECT_EQ(disk.load("R,L,\x33"), "error 50");
    EXPECT_EQ(disk.load("PLAIN,L,\x32"), "error 64");
    EXPECT_EQ(disk.load("MISSING,L"), "error 62");
    // Byte 2 of a side sector is its number, and the first one must be 0.
    disk.poke({17, 10}, 2, {3});
    EXPECT_EQ(disk.load("R"), "error 67");
    // The side sector is still damaged here, so code 51 shows that the record length is checked
    // before the index.
    disk.poke({18, 1}, 23, {0});
    EXPECT_EQ(disk.load("R"), "error 51");
}
