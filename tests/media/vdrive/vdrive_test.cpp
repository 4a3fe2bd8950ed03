/*
 * The virtual drive is tested from outside, by files, directory listings and commands sent through
 * its channels, and from inside, by reading and changing sectors of the image. Most tests save
 * something, provoke a success or an error, and then compare the status code, the free blocks and
 * the data. Many finish with a validate that must change nothing, which shows that the block map
 * agrees with the files. The last test damages disks at random and only demands that the drive
 * carries on and the image keeps its size.
 */
#include "media/vdrive/image_contents.h"
#include "test_drive.h"

#include <random>

using namespace std::string_literals;
using testing::HasSubstr;

TEST(vdrive, every_format_can_be_filled_to_its_last_block)
{
    // The size is that of the image file, the blocks are those free after formatting. A D64 has
    // 683 sectors of 256 bytes, 174848 in all, and the 19 on the directory track do not count as
    // free, which leaves 664.
    const struct {
        disk_image_type type;
        size_t size;
        unsigned blocks;
    } cases[] = {
        {disk_image_type::d64, 174848, 664},  {disk_image_type::d67, 176640, 670},
        {disk_image_type::d71, 349696, 1328}, {disk_image_type::d81, 819200, 3160},
        {disk_image_type::d80, 533248, 2052}, {disk_image_type::d82, 1066496, 4133},
        {disk_image_type::zyn, 174912, 664},  {disk_image_type::g64, 333744, 664},
    };
    for (const auto &[type, size, blocks] : cases) {
        SCOPED_TRACE(disk_image_type_name(type));
        test_drive disk{type};
        EXPECT_EQ(disk.free_blocks(), blocks);

        // The last block is found as the first one of a file.
        const std::string data = random_text((blocks - 1) * 254);
        EXPECT_EQ(disk.save("BIG", data), 0);
        EXPECT_EQ(disk.save("LAST", "X"), 0);
        EXPECT_EQ(disk.free_blocks(), 0u);
        EXPECT_EQ(disk.save("MORE", "X"), 72);
        EXPECT_TRUE(disk.load("BIG") == data);
        EXPECT_EQ(disk.load("MORE"), "error 62");
        // Filling the disk must not make the image file grow.
        EXPECT_EQ(disk.folder.read("disk").size(), size);
        disk.expect_consistent();
    }
}

TEST(vdrive, lays_blocks_out_as_a_1541_does)
{
    test_drive disk;
    disk.save("F", random_text(6 * 254));
    block_address at = block_link(disk.block({18, 1}), 3);
    // Each block lies 10 sectors after the one before, on a track of 21. Past the end, 21 is taken
    // off and then one more: 20 + 10 becomes 9 and then 8, and 18 + 10 becomes 7 and then 6.
    for (const unsigned sector : {0, 10, 20, 8, 18, 6}) {
        ASSERT_EQ(at, (block_address{17, sector}));
        at = block_link(disk.block(at));
    }
    // Track 0 marks the last block, and 255 is the index of its last used byte, so this block is
    // full.
    EXPECT_EQ(at, (block_address{0, 255}));
}

