/*
 * Tape images are built byte by byte in a temporary folder, opened with tape_image_open, and then
 * walked and read. The open tape remembers which file is current and how far it has been read, so
 * the order of seeks and reads within a test is part of what is checked. Recordings are
 * additionally damaged, split into half waves and written to, to check the decoder and the header
 * it keeps.
 */
#include "media/tape/tape_image.h"

#include "media/vdrive/image_contents.h"
#include "support/files.h"
#include "support/tapes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// Reads the current file in one call and does not seek. A negative count becomes nullopt, so a
// failed read stays distinct from an empty file, which gives an empty vector.
std::optional<byte_vector> read_file(tape_image &tape)
{
    byte_vector data(0x10000);
    const int count = tape_image_read(tape, data);
    if (count < 0)
        return std::nullopt;
    data.resize(count);
    return data;
}

} // namespace

TEST(t64, steps_over_free_entries_and_gives_what_a_short_file_has)
{
    const test_folder folder;
    const byte_vector first = test_pattern(256);
    const byte_vector last = test_pattern(10, 2);
    // The free entry keeps its place in the numbering, so FIRST is 1 and LAST is 2. LAST has only
    // ten bytes behind it, though the listing below gives it 3 blocks.
    byte_vector bytes = make_t64({{"FREE", 0, {}, 0}, {"FIRST", 0x0801, first}, {"LAST", 0xc000, last, 1, 500}});
    const auto tape = tape_image_open(folder.write("a.t64", bytes), false);
    ASSERT_TRUE(tape);
    EXPECT_TRUE(tape->read_only);
    EXPECT_FALSE(read_file(*tape));

    EXPECT_EQ(tape_image_seek_next_file(*tape, false), 1);
    EXPECT_EQ(read_file(*tape), first);
    // The first read left the position at the end of the file, so a second one without a seek
    // fails.
    EXPECT_FALSE(read_file(*tape));
    EXPECT_EQ(tape_image_seek_next_file(*tape, false), 2);
    // A seek that finds nothing returns -1 but leaves LAST current, which the next read relies on.
    EXPECT_EQ(tape_image_seek_next_file(*tape, false), -1);
    EXPECT_EQ(read_file(*tape), last);
    // With true the search starts again at the beginning, and it passes over the free entry 0 once
    // more.
    EXPECT_EQ(tape_image_seek_next_file(*tape, true), 1);
    EXPECT_EQ(tape_image_seek_to_file(*tape, 3), -1);

    EXPECT_EQ(image_contents_to_string(*image_contents_read(image_contents_kind::any, tape->name, 0),
                                       image_contents_charset::petscii),
              "0 \"TEST TAPE       \" \n2     \"FIRST           \"  PRG \n3     \"LAST            \"  PRG \n");

    bytes[36] = 4; // more used entries than there are
    EXPECT_FALSE(tape_image_open(folder.write("b.t64", bytes), true));
}

TEST(tap, decodes_programs_sequential_and_turbo_files)
{
    const byte_vector program = test_pattern(300);
    const byte_vector text = test_pattern(2 * 191, 2);
    const byte_vector turbo = test_pattern(500, 3);
    tap_recorder recorder;
    // The end address is one past the last byte: 0x1000 + 300 less 0x1000 gives the 300 bytes
    // expected back.
    recorder.header(3, "PROGRAM", 0x1000, 0x1000 + 300);
    recorder.block(program, 1500);
    recorder.header(4, "TEXT", 0x33c, 0x3fc);
    for (const size_t offset : {0, 191}) {
        // Braces make one byte of value 2, where parentheses would make two zero bytes. With 191
        // bytes of text behind it a block is 192 long, which is 0x3fc - 0x33c from the header. The
        // reader must drop the lead byte and join both parts.
        byte_vector block{2};
        block.insert(block.end(), text.begin() + offset, text.begin() + offset + 191);
        recorder.block(block, 1500);
    }
    recorder.turbo_file("TURBO", 0x0801, turbo);

    const test_folder folder;
    const auto tape = tape_image_open(folder.write("a.tap", recorder.image()), true);
    ASSERT_TRUE(tape);
    EXPECT_EQ(read_file(*tape), program);
    EXPECT_EQ(tape_image_get_current_file_record(*tape)->start, 0x1000);
    EXPECT_EQ(tape_image_seek_next_file(*tape, false), 1);
    EXPECT_EQ(read_file(*tape), text);
    // This seek answers 0 for success, while tape_image_seek_next_file answers with the number of
    // the file.
    EXPECT_EQ(tape_image_seek_to_file(*tape, 2), 0);
    EXPECT_EQ(read_file(*tape), turbo);
    EXPECT_EQ(tape_image_seek_next_file(*tape, false), -1);
    EXPECT_EQ(tape_image_seek_next_file(*tape, true), 0);
    EXPECT_EQ(tape->recording->data_offset, 4u);

    const auto contents = image_contents_read(image_contents_kind::tape, tape->name, 0);
    ASSERT_EQ(contents->file_list.size(), 3u);
    EXPECT_EQ(contents->file_list[1].type, " SEQ ");
    EXPECT_EQ(contents->file_list[2].type, "TPRG ");
    EXPECT_EQ(contents->file_list[2].name, "TURBO           ");
}

