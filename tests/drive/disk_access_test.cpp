// Firmware reads and writes disks: bit by bit, through the WD1770, and through the job queue.
#include "media/disk/gcr.h"
#include "true_drive.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace
{

// Runs small 6502 programs as the firmware of emulated drives and compares the drive's RAM and the
// image files on the host with what a correct disk access leaves there. For the GCR drives, encode
// makes the raw bytes of a sector, rewriting puts them into the firmware, and rewrite or
// running_drive executes it. The 1581 test talks to the controller's registers instead, and the
// dual drives are given job codes. The expected image is kept in memory and changed with
// put_block, so comparing whole files also catches writes to the wrong place.
constexpr size_t block_size = 256;

// The block number counts from 0 over the whole image. Data may be longer than one block, as with
// the 1581's sectors of 512 bytes, but it must end within the image, which doesn't grow.
void put_block(byte_vector &image, size_t block, byte_view data)
{
    std::ranges::copy(data, image.begin() + block * block_size);
}

byte_vector blocks_of(const byte_vector &image, size_t block, size_t count = 1)
{
    return {image.begin() + block * block_size, image.begin() + (block + count) * block_size};
}

// The raw GCR bytes without their SYNC marks: 10 for the header and 325 for the data block, which
// is 260 bytes at five for every four.
struct gcr_sector {
    byte_vector header, block;
};

gcr_sector encode(const byte_vector &data, unsigned track, unsigned sector)
{
    byte_vector raw(gcr_sector_size);
    gcr_convert_sector_to_gcr(std::span(data).first<block_size>(), raw, track, sector, 'A', 'B', 0);
    // A raw sector is 5 bytes of SYNC, 10 of header, 9 of gap, 5 of SYNC and then the data, so the
    // header starts at 5 and the block at 5 + 10 + 9 + 5 = 29.
    return {{&raw[5], &raw[15]}, {&raw[29], &raw[29 + 325]}};
}

// Firmware that rewrites a sector on the track where the head starts, and then goes on as told.
std::string rewriting(const gcr_sector &sector, const std::string &preparation = "", const std::string &done = "STOP")
{
    // The preparation comes before the shared source, so it can set up the side and the speed
    // first. The label done closes the program with whatever the caller wants to happen
    // afterwards.
    return "PORT_B = $44\n" + preparation + test_source("drive/firmware/rewrite_block.s") +
           table("header", sector.header) + table("block", sector.block) + "\ndone " + done + "\n";
}

drive_result rewrite(const test_folder &folder, int type, const std::string &disk, const gcr_sector &sector,
                     const std::string &preparation = "")
{
    const std::string firmware = rewriting(sector, preparation);
    const drive_result run = run_drive(folder, {.type = type, .firmware = firmware, .options = {"-8", disk}});
    // This function returns a value, so it can't use the ASSERT macros, which return without one.
    // The caller still gets the run and checks the header at $30 itself.
    EXPECT_EQ(run.drive_bytes(0x300, 325), sector.block);
    return run;
}

TEST(gcr_drive, reads_a_header_and_rewrites_exactly_one_block_of_a_d64)
{
    // Tracks 1 to 17 have 21 sectors each, so track 18 starts at block 17 * 21 = 357.
    constexpr size_t track_18 = 357;
    const byte_vector data = test_pattern(block_size);
    for (const int type : {1541, 1542, 1570, 1571, 2031}) {
        const test_folder folder;
        byte_vector expected = format_disk(folder, "disk.d64");
        const drive_result run = rewrite(folder, type, "disk.d64", encode(data, 18, 0));
        // The header is spelled out here rather than taken from encode, so an error shared by the
        // encoder and the drive would still be noticed.
        EXPECT_EQ(run.drive_bytes(0x30, 10), (byte_vector{0x52, 0x56, 0xb5, 0x29, 0x72, 0x74, 0x9c, 0xb5, 0x55, 0x55}));
        put_block(expected, track_18, data);
        EXPECT_TRUE(folder.read("disk.d64") == expected) << type;
    }
}

// The real zyn, left running, with the firmware in a 1541 on unit 8 that holds disk.d64.
running_program running_drive(const test_folder &folder, const std::string &firmware)
{
    // The computer's own ROM is a jump to itself, so only the drive does any work. Unlike
    // run_drive, this returns while the program is running, and the caller decides how it ends.
    const argument_list options = joined(drive_options(folder, 1541, firmware), {"-8", "disk.d64"});
    return {folder, joined({built_program("zyn"), "-kernal",
                            folder.write("test-kernal", assemble_rom("reset jmp *", 0xe000, 0x2000))},
                           zyn_test_arguments(options))};
}

// After a save the head rests on the directory track. Once the motor has stopped, the image holds what was written
// there, however the machine ends: here it is killed.
TEST(gcr_drive, a_rewritten_block_is_in_the_image_once_the_motor_stops)
{
    constexpr size_t track_18 = 357;
    const byte_vector data = test_pattern(block_size);
    const test_folder folder;
    byte_vector expected = format_disk(folder, "disk.d64");
    put_block(expected, track_18, data);

    // $40 is the $44 of PORT_B with bit 2, the motor, cleared. The endless jump takes the place of
    // STOP, so the image can't owe its new contents to an orderly exit.
    running_program drive = running_drive(folder, rewriting(encode(data, 18, 0), "", "lda #$40\n sta $1c00\n jmp *"));
    EXPECT_TRUE(comes_true([&] { return folder.read("disk.d64") == expected; })) << drive.err();
}

// The drive writes its tracks back long after it wrote them, so the image must stay its own all that time.
TEST(gcr_drive, writes_back_only_an_image_that_no_other_program_writes)
{
    constexpr size_t track_18 = 357;
    const byte_vector data = test_pattern(block_size);
    const std::string firmware = rewriting(encode(data, 18, 0));
    const test_folder folder;
    folder.write("f", "data");

    // The drive has the image first: the tool may read it, but not write it.
    byte_vector expected = format_disk(folder, "disk.d64");
    running_program drive = running_drive(folder, firmware);
    // Without this wait the tool might open the image before the drive has it, and the refusal
    // below would depend on which program was quicker.
    ASSERT_TRUE(comes_true([&] { return drive.err().find("image attached") != std::string::npos; })) << drive.err();
    EXPECT_EQ(run_tarvo(folder, {"disk.d64", "-dir"}).status, 0);
    const run_result refused = run_tarvo(folder, {"disk.d64", "-write", "f"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, testing::HasSubstr("Disk image `disk.d64' is in use by another program."));
    // Only now does the drive's block have to be in the file. The comparison also shows that the
    // refused write left nothing behind.
    EXPECT_EQ(drive.finish().status, 0);
    put_block(expected, track_18, data);
    EXPECT_TRUE(folder.read("disk.d64") == expected);

    // The tool has it first: the drive's write-back is refused.
    expected = format_disk(folder, "disk.d64");
    running_program tool{folder, {built_program("tarvo"), "disk.d64"}};
    // The prompt shows that the tool is up with the image open, so the drive surely comes second.
    ASSERT_TRUE(comes_true([&] { return tool.out().find("kelpo #8>") != std::string::npos; }));
    const drive_result run = run_drive(folder, {.firmware = firmware, .options = {"-8", "disk.d64"}});
    EXPECT_THAT(run.err, testing::HasSubstr("Disk image `disk.d64' is in use by another program"));
    EXPECT_TRUE(folder.read("disk.d64") == expected);
    // The tool's hold on the image must have survived the drive's attempt, so it can still write
    // its file.
    tool.send("write f\n");
    EXPECT_EQ(tool.finish().status, 0);
    EXPECT_EQ(run_tarvo(folder, {"disk.d64", "-read", "f", "-"}).out, "data");
}

TEST(gcr_drive, rewrites_a_block_of_a_g64_in_place)
{
    // A G64 has a 12-byte header and two tables of 84 four-byte entries, 684 bytes in all. Each
    // track then takes 7930 bytes, a two-byte length and 7928 of data, so 17 tracks and one length
    // precede these bytes.
    constexpr size_t track_18 = 684 + 17 * 7930 + 2;
    const test_folder folder;
    const byte_vector before = format_disk(folder, "disk.g64");

    // The file's own header is the one to look for, whatever ID it carries.
    gcr_sector sector = encode(test_pattern(block_size), 18, 3);
    const size_t start = track_18 + 3 * gcr_sector_size;
    sector.header.assign(&before[start + 5], &before[start + 15]);
    EXPECT_EQ(rewrite(folder, 1541, "disk.g64", sector).drive_bytes(0x30, 10), sector.header);

    // Like a real drive, this one needn't start its SYNC on the very byte where the old one began.
    const byte_vector after = folder.read("disk.g64");
    // The comparisons below use offsets from the old file in the new one, so they need equal
    // sizes.
    ASSERT_EQ(after.size(), before.size());
    // A block that isn't found gives the end of the file as its place, which is far outside the
    // tolerance of 2.
    EXPECT_NEAR(std::ranges::search(after, sector.block).begin() - after.begin(), start + 29, 2);
    EXPECT_TRUE(std::equal(&before[0], &before[start + 15], &after[0]));
    const ptrdiff_t next = start + gcr_sector_size;
    // Track 18 uses 7142 of its 7928 bytes. The rest is left out of the comparison, which resumes
    // behind the track's space.
    EXPECT_TRUE(std::equal(before.begin() + next, before.begin() + track_18 + 7142, after.begin() + next));
    EXPECT_TRUE(std::equal(before.begin() + track_18 + 7928, before.end(), after.begin() + track_18 + 7928));
}

TEST(gcr_drive, a_1571_at_2_mhz_rewrites_a_block_on_the_second_side)
{
    // The second side follows the 683 blocks of the first and is laid out alike, so track 53 = 35
    // + 18 starts 357 blocks into it, at 1040.
    constexpr size_t track_53 = 683 + 357;
    // In port A of the 1571's first VIA, bit 2 selects the side and bit 5 the clock of 2 MHz,
    // together $24. Direction $66 makes both of them outputs.
    const std::string second_side_fast = "lda #$66\n sta $1803\n lda #$24\n sta $180f\n";
    const byte_vector data = test_pattern(block_size);
    const test_folder folder;
    byte_vector expected = format_disk(folder, "disk.d71");
    const gcr_sector sector = encode(data, 53, 18);
    EXPECT_EQ(rewrite(folder, 1571, "disk.d71", sector, second_side_fast).drive_bytes(0x30, 10), sector.header);
    put_block(expected, track_53 + 18, data);
    EXPECT_TRUE(folder.read("disk.d71") == expected);
}

TEST(mfm_drive, a_1581_copies_a_sector_from_one_side_to_the_other)
{
    // The command routine also resets the pointer in $10 to $0300, so the write sends the very
    // bytes that the read stored. The advance routine returns with the zero flag set once the page
    // reaches 5, after 512 bytes. Between the two transfers, inc $4000 turns bit 0, the side, from
    // 0 to 1.
    const std::string firmware = R"(
        lda #$01
        sta $4002
        lda #39
        sta $6003
        lda #$18                ; seek
        jsr command
        jsr wait

        lda #3
        sta $6002
        lda #$88                ; read sector
        jsr command
get     jsr request
        lda $6003
        sta ($10),y
        jsr advance
        bne get
        jsr wait

        inc $4000
        lda #10
        sta $6002
        lda #$a8                ; write sector
        jsr command
put     jsr request
        lda ($10),y
        sta $6003
        jsr advance
        bne put
        jsr wait
        STOP

command sta $6000
        ldy #0
        sty $10
        lda #3
        sta $11
        rts
request lda $6000
        and #$02
        beq request
        rts
advance iny
        bne same
        inc $11
same    lda $11
        cmp #5
        rts
wait    lda $6000
        lsr
        bcs wait
        rts
)";
    const test_folder folder;
    byte_vector image = test_pattern(819200);
    folder.write("disk.d81", image);
    const drive_result run = run_drive(folder, {.type = 1581, .firmware = firmware, .options = {"-8", "disk.d81"}});

    // A cylinder has 40 blocks, 20 a side, and sectors count from 1: sector 3 of the first side is
    // at (3 - 1) * 2 = 4, and sector 10 of the second at 20 + (10 - 1) * 2 = 38.
    const byte_vector sector = blocks_of(image, 39 * 40 + 4, 2);
    EXPECT_EQ(run.drive_bytes(0x300, 512), sector);
    put_block(image, 39 * 40 + 38, sector);
    EXPECT_TRUE(folder.read("disk.d81") == image);
}

// Copies block 2/3 to 1/5 of the mechanism TARGET, and leaves the jobs' results from $10 on.
const std::string copy_by_jobs = R"(
        ldx #0
        lda #2
        sta $1023
        lda #$b0                ; seek, which fetches the ID
        jsr job
        lda #3
        sta $1024
        lda #$80
        jsr job
        lda #1
        sta $1023
        lda #5
        sta $1024
        lda #$a0+TARGET         ; verify
        jsr job
        lda #$90+TARGET
        jsr job
        lda #$a0+TARGET
        jsr job
        inc $1021
        lda #$90+TARGET         ; with another ID
        jsr job
        lda #$b1
        jsr job
        STOP

job     sta $1003
busy    lda $1003
        bmi busy
        sta $10,x
        inx
        rts
expect  cmp $1000
        bne expect
        lda #0
        sta $1000
        rts
)";