TEST(vdrive, lists_the_directory_as_a_basic_program)
{
    test_drive disk;
    disk.save("SIXTEEN LETTERS!", "X");
    disk.save("B,S", random_text(10 * 254));
    disk.save("ODD", "X");
    // 0x47 lacks the closed bit 0x80, which lists as an asterisk, and has the lock bit 0x40, which
    // lists as <. Type 7 is unknown and lists as question marks.
    disk.poke({18, 1}, 64 + 2, {0x47});
    // Line numbers are block counts, low byte first: 664 - 12 = 652 is 0x028c. Fewer spaces follow
    // a longer number, so the names stay in one column. The s suffix keeps the zero bytes in the
    // string.
    EXPECT_EQ(disk.load("$"), "\1\4"
                              "\1\1\0\0\x12\"TEST            \" AB 2A\0"
                              "\1\1\1\0   \"SIXTEEN LETTERS!\" PRG  \0"
                              "\1\1\x0a\0  \"B\"                SEQ   \0"
                              "\1\1\1\0   \"ODD\"             *?\?\?< \0"
                              "\1\1\x8c\2BLOCKS FREE.             \0\0\0"s);
    // The title, the one match and the free blocks take 32 bytes each, with the load address
    // counted in the first.
    EXPECT_EQ(disk.load("$:B*").size(), 3 * 32u);

    ASSERT_EQ(disk.open(2, "$"), 0);
    // On a channel other than 0 the directory comes as raw data, 254 bytes for each of two
    // sectors.
    EXPECT_EQ(disk.input(2).size(), 2 * 254u);

    const auto contents = disk_contents_read_image(disk.drive);
    EXPECT_THAT(image_contents_to_string(*contents, image_contents_charset::ascii),
                HasSubstr("\n10    \"b\"                 seq \n"));
    // These lines hold screen codes, in which P, R and G are 16, 18 and 7.
    EXPECT_EQ(text_of(image_contents_to_lines(*contents)[1]).substr(22), "!\"  \x10\x12\x07 ");
}

TEST(vdrive, the_directory_grows_until_its_track_is_full)
{
    test_drive disk;
    // The directory track has 18 sectors beside the BAM, with 8 entries each, so 144 files fill it
    // while 520 data blocks are still free.
    for (int i = 0; i < 144; ++i)
        ASSERT_EQ(disk.save(std::to_string(i), "X"), 0) << i;
    EXPECT_EQ(disk.save("ONE MORE", "X"), 72);
    disk.expect_consistent();
    disk.print(15, "S:*");
    EXPECT_EQ(disk.status(), "01,FILES SCRATCHED,144,00");
    EXPECT_EQ(disk.free_blocks(), 664u);
}

TEST(vdrive, a_wrong_bam_does_not_cost_the_directory)
{
    test_drive disk;
    for (int i = 0; i < 8; ++i)
        disk.save(std::to_string(i), "X");
    // Marks the directory sector as free although its eight entries are in use. The ninth file
    // needs another sector, and taking this one would wipe out the first eight.
    EXPECT_EQ(disk.command("B-F 0 18 1"), 0);
    EXPECT_EQ(disk.save("NINTH", "Y"), 0);
    EXPECT_EQ(disk.load("0"), "X");
    EXPECT_EQ(disk.load("NINTH"), "Y");
}

TEST(vdrive, a_replacement_takes_over_only_when_it_is_whole)
{
    test_drive disk;
    const std::string old_data = random_text(400 * 254);
    disk.save("F", old_data);
    EXPECT_EQ(disk.save("F", "X"), 63);
    // The old file keeps its 400 blocks while the new one is written, so only 264 are free for
    // 300. The failed replacement must give back what it took.
    EXPECT_EQ(disk.save("@:F", random_text(300 * 254, 2)), 72);
    EXPECT_TRUE(disk.load("F") == old_data);
    disk.expect_consistent();

    EXPECT_EQ(disk.save("@0:F", "NEW"), 0);
    EXPECT_EQ(disk.load("F"), "NEW");
    EXPECT_EQ(disk.free_blocks(), 663u);
    disk.expect_consistent();
}

