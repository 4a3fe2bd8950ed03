// A packed disk image whose folder is gone by the time that its changes are packed back.
#include "support/programs.h"

#include <filesystem>
#include <gmock/gmock.h>

using testing::HasSubstr;

namespace
{

struct packed_image : testing::Test {
    test_folder folder;
    test_folder temporary;

    void SetUp() override
    {
        folder.write("f", "data");
        make_image();
    }

    void make_image() const
    {
        std::filesystem::create_directory(folder.path("stick"));
        ASSERT_EQ(run_program(folder, {"cc1541", "-q", "-n", "disk", "stick/x.d64"}).status, 0);
        ASSERT_EQ(run_program(folder, {"gzip", "-f", "stick/x.d64"}).status, 0);
    }

    // The one copy that was kept, which holds the new file.
    void expect_kept_copy(const std::string &said)
    {
        const std::string kept = temporary.path("orba2-kept-");
        EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
        ASSERT_THAT(said, HasSubstr(kept));
        const std::string name = said.substr(said.find(kept), kept.size() + 6);
        EXPECT_THAT(run_program(folder, {"cc1541", name}).out, HasSubstr("\"g\""));
    }
};

// Told once on standard error, with the copy that holds the new content, whether at a detach or at the end; and the
// program ends with 1 either way.
TEST_F(packed_image, that_cannot_be_packed_back_names_the_copy_that_holds_its_changes)
{
    const std::pair<const char *, int> moments[] = {{"detach 8\n", 1}, {"", 1}};
    for (const auto &[detach, status] : moments) {
        SCOPED_TRACE(status);
        make_image();
        running_program zyn{
            folder, joined({"env", "TMPDIR=" + temporary.path(), built_program("zyn")},
                           zyn_test_arguments({"-logfile", "log", "-initbreak", "0xfce2", "-8", "stick/x.d64.gz"}))};
        zyn.send("bl \"f\" 0 c000\ns \"G\" 8 c000 c003\nm 0 0\n");
        ASSERT_TRUE(comes_true([&] { return zyn.out().find(">C:0000") != std::string::npos; })) << zyn.out();
        std::filesystem::remove_all(folder.path("stick"));
        zyn.send(detach);
        const run_result result = zyn.finish();
        EXPECT_EQ(result.status, status);
        EXPECT_THAT(result.err, testing::StartsWith("Cannot write the changes back to disk image `stick/x.d64.gz': No "
                                                    "such file or directory; its new content is in `"));
        expect_kept_copy(result.err);
        for (const std::string &name : temporary.names())
            std::filesystem::remove(temporary.path(name));
    }
}

TEST_F(packed_image, that_the_tool_cannot_pack_back_names_the_copy_and_fails)
{
    const run_result result =
        run_program(folder, {built_program("tarvo"), "stick/x.d64.gz"},
                    {.input = "!rm -r stick\nwrite f g\nquit\n", .environment = {"TMPDIR=" + temporary.path()}});
    EXPECT_EQ(result.status, 1);
    const std::string said = result.err.substr(0, result.err.find('\n') + 1);
    EXPECT_THAT(said, testing::StartsWith("Cannot write disk image `stick/x.d64.gz': No such file or directory; its "
                                          "new content is in `"));
    expect_kept_copy(said);
}

// Where the temporary folder keeps no locks, the unpacked copy of a packed image is held without one. Another program
// that starts meanwhile, with locks or without, takes it for no copy that a kill left: it stays, and the change goes
// into the packed image.
TEST_F(packed_image, whose_copy_is_held_without_a_lock_outlives_the_start_of_another_program)
{
    struct holder {
        std::string_view what;
        argument_list command;
        std::string change;
    };
    const holder holders[] = {
        {"zyn", joined({built_program("zyn")}, zyn_test_arguments({"-initbreak", "0xfce2", "-8", "stick/x.d64.gz"})),
         "bl \"f\" 0 c000\ns \"G\" 8 c000 c003\n"},
        {"tarvo at its prompt", {built_program("tarvo"), "stick/x.d64.gz"}, "write f g\n"},
    };
    for (const holder &each : holders) {
        SCOPED_TRACE(each.what);
        make_image();
        std::filesystem::copy_file(folder.path("stick/x.d64.gz"), folder.path("other.d64.gz"),
                                   std::filesystem::copy_options::overwrite_existing);
        const run_options without_locks{.environment = {"TMPDIR=" + temporary.path()}, .without_file_locks = true};
        running_program program{folder, each.command, without_locks};
        ASSERT_TRUE(comes_true([&] { return !temporary.names().empty(); }));
        const std::vector<std::string> copies = temporary.names();
        for (const bool locks : {true, false}) {
            run_options other = without_locks;
            other.without_file_locks = !locks;
            const run_result result = run_program(folder, {built_program("tarvo"), "other.d64.gz", "-dir"}, other);
            EXPECT_THAT(result.out, HasSubstr("\"disk            \"")) << result.err;
            EXPECT_EQ(temporary.names(), copies) << "another program with locks: " << locks;
        }
        program.send(each.change);
        const run_result result = program.finish();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(temporary.names(), testing::IsEmpty());
        EXPECT_THAT(run_program(folder, {built_program("tarvo"), "stick/x.d64.gz", "-list"}).out, HasSubstr("\"g\""));
    }
}

// A copy whose name has gone while its image was attached, whatever took it, still holds the change until the end: the
// message names the one file that the change is kept in, and that file holds it.
TEST_F(packed_image, whose_copy_has_gone_keeps_the_change_in_the_file_that_it_names)
{
    running_program zyn{folder,
                        joined({built_program("zyn")},
                               zyn_test_arguments({"-logfile", "log", "-initbreak", "0xfce2", "-8", "stick/x.d64.gz"})),
                        {.environment = {"TMPDIR=" + temporary.path()}}};
    zyn.send("bl \"f\" 0 c000\ns \"G\" 8 c000 c003\nm 0 0\n");
    ASSERT_TRUE(comes_true([&] { return zyn.out().find(">C:0000") != std::string::npos; })) << zyn.out();
    for (const std::string &name : temporary.names())
        std::filesystem::remove(temporary.path(name));
    zyn.send("detach 8\n");
    const run_result result = zyn.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, testing::StartsWith("Cannot write the changes back to disk image `stick/x.d64.gz': No such "
                                                "file or directory; its new content is in `"));
    expect_kept_copy(result.err);
    EXPECT_EQ(temporary.names().size(), 1u);
}

} // namespace