TEST(tap, the_repeat_repairs_the_first_copy)
{
    std::vector<size_t> too_many(31);
    std::ranges::generate(too_many, [next = 0]() mutable { return next++; });
    // Each case lists the damaged bytes of the first and second copy. Damage at 3 and at 4 can be
    // mended from the other copy, but 3 in both cannot. With 31 errors the first copy is past
    // mending, so the second must be whole by itself: one error at 99 spoils it, although 99 is
    // sound in the first.
    const struct {
        std::vector<size_t> first, second;
        bool readable;
    } cases[] = {
        {{3, 70}, {}, true}, {{3}, {4}, true}, {{3}, {3}, false}, {too_many, {}, true}, {too_many, {99}, false}};

    const test_folder folder;
    const byte_vector program = test_pattern(100);
    for (const auto &[first, second, readable] : cases) {
        tap_recorder recorder;
        recorder.header(1, "WORN", 0x0801, 0x0801 + 100);
        recorder.block(program, 1500, first, second);
        // NEXT has no data block. Its header alone must be found, even after the file before it
        // could not be read.
        recorder.header(1, "NEXT", 0x0801, 0x0802);
        const auto tape = tape_image_open(folder.write("a.tap", recorder.image()), true);
        EXPECT_EQ(read_file(*tape), readable ? std::optional{program} : std::nullopt) << first.size();
        ASSERT_EQ(tape_image_seek_next_file(*tape, false), 1);
        EXPECT_TRUE(tape_image_get_current_file_record(*tape)->name.starts_with("NEXT"));
    }
}

TEST(tap, half_waves_add_up_to_pulses)
{
    tap_recorder recorder;
    recorder.header(1, "HALVES", 0x1001, 0x1003);
    recorder.block({0x12, 0x34}, 1500);
    tap_recorder halves;
    for (const uint8_t pulse : recorder.pulses) {
        // Two equal halves stand for each pulse, so an odd one comes out one unit shorter: 47
        // becomes 23 + 23 = 46. The decoder has to tolerate that.
        if (pulse > 8)
            halves.pulses.insert(halves.pulses.end(), 2, pulse / 2);
    }
    byte_vector bytes = halves.image();
    std::ranges::copy(std::string_view{"C16-TAPE-RAW\2\2"}, bytes.begin());
    const test_folder folder;
    EXPECT_EQ(read_file(*tape_image_open(folder.write("a.tap", bytes), true)), (byte_vector{0x12, 0x34}));
}

TEST(tap, a_recording_grows_the_file_and_its_header)
{
    const test_folder folder;
    ASSERT_EQ(tap_create(folder.path("a.tap")), 0);
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first. The 24 bytes are a header of 20, with the data size at byte 16, low byte first, and
    // four zero bytes of data.
    EXPECT_EQ(folder.read_text("a.tap"), std::string("C64-TAPE-RAW\1\0\0\0\4\0\0\0\0\0\0\0", 24));
    const auto tape = tape_image_open(folder.path("a.tap"), false);
    ASSERT_EQ(tap_write(*tape->recording, bytes_of("ABCDEF")), 0);
    ASSERT_EQ(tape_image_close(*tape), 0);
    // The recording starts over the four zero bytes instead of behind them, so the size is 6 and
    // the file is 20 + 6 = 26 long.
    EXPECT_EQ(folder.read_text("a.tap"), std::string("C64-TAPE-RAW\1\0\0\0\6\0\0\0ABCDEF", 26));
    // 22 bytes are the header and only two of the six data bytes it announces.
    EXPECT_FALSE(tape_image_open(folder.write("b.tap", folder.read_text("a.tap").substr(0, 22)), true));
}
