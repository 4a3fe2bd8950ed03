/*
 * Checks sound recorders by the bytes they leave in a file and by the failures they report. The
 * fixture registers the recorders, then drives one found by name through init, one or more writes
 * and close, and hands back the finished file for comparison with a literal. The remaining tests
 * call init, write and close themselves, to see at which of these steps a bad rate or a full disk
 * comes to light.
 */
#include "core/byte_reader.h"
#include "sound/device.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <array>

using namespace std::string_literals;

namespace
{

struct sound_recorders : testing::Test {
    test_folder folder;

    sound_recorders() { sound_recorders_register(); }

    std::string record(const char *name, sound_format format, std::span<const int16_t> samples, int times = 1)
    {
        const sound_device &device = *sound_find_device(name);
        EXPECT_EQ(device.init(folder.path("out"), format), 0);
        for (int i = 0; i < times; ++i)
            EXPECT_EQ(device.write(samples), 0);
        EXPECT_EQ(device.close(), 0);
        // Read only after the close, since samples may wait in a buffer until then.
        return folder.read_text("out");
    }
};

// Both bytes of each sample differ, so a swap of bytes or channels shows in the expected files.
constexpr std::array<int16_t, 4> two_frames{0x0102, 0x0304, 0x0506, -2};
constexpr sound_format stereo{.rate = 22050, .channels = 2};

TEST_F(sound_recorders, write_their_formats)
{
    EXPECT_EQ(record("WAV", stereo, two_frames),
              "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\1\0\2\0\x22\x56\0\0\x88\x58\1\0\4\0\x10\0"
              "data\x08\0\0\0\2\1\4\3\6\5\xfe\xff"s);
    EXPECT_EQ(record("aiff", stereo, two_frames), "FORM\0\0\0\x36"
                                                  "AIFFCOMM\0\0\0\x12\0\2\0\0\0\2\0\x10\x40\x0d\xac\x44\0\0\0\0\0\0"
                                                  "SSND\0\0\0\x10\0\0\0\0\0\0\0\0\1\2\3\4\5\6\xff\xfe"s);
    EXPECT_EQ(record("voc", stereo, two_frames), "Creative Voice File\x1a\x1a\0\x14\1\x1f\x11"
                                                 "\x09\x14\0\0\x22\x56\0\0\x10\2\4\0\0\0\0\0\2\1\4\3\6\5\xfe\xff"s);
    // 8SVX keeps the high byte of each sample and stores one channel after the other: 0x0102 and
    // 0x0506 give 1 and 5, then 0x0304 and -2 give 3 and 0xff.
    EXPECT_EQ(record("iff", stereo, two_frames), "FORM\0\0\0\x38"
                                                 "8SVXVHDR\0\0\0\x14\0\0\0\2\0\0\0\0\0\0\0\0\x56\x22\1\0\0\1\0\0"
                                                 "CHAN\0\0\0\4\0\0\0\6BODY\0\0\0\4\1\5\3\xff"s);
    EXPECT_EQ(record("iff", {.rate = 22050, .channels = 1}, two_frames),
              "FORM\0\0\0\x2c"
              "8SVXVHDR\0\0\0\x14\0\0\0\4\0\0\0\0\0\0\0\0\x56\x22\1\0\0\1\0\0"
              "BODY\0\0\0\4\1\3\5\xff"s);
    EXPECT_EQ(record("fs", stereo, two_frames), "\2\1\4\3\6\5\xfe\xff");
}

TEST_F(sound_recorders, a_long_voc_file_is_a_chain_of_blocks)
{
    const std::string file = record("voc", stereo, std::vector<int16_t>(1'000'000), 7);
    byte_reader in{bytes_of(file)};
    in.skip(26);
    // Six of the seven writes, 12,000,000 bytes, share the first block with 12 bytes of format;
    // the seventh follows in a continuation block, which has no format.
    EXPECT_EQ(in.u8(), 9);
    EXPECT_EQ(in.take(in.le24()).size(), 12'000'012U);
    EXPECT_EQ(in.u8(), 2);
    EXPECT_EQ(in.take(in.le24()).size(), 2'000'000U);
    EXPECT_EQ(in.remaining(), 0U);
}

TEST_F(sound_recorders, refuse_rates_that_their_headers_cannot_hold)
{
    for (const auto &[name, rate] : {std::pair{"aiff", 7999}, {"aiff", 48001}, {"iff", 65536}}) {
        sound_format format{.rate = rate, .channels = 1};
        EXPECT_NE(sound_find_device(name)->init(folder.path("out"), format), 0);
        // The rate has to be refused before the file is created.
        EXPECT_FALSE(folder.exists("out"));
    }
}

TEST_F(sound_recorders, report_a_full_disk)
{
    sound_format format = stereo;
    // /dev/full can be opened but fails every write for lack of space, so a recorder with a header
    // already fails here.
    EXPECT_NE(sound_find_device("wav")->init("/dev/full", format), 0);

    const sound_device &raw = *sound_find_device("fs");
    ASSERT_EQ(raw.init("/dev/full", format), 0);
    EXPECT_EQ(raw.write(two_frames), 0) << "so little stays in the buffer until the close";
    EXPECT_NE(raw.close(), 0);
}

} // namespace
