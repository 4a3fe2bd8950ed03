// Two programs on one image: the one that has it first writes it, and the other may only read it.
#include "core/util.h"
#include "support/bus_script.h"
#include "support/held_images.h"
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
            EXPECT_THAT(refused.out, HasSubstr("Cannot open TWO: the drive answers 26, WRITE PROTECT ON.\n"));

        holder.send(first.write("three"));
        EXPECT_EQ(holder.finish().status, 0);
        const std::string after = listing(folder);
        EXPECT_THAT(after, HasSubstr("\"one\""));
        EXPECT_THAT(after, HasSubstr("\"three\""));
        EXPECT_THAT(after, Not(HasSubstr("\"two\"")));
    }
}

TEST(shared_image, of_each_kind_is_written_only_by_the_program_that_has_it_first)
{
    for (const held_image &image : held_images()) {
        SCOPED_TRACE(image.file);
        const auto prepared = [&] {
            auto folder = std::make_unique<test_folder>();
            prepare_held_image(*folder, image);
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