// As with a DOS: 72, and the file that did not fit is gone, with every block it took. Its name is free again.
TEST(vdrive, a_save_that_runs_out_of_room_leaves_no_file)
{
    for (const auto &[type, blocks] : {std::pair{disk_image_type::d64, 664u}, {disk_image_type::d81, 3160u}}) {
        SCOPED_TRACE(disk_image_type_name(type));
        test_drive disk{type};
        // Leaves 14 blocks for a program that needs 36.
        ASSERT_EQ(disk.save("FILL", random_text((blocks - 14) * 254)), 0);
        // The listing includes the count of free blocks, so comparing it later covers both entries
        // and space.
        const std::string listing = disk.load("$");

        const std::string program = random_text(36 * 254, 2);
        EXPECT_EQ(disk.save("F5", program), 72);
        EXPECT_EQ(disk.load("F5"), "error 62");
        EXPECT_EQ(disk.load("$"), listing);
        disk.expect_consistent();

        EXPECT_EQ(disk.command("S:FILL"), 1);
        EXPECT_EQ(disk.save("F5", program), 0);
        EXPECT_TRUE(disk.load("F5") == program);
    }
}

// The entry that did not fit needed a directory sector of its own, which the directory gives back.
TEST(vdrive, a_file_that_finds_a_full_disk_leaves_the_directory_as_it_was)
{
    test_drive disk{disk_image_type::d81};
    // 3153 blocks and seven files of one block make up the 3160 of a D81. Together they are eight
    // entries, which just fill the first directory sector.
    ASSERT_EQ(disk.save("BIG", random_text(3153 * 254)), 0);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(disk.save(std::to_string(i), "X"), 0);
    const disk_sector last_directory_sector = disk.block({40, 3});
    ASSERT_EQ(block_link(last_directory_sector), (block_address{0, 255}));
    ASSERT_EQ(disk.free_blocks(), 0u);

    EXPECT_EQ(disk.save("NINTH", "X"), 72);
    EXPECT_EQ(disk.save("NINTH,L,\x10", "X", 3), 72);
    EXPECT_TRUE(disk.block({40, 3}) == last_directory_sector);
    disk.expect_consistent();
}

TEST(vdrive, appending_goes_on_in_the_last_block)
{
    // The first part is empty, part of a block, exactly one block or exactly two, so appending
    // starts at every kind of block end.
    for (const size_t size : {0, 100, 254, 508}) {
        test_drive disk;
        const std::string data = random_text(size + 300);
        disk.save("F,S,W", data.substr(0, size), 2);
        EXPECT_EQ(disk.save("F,A", data.substr(size), 2), 0);
        EXPECT_EQ(disk.save("F,P,A", "X", 2), 64);
        EXPECT_EQ(disk.load("F,S"), data);
        // Rounds up to whole blocks: 300 bytes give 553 / 254 = 2, and 808 bytes give 1061 / 254 =
        // 4.
        EXPECT_EQ(disk.block({18, 1})[30], (data.size() + 253) / 254);
        disk.expect_consistent();
    }
}

TEST(vdrive, a_failing_image_file_is_an_error_and_keeps_the_old_file)
{
    test_drive disk;
    disk.save("F", "OLD");
    ASSERT_EQ(disk.open(1, "@:F"), 0);
    // From here on the image can be read but not written. The replacement is already open, so the
    // failure comes in the middle of it.
    disk.image->file = zfile_open(disk.folder.path("disk"), "rb");
    // 600 bytes fill more than two blocks, so the drive has to write before the file is closed.
    EXPECT_EQ(disk.print(1, random_text(600)), 2);
    EXPECT_EQ(disk.close(1), 2);
    EXPECT_EQ(disk.code(), 25);
    EXPECT_EQ(disk.load("F"), "OLD");
}

TEST(vdrive, a_file_that_is_being_written_is_left_alone)
{
    test_drive disk;
    ASSERT_EQ(disk.open(2, "F,S,W"), 0);
    disk.print(2, "DATA");
    // Scratch, rename and replace are all refused with 60 while channel 2 is still writing F.
    EXPECT_EQ(disk.command("S:F"), 60);
    EXPECT_EQ(disk.command("R:G=F"), 60);
    EXPECT_EQ(disk.save("@:F", "X"), 60);
    EXPECT_EQ(disk.open(2, "OTHER"), 2);
    EXPECT_EQ(disk.code(), 70);
    // Detaching also closes the file on channel 2, which is why F can be loaded once the image is
    // attached again.
    vdrive_detach_image(disk.drive);
    EXPECT_EQ(disk.open(0, "F"), 2);
    EXPECT_EQ(disk.status(), "74,DRIVE NOT READY,18,00");
    disk.attach();
    EXPECT_EQ(disk.load("F"), "DATA");
}

