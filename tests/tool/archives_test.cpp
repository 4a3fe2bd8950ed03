/*
 * Checks that tarvo, and in one test zyn, unpack Lynx, ZipCode, GEOS Convert and tape files to
 * exactly the bytes that went in. The builders at the top write each format by hand, together with
 * what it should unpack to. The tests put the result in the fixture's folder, run the program and
 * compare files or raw sectors. Commands within a test often work on the same disk image, so their
 * order matters.
 */
#include "support/tapes.h"
#include "tool_fixture.h"

using namespace std::string_literals;

namespace
{

std::string padded(std::string text, size_t size, char fill = 0)
{
    text.resize(size, fill);
    return text;
}

struct lynx_file {
    std::string name;
    char type;
    std::string data;
};

// The string literals with zeros in them need the s suffix, as a plain literal would end at the
// first zero.
std::string make_lynx(const std::vector<lynx_file> &files)
{
    std::string directory =
        "\x01\x08\x0b\x08\x0a\x00\x80\0\0\0\r 1  *LYNX ARCHIVE\r "s + std::to_string(files.size()) + " \r";
    std::string data;
    for (const lynx_file &file : files) {
        // A block holds 254 bytes, and an empty file still takes one.
        const size_t blocks = std::max<size_t>((file.data.size() + 253) / 254, 1);
        // This is the position of the last used byte in its sector as counted after the two link
        // bytes, less one: 600 bytes take 3 blocks, and the last has 600 - 508 + 1 = 93.
        const size_t last = file.data.size() - (blocks - 1) * 254 + 1;
        directory += padded(file.name, 16, '\xa0') + "\r " + std::to_string(blocks) + " \r" + file.type + "\r " +
                     std::to_string(last) + " \r";
        // Every file but the last is filled to whole blocks, with question marks that would show
        // up if the program read too far. The last is recognised by its address, so equal entries
        // do no harm.
        data += &file == &files.back() ? file.data : padded(file.data, blocks * 254, '?');
    }
    return padded(directory, 254) + data;
}

// Each sector is packed in one of the three ways, and a track's records run backwards.
struct zipcode_set {
    // Each part starts with a two-byte load address, and the first also carries the disk's ID.
    std::string parts[4] = {"\xfe\x03ID", "\0\4"s, "\0\4"s, "\0\4"s};
    std::string image;

    zipcode_set()
    {
        for (char track = 1; track <= 35; ++track) {
            std::string records;
            // Putting each record in front reverses their order in the part, while pack adds the
            // sector to the image in disk order. A program that ignored the sector numbers would
            // therefore fail the comparison.
            for (char sector = 0; sector < (track < 18 ? 21 : track < 25 ? 19 : track < 31 ? 18 : 17); ++sector)
                records.insert(0, pack(track, sector));
            // The sum of the comparisons picks the part: tracks 1 to 8, 9 to 16, 17 to 25 and 26
            // to 35.
            parts[(track > 8) + (track > 16) + (track > 25)] += records;
        }
    }

    // Returns the packed record and also appends the plain sector to the image, so it must be
    // called in the order of the disk.
    std::string pack(char track, char sector)
    {
        if (sector % 3 == 0) {
            image += std::string(256, track);
            return {char(0x40 | track), sector, track};
        }
        if (sector % 3 == 1) {
            image += 'A' + std::string(254, sector) + 'Z';
            // The 5 counts the packed bytes after the marker '#': 'A', then a run of marker,
            // length 254 and value, then 'Z'. They unpack to 1 + 254 + 1 = 256 bytes.
            return {char(0x80 | track), sector, 5, '#', 'A', '#', char(254), sector, 'Z'};
        }
        // A track has fewer than 32 sectors, so this seed is different for each sector.
        const std::string data = tarvo::random_text(256, track * 32 + sector);
        image += data;
        return std::string{track, sector} + data;
    }
};

// The entry's links and size are those that a blank disk gives it.
std::string convert_head(const std::string &name, char structure, char blocks)
{
    // Only the low byte of the block count is given; the padding supplies the zeros after it. The
    // second block is the info block, which the VLIR test finds again in sector 0.
    const std::string entry =
        "\x83\x11\x0a" + padded(name, 16, '\xa0') + "\x11\0"s + structure + "\x06\x58\1\2\3\4" + blocks;
    return padded(entry, 254) + tarvo::random_text(254, 9);
}

} // namespace