TEST(dual_drive, the_controller_shakes_hands_and_then_serves_jobs)
{
    // Each expect waits for one value in $1000 and answers with 0, so the order of these values is
    // part of the check. A controller that skips one leaves the firmware waiting.
    const std::string greet_8050 = "lda #2\n jsr expect\n lda #1\n jsr expect\n lda #3\n jsr expect\n";
    const std::string greet_4040 = "lda #$3f\n jsr expect\n lda #$d0\n sta $1003\n lda #15\n jsr expect\n";
    const std::string greet_2040 = "lda #$3f\n jsr expect\n";
    const struct {
        int type;
        std::string greeting;
        std::string extension;
        size_t sectors_on_track_1;
        bool dual = true;
    } cases[] = {
        {8050, greet_8050, "d80", 29}, {8250, greet_8050, "d82", 29}, {1001, greet_8050, "d82", 29, false},
        {4040, greet_4040, "d64", 21}, {3040, greet_4040, "d67", 21}, {2040, greet_2040, "d67", 21},
    };
    for (const auto &[type, greeting, extension, sectors, dual] : cases) {
        const test_folder folder;
        const std::string names[] = {"first." + extension, "second." + extension};
        const byte_vector data = test_pattern(block_size);
        byte_vector images[] = {format_disk(folder, names[0]), format_disk(folder, names[1])};
        // Block 2/3 lies behind the whole of track 1: with 29 sectors there, it is block 29 + 3 =
        // 32.
        put_block(images[0], sectors + 3, data);
        folder.write(names[0], images[0]);

        // TARGET becomes 0 or 1 and is added to the job codes, whose lowest bit selects the
        // mechanism. A single drive thus copies within its first disk. The ID fetched from the
        // first disk serves for the second as well, so both must be formatted with the same one.
        const std::string firmware = "TARGET = " + std::to_string(dual) + "\n" + greeting + copy_by_jobs;
        const drive_result run =
            run_drive(folder, {.type = type, .firmware = firmware, .options = {"-8", names[0], "-9", names[1]}});

        // In order: seek and read succeed, verify finds a difference (7), write and verify
        // succeed, the write with another ID is refused (11), and the seek on mechanism 1 gives 3
        // where there is none. The refused write would store the same data again, so only its
        // result can give it away.
        EXPECT_EQ(run.drive_bytes(0x10, 7), (byte_vector{1, 1, 7, 1, 1, 11, uint8_t(dual ? 1 : 3)})) << type;
        put_block(images[dual], 5, data);
        for (const int number : {0, 1})
            EXPECT_TRUE(folder.read(names[number]) == images[number]) << type << " drive " << number;
    }
}

} // namespace
