// Two programs on one image, or two uses of it in one: the one that has it first writes it, and the other may only
// read it.
#include "cartridge/images.h"
#include "core/util.h"
#include "support/bus_script.h"
#include "support/held_images.h"
#include "support/programs.h"

#include <filesystem>
#include <gmock/gmock.h>

using testing::HasSubstr;
using testing::Not;

namespace
{

// What the first test needs to treat both programs alike. It starts the first program with
// command(), polls has_attached() until the image is taken, and then sends the line that write()
// gives. The lambdas that fill the pointers capture nothing, which is what lets them convert to
// plain function pointers.
struct program_kind {
    // More than a label: the test compares it with "zyn" and "tarvo" to choose how the second
    // program runs and how its refusal shows, so a new name must be changed there too.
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

// Its sign of readiness is a prompt on standard output, where the other kind's is a message on
// standard error. Its write line copies the host file "file", which must be in the folder before
// the line is sent.
const program_kind tarvo{
    "tarvo",
    [] {
        return argument_list{built_program("tarvo"), "s.d64"};
    },
    [](const std::string &name) { return "write file " + name + "\n"; },
    [](const running_program &program) { return program.out().find("kelpo #8>") != std::string::npos; },
};

// Starts a program of its own for each call, so the text shows what has reached the image file and
// not what a running holder may still keep in memory. It is lowered so that callers can look for
// names in lower case.
std::string listing(const test_folder &folder)
{
    const run_result result = run_tarvo(folder, {"s.d64", "-dir"});
    std::string text = result.out;
    std::ranges::transform(text, text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool lists(const test_folder &folder, const std::string &name)
{
    // The quotes are part of the search, so that "one" is not found inside a longer name such as
    // "stone".
    return listing(folder).find('"' + name + '"') != std::string::npos;
}

} // namespace

TEST(shared_image, the_second_program_can_only_read_what_the_first_one_writes)
{
    // The first pair spells out its type; the bare braces after it take the type deduced from that
    // one.
    for (const auto &[first, second] : {std::pair{zyn, zyn}, {zyn, tarvo}, {tarvo, zyn}, {tarvo, tarvo}}) {
        SCOPED_TRACE(std::string(first.name) + " and then " + second.name);
        const test_folder folder;
        folder.write("file", test_pattern(5000));
        ASSERT_EQ(run_tarvo(folder, {"-format", "shared,ab", "d64", "s.d64"}).status, 0);

        running_program holder{folder, first.command()};
        ASSERT_TRUE(comes_true([&] { return first.has_attached(holder); })) << holder.err();
        holder.send(first.write("one"));
        // Waits until another process can see the file. The second program loads or lists it, and
        // would miss it if it came before the write was done.
        ASSERT_TRUE(comes_true([&] { return lists(folder, "one"); })) << holder.err();

        // The second reads the disk, is refused when it writes, and says so.
        const run_result refused = second.name == std::string("zyn")
                                       ? run_zyn(folder, {"-8", "s.d64", "-initbreak", "0xfce2"},
                                                 {.input = "l \"ONE\" 8 3000\n" + second.write("two")})
                                       : run_tarvo(folder, {"s.d64", "-dir", "-write", "file", "two"});
        EXPECT_THAT(refused.err, HasSubstr("Disk image `s.d64' is in use by another program"));
        // One pattern covers both kinds: a load that is announced, or an entry in a printed
        // directory. Either shows that the refusal stops writing and not reading.
        EXPECT_THAT(refused.out, testing::ContainsRegex("Loading ONE|\"one\""));
        if (second.name == std::string("tarvo"))
            EXPECT_EQ(refused.status, 1);
        else
            EXPECT_THAT(refused.out, HasSubstr("Cannot open TWO: the drive answers 26, WRITE PROTECT ON.\n"));

        // The first program must still be able to write after the second has come and gone.
        holder.send(first.write("three"));
        // Ended before the listing is made, so that nothing is still waiting to be written when
        // the directory is read.
        EXPECT_EQ(holder.finish().status, 0);
        const std::string after = listing(folder);
        EXPECT_THAT(after, HasSubstr("\"one\""));
        EXPECT_THAT(after, HasSubstr("\"three\""));
        EXPECT_THAT(after, Not(HasSubstr("\"two\"")));
    }
}

// Compares whole files: what the first program writes when alone must be, byte for byte, what is
// there after a second one has tried to write as well.
TEST(shared_image, of_each_kind_is_written_only_by_the_program_that_has_it_first)
{
    for (const held_image &image : held_images()) {
        SCOPED_TRACE(image.file);
        // A new folder for each call, so that the run alone leaves nothing behind for the shared
        // run.
        const auto prepared = [&] {
            auto folder = std::make_unique<test_folder>();
            prepare_held_image(*folder, image);
            return folder;
        };
        // What the first writes when it is alone.
        const auto alone = prepared();
        run_script_in_ram(*alone, image.options, image.first_writes);
        const byte_vector expected = alone->read(image.file);
        // Without this, a first program that wrote nothing would pass the last comparison with an
        // untouched image.
        ASSERT_NE(expected, image.blank);

        // The second writes while the first has the image, and then the first.
        const auto folder = prepared();
        // The command and the commands come apart, so the first program can take the image now and
        // be told to write after the second has run.
        const script_machine first = script_machine_in_ram(*folder, image.options, image.first_writes, "first.prg");
        running_program holder{*folder, first.command};
        ASSERT_TRUE(comes_true([&] { return holder.err().find("JAM at") != std::string::npos; })) << holder.err();
        const machine_result second = run_script_in_ram(*folder, image.options, image.second_writes);
        const size_t said = second.err.find(image.said);
        EXPECT_NE(said, std::string::npos) << second.err;
        // The search goes on one character after the first match. If there was no match, npos + 1
        // is 0, so it starts over, finds nothing again, and just the check above fails.
        EXPECT_EQ(second.err.find(image.said, said + 1), std::string::npos) << "said twice";
        // Still blank, because the second was refused and the first has not been sent its commands
        // yet.
        EXPECT_EQ(folder->read(image.file), image.blank);

        holder.send(first.commands);
        EXPECT_EQ(holder.finish().status, 0);
        EXPECT_EQ(folder->read(image.file), expected);
    }
}

namespace
{

// One file that a program has twice: the first use writes it, and the second only reads it.
struct second_use {
    const char *name;
    // The file whose bytes are compared. Where the second use goes through a link, this is the
    // target and not the link.
    const char *file;
    // Runs three times for a case, on a new folder each time, and must make the same file each
    // time because the test compares files across folders.
    void (*prepare)(const test_folder &folder);
    argument_list first;
    std::string first_writes;
    // Empty where the second use attaches the image by a command in second_writes; the test then
    // expects the second write to arrive.
    argument_list second;
    std::string second_writes;
    const char *said; // on standard error, once; nothing where the second use is the first one again
};

// A failed ASSERT_EQ leaves this function and not the test that called it, and needs a function
// that returns void.
void blank_disk(const test_folder &folder)
{
    ASSERT_EQ(run_tarvo(folder, {"-format", "shared,ab", "d64", "s.d64"}).status, 0);
    folder.write("rom", rom_blocks(1));
}

void blank_disk_and_link(const test_folder &folder)
{
    blank_disk(folder);
    // The target is relative to the folder of the link, so it does not depend on the current
    // directory of the process.
    std::filesystem::create_symlink("s.d64", folder.path("l.d64"));
}

// A tape of version 1 that is a whole number of the IDE64's sectors, up to block 64 and beyond.
void tape_of_sectors(const test_folder &folder)
{
    // Twelve characters, so the version goes into byte 12.
    const std::string_view signature = "C64-TAPE-RAW";
    // 66 sectors of 512 bytes are 33792 bytes with the header counted in, which makes sectors 0 to
    // 65.
    byte_vector tape(66 * 512);
    std::ranges::copy(signature, tape.begin());
    tape[12] = 1;
    // The length leaves out the 20 bytes of header: 33792 - 20 = 33772, or 0x83ec, stored low byte
    // first as ec 83 00 00.
    const uint32_t data = uint32_t(tape.size()) - 20;
    for (int shift = 0; shift < 4; shift++)
        tape[16 + shift] = uint8_t(data >> (8 * shift));
    folder.write("t.tap", tape);
    folder.write("rom", rom_blocks(8));
}

const second_use second_uses[] = {
    {"a disk on two units",
     "s.d64",
     blank_disk,
     {"-8", "s.d64"},
     R"({s "ONE" 8 1000 1fff})",
     {"-9", "s.d64"},
     R"({s "TWO" 9 1000 1fff})",
     "Disk image `s.d64' is in unit 8 already; unit 9 gets it read-only."},
    {"a disk and a link to it",
     "s.d64",
     blank_disk_and_link,
     {"-8", "s.d64"},
     R"({s "ONE" 8 1000 1fff})",
     {"-9", "l.d64"},
     R"({s "TWO" 9 1000 1fff})",
     "Disk image `l.d64' is in unit 8 already; unit 9 gets it read-only."},
    {"a disk attached again to its unit",
     "s.d64",
     blank_disk,
     {"-8", "s.d64"},
     R"({s "ONE" 8 1000 1fff})",
     {},
     R"({attach "s.d64" 8} {s "TWO" 8 2000 2fff})",
     nullptr},
    {"the MMC64's card and a link to it as a disk",
     "s.d64",
     blank_disk_and_link,
     {"-mmc64", "-mmc64image", "s.d64", "-mmc64bios", "rom"},
     mmc64_writes("11", "22"),
     {"-8", "l.d64"},
     R"({s "TWO" 8 1000 1fff})",
     "Disk image `l.d64' is in use by this program as its MMC64 card; unit 8 gets it read-only."},
    {"the REU's and the GeoRAM's file",
     "r.bin",
     [](const test_folder &folder) { folder.write("r.bin", byte_vector(128 * 1024)); },
     {"-reu", "-reusize", "128", "-reuimage", "r.bin"},
     reu_stash("00"),
     {"-georam", "-georamsize", "128", "-georamimage", "r.bin"},
     "dfff=00 dffe=01 de00=77",
     "GEORAM image `r.bin' is in use by this program as its REU image; its RAM will not be written back."},
    {"the IDE64's disk and a tape",
     "t.tap",
     tape_of_sectors,
     {"-cartide", "rom", "-IDE64image", "t.tap"},
     ide64_writes("34", "12"),
     {"-1", "t.tap"},
     recording(40, 1),
     "Tape image `t.tap' is in use by this program as its IDE64 disk; it is attached read-only."},
};

} // namespace

// Here one process has the file twice, so the order of the options and of the writes decides which
// use comes first.
TEST(shared_image, that_one_program_has_twice_is_written_only_by_its_first_use)
{
    for (const second_use &use : second_uses) {
        SCOPED_TRACE(use.name);
        const auto prepared = [&] {
            auto folder = std::make_unique<test_folder>();
            use.prepare(*folder);
            return folder;
        };
        const std::string file = use.file;

        // What the first writes when it is alone.
        const auto alone = prepared();
        run_script_in_ram(*alone, use.first, use.first_writes);
        const byte_vector expected = alone->read(file);
        // A third, untouched folder gives the file as it was before any write, to prove that the
        // first use changes it.
        ASSERT_NE(expected, prepared()->read(file));

        const auto folder = prepared();
        // Both uses are joined in one machine, with the first use's options and commands in front.
        const machine_result both =
            run_script_in_ram(*folder, joined(use.first, use.second), use.first_writes + " " + use.second_writes);
        if (use.said) {
            const size_t said = both.err.find(use.said);
            EXPECT_NE(said, std::string::npos) << both.err;
            EXPECT_EQ(both.err.find(use.said, said + 1), std::string::npos) << "said twice";
        }
        // The program must not take its own first use for that of another program.
        EXPECT_THAT(both.err, Not(HasSubstr("in use by another program")));
        // An image attached again to its own unit stays writable, so the second file must be
        // there. In the other cases the file must equal what the first use writes alone.
        if (use.second.empty())
            EXPECT_THAT(listing(*folder), HasSubstr("\"two\""));
        else
            EXPECT_EQ(folder->read(file), expected);
    }
}