TEST_F(tarvo, unpacks_lynx_archives)
{
    // The sizes cover several blocks, exactly one full block, none and a few bytes. The names
    // include characters that mean something to a drive, and the type X is none of the usual
    // letters.
    const std::vector<lynx_file> files = {
        {"$", 'P', random_text(600)}, {"@:FULL", 'S', random_text(254, 2)}, {"EMPTY", 'U', ""}, {"LAST", 'X', "end"}};
    const std::string archive = make_lynx(files);
    folder.write("a.lnx", archive);
    EXPECT_THAT(run({"a.d64", "-unlynx", "a.lnx", "-dir"}), HasSubstr("\"@:full\"            seq"));
    EXPECT_EQ(file_on("a.d64", "$,p"), files[0].data);
    // The wildcards stand for "@:", which could otherwise be taken as part of a command.
    EXPECT_EQ(file_on("a.d64", "??full"), files[1].data);
    EXPECT_EQ(file_on("a.d64", "empty,u"), "");
    // This reads from the archive itself, not from the disk it was unpacked to.
    EXPECT_EQ(file_on("a.lnx", "last,p"), "end");

    // The last file is not padded, so one byte less cuts into its data.
    folder.write("short.lnx", archive.substr(0, archive.size() - 1));
    EXPECT_THAT(run({"a.d64", "-format", "x,id", "-unlynx", "short.lnx"}, 1), HasSubstr("Invalid Lynx file."));
    folder.write("rel.lnx", make_lynx({{"FIRST", 'P', "1"}, {"RECORDS", 'R', "2"}}));
    EXPECT_THAT(run({"a.d64", "-unlynx", "rel.lnx"}, 1), HasSubstr("REL not supported."));
    // The file before the relative one stays on the disk, although the run as a whole fails.
    EXPECT_EQ(file_on("a.d64", "first"), "1");
}

TEST_F(tarvo, unpacks_zipcode_from_four_files_or_one)
{
    const zipcode_set set;
    for (int part = 0; part < 4; ++part)
        folder.write(std::to_string(part + 1) + "!game", set.parts[part]);
    const std::string joined = set.parts[0] + set.parts[1] + set.parts[2] + set.parts[3];
    folder.write("joined", joined);
    // Naming the third part shows that any of the four can stand for the set.
    run({"-zcreate", "four.d64", folder.path("3!game")});
    EXPECT_THAT(run({"-zcreate", "one.d64", "joined"}), HasSubstr("one-file mode"));
    EXPECT_TRUE(folder.read_text("four.d64") == set.image);
    EXPECT_TRUE(folder.read_text("one.d64") == set.image);

    // A set that lacks its last byte must fail without harming the image made before.
    folder.write("joined", joined.substr(0, joined.size() - 1));
    run({"-zcreate", "one.d64", "joined"}, 1);
    EXPECT_TRUE(folder.read_text("one.d64") == set.image);
}

TEST_F(tarvo, unpacks_archives_for_the_emulator)
{
    const zipcode_set set;
    for (int part = 0; part < 4; ++part)
        folder.write(std::to_string(part + 1) + "!game", set.parts[part]);
    folder.write("a.lnx", make_lynx({{"FILE", 'P', "\x01\x08LYNX"}}));

    // The monitor reads these numbers as hexadecimal, so 11 is track 17, and 1000 to 10ff is one
    // sector of 256 bytes.
    const run_options commands{.input = "block_read 11 0 1000\nbsave \"block\" 0 1000 10ff\nquit\n"};
    run_zyn(folder, {"-8", "1!game", "-initbreak", "0xfce2"}, commands);
    // Sector 0 is one of those filled with the track number, here 17.
    EXPECT_EQ(folder.read_text("block"), std::string(256, 17));
    run_zyn(folder, {"-8", "a.lnx", "-initbreak", "0xfce2"}, commands);
    // The file's only block begins with no next track and 7 as the position of its last byte, 6
    // bytes of data after the 2 of the link.
    EXPECT_EQ(folder.read_text("block"), padded("\0\7\x01\x08LYNX"s, 256));
}