TEST(vdrive, a_read_only_image_stays_as_it_is)
{
    test_drive disk;
    disk.save("F", "X");
    disk.attach(true);
    // U2 needs a buffer on channel 2; without one it could fail for that reason and not for the
    // write protection.
    disk.open(2, "#");
    for (const char *command : {"S:F", "R:G=F", "C:G=F", "N:X,YZ", "U2 2 0 1 0", "V"})
        EXPECT_EQ(disk.command(command), 26) << command;
    EXPECT_EQ(disk.save("G", "X"), 26);
    EXPECT_EQ(disk.save("G,L,\x10", "X", 3), 26);
    EXPECT_EQ(disk.load("F"), "X");
}

TEST(vdrive, looping_and_broken_chains_end_with_an_error)
{
    for (const auto &[track, message] : {std::pair{17, "17,00"}, std::pair{99, "99,00"}}) {
        test_drive disk;
        disk.save("F", random_text(600));
        // The 600 bytes lie in 17/0, 17/10 and 17/20. The second block now leads back to the
        // first, or to a track that does not exist.
        disk.poke({17, 10}, 0, {static_cast<uint8_t>(track), 0});
        // Two good blocks give 508 bytes. The last character is the byte that came with the error
        // status, which input() appends as well.
        EXPECT_EQ(disk.load("F"), random_text(600).substr(0, 508) + "\xc7");
        EXPECT_EQ(disk.status(), "66,ILLEGAL TRACK OR SECTOR,"s + message);
        EXPECT_EQ(disk.save("F,A", "X", 2), 66);
        EXPECT_EQ(disk.command("C:G=F"), 66);

        // The directory sector now links to itself. Validate must give up without writing, and the
        // listing must show the entry once and then end.
        disk.poke({18, 1}, 0, {18, 1});
        const byte_vector before = disk.folder.read("disk");
        EXPECT_EQ(disk.command("V"), 65);
        EXPECT_TRUE(disk.folder.read("disk") == before);
        EXPECT_EQ(disk.load("$").size(), 3 * 32u);
        EXPECT_EQ(disk.load("G"), "error 62");
    }
}

