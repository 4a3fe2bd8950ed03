// Two programs on one image: the one that has it first writes it, and the other may only read it.
#include "cartridge/images.h"
#include "core/util.h"
#include "support/bus_script.h"
#include "support/programs.h"

#include <gmock/gmock.h>

using testing::HasSubstr;
using testing::Not;

namespace
{

struct program_kind {
    const char *name;
    // Runs while the test goes on, with the image attached.
    argument_list (*command)();
    // What it is told to write a file of the name, which the disk holds in capitals.
    std::string (*write)(const std::string &name);
    // Whether it has the image.
    bool (*has_attached)(const running_program &program);
};

const program_kind zyn{
    "zyn",
    [] {
        return joined({built_program("zyn")}, zyn_test_arguments({"-8", "s.d64", "-initbreak", "0xfce2"}));
    },
    [](const std::string &name) { return "s \"" + util_to_upper(name) + "\" 8 1000 1fff\n"; },
    [](const running_program &program) { return program.err().find("image attached") != std::string::npos; },
};

const program_kind tarvo{
    "tarvo",
    [] {
        return argument_list{built_program("tarvo"), "s.d64"};
    },
    [](const std::string &name) { return "write file " + name + "\n"; },
    [](const running_program &program) { return program.out().find("kelpo #8>") != std::string::npos; },
};

std::string listing(const test_folder &folder)
{
    const run_result result = run_tarvo(folder, {"s.d64", "-dir"});
    std::string text = result.out;
    std::ranges::transform(text, text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool lists(const test_folder &folder, const std::string &name)
{
    return listing(folder).find('"' + name + '"') != std::string::npos;
}

} // namespace

TEST(shared_image, the_second_program_can_only_read_what_the_first_one_writes)
{
    for (const auto &[first, second] : {std::pair{zyn, zyn}, {zyn, tarvo}, {tarvo, zyn}, {tarvo, tarvo}}) {
        SCOPED_TRACE(std::string(first.name) + " and then " + second.name);
        const test_folder folder;
        folder.write("file", test_pattern(5000));
        ASSERT_EQ(run_tarvo(folder, {"-format", "shared,ab", "d64", "s.d64"}).status, 0);

        running_program holder{folder, first.command()};
        ASSERT_TRUE(comes_true([&] { return first.has_attached(holder); })) << holder.err();
        holder.send(first.write("one"));
        ASSERT_TRUE(comes_true([&] { return lists(folder, "one"); })) << holder.err();

        // The second reads the disk, is refused when it writes, and says so.
        const run_result refused = second.name == std::string("zyn")
                                       ? run_zyn(folder, {"-8", "s.d64", "-initbreak", "0xfce2"},
                                                 {.input = "l \"ONE\" 8 3000\n" + second.write("two")})
                                       : run_tarvo(folder, {"s.d64", "-dir", "-write", "file", "two"});
        EXPECT_THAT(refused.err, HasSubstr("Disk image `s.d64' is in use by another program"));
        EXPECT_THAT(refused.out, testing::ContainsRegex("Loading ONE|\"one\""));
        if (second.name == std::string("tarvo"))
            EXPECT_EQ(refused.status, 1);
        else
            EXPECT_THAT(refused.out, HasSubstr("Cannot open TWO."));

        holder.send(first.write("three"));
        EXPECT_EQ(holder.finish().status, 0);
        const std::string after = listing(folder);
        EXPECT_THAT(after, HasSubstr("\"one\""));
        EXPECT_THAT(after, HasSubstr("\"three\""));
        EXPECT_THAT(after, Not(HasSubstr("\"two\"")));
    }
}

namespace
{

// Version 1, and 4 bytes of data.
byte_vector blank_tap()
{
    const std::string_view signature = "C64-TAPE-RAW";
    byte_vector tape{signature.begin(), signature.end()};
    tape.insert(tape.end(), {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
    return tape;
}

// Cylinder 0, head 1, sector 2 of a disk of 63 sectors a track, which is block 64.
std::string ide64_writes(const char *low, const char *high)
{
    const auto ata = [](const char *reg, const char *value) {
        return std::string{" de30="} + value + " " + reg + "=00 ";
    };
    return ata("de22", "01") + ata("de23", "02") + ata("de26", "01") + ata("de27", "30") + " de30=" + low +
           " de31=" + high + " de20=00*256 de27";
}

// The block at byte $200 of the card.
std::string mmc64_writes(const char *first, const char *middle)
{
    const auto command = [](const char *code) {
        return std::string{" df10=ff*2 df10="} + code + " df10=00*2 df10=02 df10=00 df10=ff*4 ";
    };
    return "df12" + command("40") + "df10 df10" + command("58") + "df10=fe df10=" + first + " df10=" + middle +
           "*255 df10=" + middle + "*255 df10=" + first + " df10=ff*2 df10";
}

// A stash of 256 bytes of RAM at $8000, which hold $CC, to the address in the expansion.
std::string reu_stash(const char *page)
{
    return std::string{"df02=00 df03=80 df04=00 df05="} + page + " df06=00 df07=00 df08=01 df01=90";
}

// Pulses on the cassette's write line while the record key is down.
std::string recording(int pulses, int length)
{
    std::string script = "{tapectrl 4}";
    for (int pulse = 0; pulse < pulses; pulse++)
        script += " 0001=1f*" + std::to_string(length) + " 0001=17*" + std::to_string(length);
    return script;
}

struct held_image {
    const char *file;
    byte_vector blank;
    argument_list options;
    std::string first_writes;
    std::string second_writes;
    const char *said; // by the second program
};

} // namespace

TEST(shared_image, of_each_kind_is_written_only_by_the_program_that_has_it_first)
{
    byte_vector hard_disk(512);
    std::ranges::copy(bytes_of("C64-IDE V"), hard_disk.begin());
    std::ranges::copy(byte_vector{0x01, 0xff, 0x0f, 0x3f}, &hard_disk[16]);
    const held_image images[] = {
        {"t.tap",
         blank_tap(),
         {"-1", "t.tap"},
         recording(40, 1),
         recording(20, 3),
         "Tape image `t.tap' is in use by another program; it is attached read-only."},
        {"disk.hdd",
         hard_disk,
         {"-cartide", "rom", "-IDE64image", "disk.hdd"},
         ide64_writes("34", "12"),
         ide64_writes("78", "56"),
         "IDE64 disk image `disk.hdd' is in use by another program; it is connected read-only."},
        {"card",
         byte_vector(0x600, 0xee),
         {"-mmc64", "-mmc64image", "card", "-mmc64bios", "rom"},
         mmc64_writes("11", "22"),
         mmc64_writes("55", "66"),
         "MMC64 card image `card' is in use by another program; it is inserted write-protected."},
        {"r.bin",
         byte_vector(128 * 1024),
         {"-reu", "-reusize", "128", "-reuimage", "r.bin"},
         reu_stash("00"),
         reu_stash("01"),
         "REU image `r.bin' is in use by another program; its RAM will not be written back."},
    };
    for (const held_image &image : images) {
        SCOPED_TRACE(image.file);
        const auto prepared = [&] {
            auto folder = std::make_unique<test_folder>();
            folder->write(image.file, image.blank);
            folder->write("rom", rom_blocks(image.options[0] == "-cartide" ? 8 : 1));
            return folder;
        };
        // What the first writes when it is alone.
        const auto alone = prepared();
        run_script_in_ram(*alone, image.options, image.first_writes);
        const byte_vector expected = alone->read(image.file);
        ASSERT_NE(expected, image.blank);

        // The second writes while the first has the image, and then the first.
        const auto folder = prepared();
        const script_machine first = script_machine_in_ram(*folder, image.options, image.first_writes, "first.prg");
        running_program holder{*folder, first.command};
        ASSERT_TRUE(comes_true([&] { return holder.err().find("JAM at") != std::string::npos; })) << holder.err();
        const machine_result second = run_script_in_ram(*folder, image.options, image.second_writes);
        const size_t said = second.err.find(image.said);
        EXPECT_NE(said, std::string::npos) << second.err;
        EXPECT_EQ(second.err.find(image.said, said + 1), std::string::npos) << "said twice";
        EXPECT_EQ(folder->read(image.file), image.blank);

        holder.send(first.commands);
        EXPECT_EQ(holder.finish().status, 0);
        EXPECT_EQ(folder->read(image.file), expected);
    }
}