TEST_F(tarvo, lays_out_a_vlir_convert_file_as_geos_does)
{
    // Records of 300 bytes, none, and 10 bytes.
    const std::string first = random_text(300);
    // The index gives each record its blocks and last position: 300 bytes are 254 + 46, so 2 and
    // 47 (0x2f); the missing record is 0 and 0xff; 10 bytes are 1 and 11. With the info block and
    // the index that makes the 5 blocks of the entry.
    const std::string convert =
        convert_head("APP", 1, 5) + padded("\2\x2f\0\xff\1\x0b"s, 254) + padded(first, 508) + "0123456789";
    folder.write("app.cvt", convert);
    EXPECT_THAT(run({"a.d64", "-geoswrite", "app.cvt", "-validate", "-dir", "-geosread", "app"}),
                HasSubstr("2a\n5     \"app\"               usr \n659 BLOCKS FREE."));

    const std::string image = folder.read_text("a.d64");
    const auto sector = [&](size_t number) { return image.substr(track_17_offset + number * 256, 256); };
    EXPECT_EQ(sector(0), "\0\xff"s + random_text(254, 9));
    // On the disk the pairs of the index have become the track and sector where each record
    // starts: 17/20 and 17/18, with the missing record left as it was.
    EXPECT_EQ(sector(10), padded("\0\xff\x11\x14\0\xff\x11\x12"s, 256));
    // The first record goes on in sector 8, and there the link holds the last position from the
    // index.
    EXPECT_EQ(sector(20), "\x11\x08" + first.substr(0, 254));
    EXPECT_EQ(sector(8), padded("\0\x2f"s + first.substr(254), 256));
    EXPECT_EQ(sector(18), padded("\0\x0b"s + "0123456789", 256));
    EXPECT_EQ(folder.read_text("app"), convert);
}

TEST_F(tarvo, takes_sequential_convert_files_and_refuses_those_it_cannot_store_whole)
{
    // The index promises 2 full blocks, 508 bytes, but only 300 follow.
    folder.write("cut.cvt", convert_head("CUT", 1, 4) + padded("\2\xff", 254) + random_text(300));
    // The 664 data blocks would fill the disk alone, and the info block makes one too many.
    folder.write("huge.cvt", convert_head("HUGE", 0, 1) + random_text(664 * 254));
    const std::string blank = folder.read_text("a.d64");
    EXPECT_THAT(run({"a.d64", "-geoswrite", "cut.cvt"}, 1), HasSubstr("unexpected EOF encountered"));
    EXPECT_THAT(run({"a.d64", "-geoswrite", "huge.cvt"}, 1), HasSubstr("Disk full"));
    // Both failures must leave the disk byte for byte as it was.
    EXPECT_TRUE(folder.read_text("a.d64") == blank);

    folder.write("desk.cvt", convert_head("DESK", 0, 4) + random_text(600));
    run({"a.d64", "-geoswrite", "desk.cvt", "-geosread", "desk", "out"});
    EXPECT_EQ(file_on("a.d64", "desk"), random_text(600));
    // The way back gives the same file, so the last block is written without padding.
    EXPECT_EQ(folder.read("out"), folder.read("desk.cvt"));
}

TEST_F(tarvo, copies_the_files_of_tapes)
{
    // The second entry claims 100 bytes more than the tape holds.
    folder.write("a.t64", make_t64({{"#FIRST", 0x0801, test_pattern(300)}, {"CUT", 0xc000, {'o', 'k'}, 1, 100}}));
    EXPECT_THAT(run({"a.d64", "-tape", "a.t64", "#first"}), HasSubstr("\n1 files copied.\n"));
    EXPECT_EQ(file_on("a.d64", "#first"), "\x01\x08" + random_text(300));

    // The first file is already on the disk from the run before, so it cannot be written again.
    // The copying still goes on to the second, which is kept as far as it was read.
    const std::string output = run({"a.d64", "-tape", "a.t64"}, 1);
    EXPECT_THAT(output, HasSubstr("Cannot open `#first' for writing on drive 8."));
    EXPECT_THAT(output, HasSubstr("Unexpected end of tape"));
    EXPECT_EQ(file_on("a.d64", "cut"), "\0\xc0ok"s);

    tap_recorder recorder;
    recorder.header(4, "TEXT", 0x33c, 0x3fc);
    // The first of the 192 bytes is the block's type, so 191 remain as the text. The header has to
    // be recorded before it.
    recorder.block(byte_vector(192, 2), 1500);
    folder.write("a.tap", recorder.image());
    run({"a.d64", "-tape", "a.tap"});
    EXPECT_EQ(file_on("a.d64", "text,s"), std::string(191, 2));
}