TEST(vdrive_command, the_first_error_stays_on_its_own_unit)
{
    test_drive first;
    test_drive second;
    first.attach();
    first.print(15, "X");
    second.print(15, "X");
    // A message that has not been read is kept, so this command does not replace the syntax error.
    // print() is used because command() would read and clear it.
    second.print(15, "S:NOTHING");
    EXPECT_EQ(first.input(15), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r");
    EXPECT_EQ(second.input(15), "31,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(second.input(15), "00, OK,00,00\r");
}

TEST(vdrive_command, answers_each_command_with_its_code)
{
    test_drive disk;
    disk.save("F", "X");
    // F exists throughout, and no case removes it. Channel 2 has no buffer, which gives 70, but
    // B-W with too few numbers gives 30, so the syntax is judged first. Track 36 is past the 35 of
    // a D64.
    const std::pair<std::string, int> cases[] = {
        {"I\r", 0},         {"U0", 0},
        {"UI-", 0},         {"UJ", 73},
        {"U9", 73},         {"U5", 74},
        {"B", 31},          {"B-X", 31},
        {"B-P 2 0", 70},    {"B-W 2 0", 30},
        {"U1 2 0 1 0", 70}, {"B-A 0 36 0", 66},
        {"M", 31},          {"M-W", 30},
        {"N", 30},          {"P", 70},
        {"C:G", 30},        {"C:F=F", 63},
        {"C:G=H", 62},      {"R:G", 30},
        {"R:F=F", 63},      {"R:G=H", 62},
        {"S", 34},          {"S:", 62},
        {"\r", 31},         {std::string(129, 'I'), 32},
    };
    for (const auto &[command, code] : cases)
        EXPECT_EQ(disk.command(command), code) << command;

    // The s suffix keeps the zero byte and what follows it in the command.
    disk.print(15, "M-R\x0d\x00\x01"s);
    EXPECT_EQ(disk.input(15), std::string(5, 0));
}

TEST(vdrive_command, copy_and_rename_keep_what_a_file_is)
{
    test_drive disk;
    disk.save("A,S", "ONE");
    disk.save("EMPTY,S", "");
    disk.save("B,U", "TWO");
    // Sources are joined in the order given, with or without a drive number, and the empty one
    // adds nothing. The result opens as SEQ like the first source, although B is a USR file.
    EXPECT_EQ(disk.command("C0:BOTH=0:A,EMPTY,0:B"), 0);
    EXPECT_EQ(disk.load("BOTH,S"), "ONETWO");
    EXPECT_EQ(disk.command("R:NEW,P=BOTH"), 0);
    disk.expect_consistent();
    EXPECT_EQ(disk.load("NEW,P"), "ONETWO");
}

TEST(vdrive_command, a_file_named_like_a_pattern_is_scratched_alone)
{
    test_drive disk;
    disk.save("KEEP", "X");
    disk.save("Z", "Y");
    // Renames Z to a lone asterisk on the disk. Only this name fits the one-character pattern, but
    // a scratch that looked it up again by name would match KEEP, which comes first.
    disk.poke({18, 1}, 32 + 5, {'*'});
    disk.print(15, "S:?");
    EXPECT_EQ(disk.status(), "01,FILES SCRATCHED,01,00");
    EXPECT_EQ(disk.load("KEEP"), "X");
}

TEST(vdrive_command, scratch_spares_locked_files_and_counts_only_those_it_removed)
{
    test_drive disk;
    disk.save("LOCKED", "X");
    disk.save("LOOSE", random_text(3 * 254));
    disk.save("LAST", "Y");
    disk.poke({18, 1}, 2, {0xc2}); // a closed PRG with the lock bit
    // The pattern fits all three files. LOCKED stays and is not counted, and its one block leaves
    // 663 free.
    disk.print(15, "S:L*");
    EXPECT_EQ(disk.status(), "01,FILES SCRATCHED,02,00");
    EXPECT_EQ(disk.load("LOCKED"), "X");
    EXPECT_EQ(disk.load("LOOSE"), "error 62");
    EXPECT_EQ(disk.free_blocks(), 663u);
    disk.expect_consistent();
}

TEST(vdrive_command, block_commands_work_through_a_buffer)
{
    test_drive disk;
    ASSERT_EQ(disk.open(2, "#"), 0);
    EXPECT_EQ(disk.command("U1:2,0,18,0"), 0);
    // The position wraps at 256: 400 - 256 = 144, where the disk name stands in sector 18/0.
    EXPECT_EQ(disk.command("B-P 2 400\r"), 0);
    EXPECT_EQ(disk.input(2).substr(0, 4), "TEST");

    disk.print(2, "HELLO");
    // Cursor right characters are accepted as separators as well as spaces. B-W stores the last
    // used position in byte 0, here 5, with the text in bytes 1 to 5.
    EXPECT_EQ(disk.command("B-W 2\x1d 0\x1d 1\x1d 3\x1d\r"), 0);
    EXPECT_EQ(text_of(disk.block({1, 3})).substr(0, 6), "\5HELLO");
    // B-R stops at the stored length, so just the five letters come back and not the rest of the
    // sector.
    EXPECT_EQ(disk.command("BLOCK-READ:2 0 1 3"), 0);
    EXPECT_EQ(disk.input(2), "HELLO");

    EXPECT_EQ(disk.command("B-A 0 17 0"), 0);
    disk.print(15, "B-A 0 17 0");
    // A block that is taken gives 65 with another that is free. The count below is one short for
    // 17/0 alone, since writing 1/3 did not allocate it.
    EXPECT_EQ(disk.status(), "65,NO BLOCK,17,10");
    EXPECT_EQ(disk.free_blocks(), 663u);
}

TEST(vdrive_command, validate_drops_unclosed_files_and_keeps_partitions)
{
    test_drive disk{disk_image_type::d81};
    disk.save("OPEN", random_text(1000));
    // A PRG without the closed bit 0x80, as an interrupted save leaves it. Validate clears the
    // entry and frees its blocks.
    disk.poke({40, 3}, 2, {0x02});
    // Builds a partition by hand in the second entry: type 0x85, start at 5/0 and the name P. The
    // next line gives it 120 blocks, three tracks of 40, which validate must mark as used.
    disk.poke({40, 3}, 32 + 2, {0x85, 5, 0, 'P', 0xa0});
    disk.poke({40, 3}, 32 + 30, {120, 0});
    EXPECT_EQ(disk.command("V"), 0);
    EXPECT_EQ(disk.block({40, 3})[2], 0);
    EXPECT_EQ(disk.free_blocks(), 3160u - 120);
    EXPECT_EQ(disk.command("S:P"), 1);
    EXPECT_EQ(disk.free_blocks(), 3160u);
}

TEST(vdrive, survives_anything_on_a_damaged_disk)
{
    const std::string names[] = {"$", "#", "*", "A", "@:A", "A,A", "B,S,W", "R", "R,L,\x20", "N,L,\xfe"};
    const std::string commands[] = {
        "V",           "I",         "S:A",          "S:R",         "C:X=A,R",       "C:Y=R",     "R:Z=*",
        "P\2\x50\1\1", "B-P 2 255", "B-R 2 0 17 0", "U2 2 0 18 0", "B-A 0 200 200", "B-F 0 39 0"};
    // The generator has a fixed seed, so a failure can be repeated.
    std::mt19937 random;
    for (int round = 0; round < 64; ++round) {
        test_drive disk{disk_geometries()[round % disk_geometries().size()].type};
        disk.save("A", random_text(700));
        disk.save("R,L,\x20", "X", 2);

        std::vector<block_address> targets{disk.drive.layout->directory};
        targets.insert(targets.end(), disk.drive.layout->bam_sectors.begin(), disk.drive.layout->bam_sectors.end());
        // The links lead to the first blocks of A and R and to the side sector of R. They are
        // collected before the damage, which may overwrite them.
        for (const size_t link : {3, 32 + 3, 32 + 21})
            targets.push_back(block_link(disk.block(targets[0]), link));
        // The first six changes hit the first six bytes, where the links are, and the others hit
        // the first 64, which in the directory are two entries. Every second value is below 42, so
        // it often passes for a real track or sector and leads the drive further.
        for (int i = 0; i < 12; ++i)
            disk.poke(targets[random() % targets.size()], random() % (i < 6 ? 6 : 64),
                      {uint8_t(random() % (i % 2 ? 42 : 256))});
        // The drive has to start from the damaged sectors, not from what it read before.
        disk.attach();

        const size_t size = disk.folder.read("disk").size();
        for (int step = 0; step < 40; ++step) {
            // Reads and closes pick their own channels, so they also meet channels that are closed
            // or were opened for something else. The results are ignored, as any error code is
            // acceptable.
            const unsigned channel = random() % 3;
            disk.open(channel, names[random() % std::size(names)]);
            disk.print(15, commands[random() % std::size(commands)]);
            disk.print(channel, random_text(random() % 600));
            disk.input(random() % 3);
            disk.close(random() % 3);
        }
        EXPECT_EQ(disk.folder.read("disk").size(), size);
    }
}
