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

} // namespace
