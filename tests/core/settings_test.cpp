#include "core/cmdline.h"
#include "core/resources.h"
#include "support/programs.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;

namespace
{

struct settings : testing::Test {
    test_folder folder;
    int level = 0;
    std::string title;

    void SetUp() override
    {
        const auto set_level = [this](int value) { return value > 9 ? -1 : (level = value, 0); };
        resources_init("C64");
        ASSERT_EQ(resources_register_int_table({{"Level", 3, &level, set_level}}), 0);
        ASSERT_EQ(resources_register_string_table({{"Title", "none", &title}}), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
};

} // namespace

TEST_F(settings, are_read_from_their_own_section)
{
    const std::tuple<const char *, int, int, const char *> cases[] = {
        {"[X]\nLevel=1\n[C64]\r\n  LEVEL=-1 \r\n\ntitle=\"a\"b\"\n[Y]\nLevel=2", 0, -1, "a\"b"},
        {"[C64]\nLevel=8\nTitle=\"\nUnknown=1\nLevel = 5", 0, 8, "\""},
        {"[C64]\nLevel=5\nLevel=0x10\n", resources_bad_line, 5, "none"},
        {"[C64]\nno equals sign\nLevel=10\nTitle=", resources_bad_line, 3, ""},
        {"[c64]\nLevel=1\n", resources_no_section, 3, "none"},
    };
    for (const auto &[text, result, expected_level, expected_title] : cases) {
        SCOPED_TRACE(text);
        ASSERT_EQ(resources_set_defaults(), 0);
        EXPECT_EQ(resources_load(folder.write("cfg", text)), result);
        EXPECT_EQ(level, expected_level);
        EXPECT_EQ(title, expected_title);
    }
    EXPECT_EQ(resources_load(folder.path("missing")), resources_cannot_open);
}

TEST_F(settings, report_a_file_by_its_own_lines)
{
    const std::string long_title(3000, 'x');
    const std::string line_at_its_limit = "Unknown=" + std::string(1015, 'y');
    const std::tuple<std::string, int, int, std::string, std::vector<int>, std::string> cases[] = {
        {"\xef\xbb\xbf[C64]\nLevel=1\n", 0, 1, "none", {}, ""},
        {"[C64]\nTitle=\"" + long_title + "\"\nnonsense\n", resources_bad_line, 3, long_title, {3}, ""},
        {"[C64]\n" + line_at_its_limit + "\nLevel=5\nnonsense\n", resources_bad_line, 5, "none", {4}, ""},
        {"[c64]\nLevel=1\n", resources_no_section, 3, "none", {}, "No [C64] section."},
        {std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\n[C\0",
                     14),
         resources_no_section,
         3,
         "none",
         {},
         "Not a text file."},
        {"\n  \n", resources_no_section, 3, "none", {}, ""},
    };
    for (const auto &[text, result, expected_level, expected_title, bad_numbers, unusable] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_EQ(resources_set_defaults(), 0);
        resources_bad_lines bad_lines;
        const std::string name = folder.write("cfg", text);
        EXPECT_EQ(resources_load(name, &bad_lines), result);
        EXPECT_EQ(level, expected_level);
        EXPECT_EQ(title, expected_title);
        EXPECT_EQ(bad_lines.numbers, bad_numbers);
        EXPECT_EQ(bad_lines.unusable, unusable.empty() ? "" : name + ": " + unusable);
    }
}

TEST_F(settings, take_a_number_only_in_decimal)
{
    const std::pair<const char *, int> accepted[] = {{"7", 7}, {" 6 ", 6}, {"+5", 5}, {"-1", -1}, {"0", 0}};
    for (const auto &[text, value] : accepted) {
        EXPECT_EQ(resources_set_value_from_text("level", text), 0) << text;
        EXPECT_EQ(level, value) << text;
    }
    ASSERT_EQ(resources_set_int("Level", 4), 0);
    for (const char *text : {"0xaa", "$aa", "0x", "7x", "1 2", "", " ", "+-1", "--1", "4294967300", "1e3"}) {
        EXPECT_LT(resources_set_value_from_text("Level", text), 0) << text;
        EXPECT_EQ(level, 4) << text;
    }
}

TEST_F(settings, that_refuse_a_value_say_what_they_take_wherever_it_came_from)
{
    int floor = 0;
    const auto set_floor = [&floor](int value) {
        if (resources_refuse_outside(value, 0, 20) < 0)
            return -1;
        floor = value;
        return 0;
    };
    ASSERT_EQ(resources_register_int_table({{"Floor", 0, &floor, set_floor}}), 0);
    const std::string refusal = "`Floor' takes 0 to 20, not 21.";
    EXPECT_EQ(resources_set_int("floor", 21), -1);
    EXPECT_EQ(resources_refusal(), refusal);
    EXPECT_EQ(resources_set_value_from_text("Floor", "-3"), -1);
    EXPECT_EQ(resources_refusal(), "`Floor' takes 0 to 20, not -3.");
    EXPECT_EQ(floor, 0);

    // What a setter said is forgotten by the next set, even one whose text is no number.
    EXPECT_EQ(resources_set_value_from_text("Floor", "x"), -1);
    EXPECT_EQ(resources_refusal(), "");
    EXPECT_EQ(resources_set_int("Level", 10), -1);
    EXPECT_EQ(resources_refusal(), "");

    resources_bad_lines bad;
    EXPECT_EQ(resources_load(folder.write("cfg", "[C64]\nFloor=21\nno equals sign\nFloor=20\n"), &bad),
              resources_bad_line);
    EXPECT_EQ(bad.numbers, (std::vector{2, 3}));
    EXPECT_EQ(bad.reasons, (std::vector<std::string>{refusal, ""}));
    EXPECT_EQ(floor, 20);

    cmdline_init();
    ASSERT_EQ(cmdline_register_options({option_value("-floor", "Floor", "<n>", "")}), 0);
    argument_list arguments{"-floor", "21"};
    std::string complaint;
    EXPECT_EQ(cmdline_parse(arguments, complaint), -1);
    EXPECT_EQ(complaint, "Argument '21' not valid for option `-floor'.\n" + refusal + '\n');
}

TEST_F(settings, are_saved_in_place_with_a_backup)
{
    const std::string section = "[C64]\nLevel=3\nTitle=\"none\"\n\n";
    ASSERT_EQ(resources_save(folder.path("cfg")), 0);
    EXPECT_EQ(folder.read_text("cfg"), section);
    EXPECT_FALSE(folder.exists("cfg~"));

    const std::string long_line = "x=" + std::string(3000, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"[A]\nx=1\n[C64]\nGone=1\n[B]\ny=2\n", "[A]\nx=1\n" + section + "[B]\ny=2\n"},
        {"[A]\nx=1", "[A]\nx=1\n" + section},
        {"\xef\xbb\xbf[C64]\r\nLevel=1\r\n[B]\r\n" + long_line, "\xef\xbb\xbf" + section + "[B]\n" + long_line + "\n"},
    };
    for (const auto &[before, after] : cases) {
        ASSERT_EQ(resources_save(folder.write("cfg", before)), 0);
        EXPECT_EQ(folder.read_text("cfg"), after);
        EXPECT_EQ(folder.read_text("cfg~"), before);
    }
    EXPECT_LT(resources_save(folder.path("no/such/folder")), 0);
}

// Settings that only their owner, or the owner and a group, may read are shown to nobody else by their backup.
TEST_F(settings, keep_their_permissions_and_group_in_the_backup)
{
    // A group of this user's other than the one that its files get, where it has one.
    gid_t other_group = getegid();
    std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    for (const gid_t group : groups)
        other_group = group != getegid() ? group : other_group;
    if (geteuid() == 0)
        other_group = getegid() + 1;

    const std::string name = folder.path("cfg");
    const std::tuple<mode_t, gid_t, bool> cases[] = {
        {0600, getegid(), false}, {0640, other_group, false}, {0600, getegid(), true}, {0640, other_group, true}};
    for (const auto &[mode, group, had_backup] : cases) {
        SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(group) + (had_backup ? " over a backup" : ""));
        std::filesystem::remove(folder.path("cfg~"));
        if (had_backup)
            chmod(folder.write("cfg~", "[C64]\nLevel=2\n").c_str(), 0644);
        folder.write("cfg", "[C64]\nLevel=1\n");
        ASSERT_EQ(chmod(name.c_str(), mode), 0);
        ASSERT_EQ(chown(name.c_str(), uid_t(-1), group), 0);

        ASSERT_EQ(resources_save(name), 0);
        EXPECT_EQ(folder.read_text("cfg~"), "[C64]\nLevel=1\n");
        for (const char *file : {"cfg", "cfg~"}) {
            struct stat status;
            ASSERT_EQ(stat(folder.path(file).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & ACCESSPERMS, mode) << file;
            EXPECT_EQ(status.st_gid, group) << file;
        }
    }
}

// Killed as it goes, a save leaves both the file and its backup whole, and so does the next save after it.
TEST_F(settings, survive_a_kill_while_they_are_saved)
{
    std::string before = "[A]\n";
    for (int line = 0; line < 300000; line++)
        before += "Line" + std::to_string(line) + "=\"a setting of another machine\"\n";
    const std::string after = before + "[C64]\nLevel=3\nTitle=\"none\"\n\n[B]\ny=2\n";
    before += "[C64]\nLevel=1\n[B]\ny=2\n";
    const std::string older = "[C64]\nLevel=2\n";
    const std::string name = folder.path("cfg");

    // A file's size, or -1 when it is missing; and the size of the largest draft beside it, or -1 when there is none.
    const auto size_of = [&](const std::string &file) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(folder.path(file), error);
        return error ? -1 : int64_t(size);
    };
    const auto draft_of = [&](const std::string &file) {
        int64_t largest = -1;
        for (const std::string &entry : folder.names()) {
            if (entry.starts_with(file + '.'))
                largest = std::max(largest, size_of(entry));
        }
        return largest;
    };
    const int64_t whole = int64_t(before.size());
    const std::pair<const char *, std::function<bool()>> moments[] = {
        {"at once", [] { return true; }},
        {"as the backup begins", [&] { return size_of("cfg~") != int64_t(older.size()) || draft_of("cfg~") >= 0; }},
        {"as the file begins", [&] { return size_of("cfg") != whole || draft_of("cfg") >= 0; }},
        {"half way through the file",
         [&] {
             const int64_t file = size_of("cfg");
             return (file >= whole / 2 && file != whole) || draft_of("cfg") >= whole / 2;
         }},
    };
    for (const auto &[moment, has_come] : moments) {
        SCOPED_TRACE(moment);
        folder.write("cfg", before);
        folder.write("cfg~", older);
        const pid_t child = fork();
        if (child == 0)
            _exit(resources_save(name) == 0 ? 0 : 1);
        int status;
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && !has_come()) {
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        const std::string left = folder.read_text("cfg");
        EXPECT_TRUE(left == before || left == after) << left.size() << " bytes";
        const std::string backup = folder.read_text("cfg~");
        EXPECT_TRUE(backup == older || backup == before) << backup.size() << " bytes";

        ASSERT_EQ(resources_save(name), 0);
        EXPECT_TRUE(folder.read_text("cfg") == after);
        EXPECT_TRUE(folder.read_text("cfg~") == left);
    }

    // A disk that holds the backup but not the new file leaves the old one in its place, and says so.
    folder.write("cfg", before);
    const std::vector<std::string> names = folder.names();
    const file_size_limit full{before.size()};
    EXPECT_LT(resources_save(name), 0);
    EXPECT_TRUE(folder.read_text("cfg") == before);
    EXPECT_TRUE(folder.read_text("cfg~") == before);
    EXPECT_EQ(folder.names(), names);
}

TEST_F(settings, are_set_by_options_that_match_by_unique_prefix)
{
    cmdline_init();
    ASSERT_EQ(
        cmdline_register_options({option_set("-levelup", "Level", 9, ""), option_value("-level", "Level", "<n>", ""),
                                  option_value("-title", "Title", "<text>", "")}),
        0);
    const std::tuple<argument_list, int, argument_list> accepted[] = {
        {{"-level", "4", "file", "-levelup"}, 4, {"file", "-levelup"}},
        {{"-levelu", "-t", "-level"}, 9, {}},
        {{"-level", "2", "--", "-levelup"}, 2, {"-levelup"}},
    };
    for (auto [arguments, expected_level, left_over] : accepted) {
        std::string complaint;
        EXPECT_EQ(cmdline_parse(arguments, complaint), 0);
        EXPECT_EQ(level, expected_level);
        EXPECT_EQ(arguments, left_over);
    }
}

TEST(command_line, errors_are_named_and_end_the_program)
{
    const char *bailing_out = "Error parsing command-line options, bailing out. For help use '-help'\n";
    const std::pair<argument_list, std::string> cases[] = {
        {{"-nosuch"}, std::string("Unknown option '-nosuch'.\n") + bailing_out},
        {{"-s"}, "Option '-s' is ambiguous."},
        {{"+"}, "Invalid option '+'."},
        {{"-spee"}, "Option '-speed' requires a parameter."},
        {{"-refresh", "-1"},
         "Argument '-1' not valid for option `-refresh'.\n`RefreshRate' takes 0 or more, not -1.\n"},
        {{"-joydev1", "99999"}, "`JoyDevice1' takes 0 to 31, not 99999.\n"},
        {{"-stretch", "0"}, "`WindowStretchFactor' takes 1 to 16, not 0.\n"},
        {{"-reusize", "100"}, "`REUsize' takes 128, 256, 512, 1024, 2048, 4096, 8192 or 16384, not 100.\n"},
        {{"-initbreak", "zzz"}, "`-initbreak'.\nIt takes an address from 0 to 0xffff.\n"},
        {{"-initbreak", "0x10000"}, "`-initbreak'.\nIt takes an address from 0 to 0xffff.\n"},
        {{"-raminitstartvalue", "0xaa"}, "Argument '0xaa' not valid for option `-raminitstartvalue'."},
        {{"-autoload", "a", "b", "c"}, "Extra arguments on command-line:  b c\n"},
        {{"-directory", "nowhere"}, "These folders were searched:"},
    };
    const test_folder folder;
    for (const auto &[arguments, message] : cases) {
        const run_result result = run_zyn(folder, arguments);
        EXPECT_EQ(result.status, 255);
        EXPECT_THAT(result.err, HasSubstr(message));
    }
}

TEST(configuration_file, with_a_bad_line_or_no_section_is_not_used_and_says_why)
{
    const std::pair<const char *, const char *> cases[] = {
        {"[C64]\nSpeed=50\nnonsense\nRefreshRate=0x2\nWarp=1\n",
         "orba2.cfg: Invalid resource specification at line 3.\n"
         "orba2.cfg: Invalid resource specification at line 4.\n"},
        {"[c64]\nSpeed=50\n", "orba2.cfg: No [C64] section.\n"},
    };
    for (const auto &[configuration, complaint] : cases) {
        const test_folder folder;
        folder.write("orba2.cfg", configuration);
        const run_result result =
            run_zyn(folder, {"-logfile", "log", "-initbreak", "0xfce2"}, {.input = "resget \"Speed\"\nquit\n"});
        EXPECT_EQ(result.status, 0);
        EXPECT_THAT(result.out, HasSubstr("Speed=100\n"));
        for (const std::string &text : {folder.read_text("log"), result.err})
            EXPECT_THAT(text, HasSubstr(std::string(complaint) + "The file was not used"));
    }
}

TEST(configuration_file, and_the_monitor_say_the_same_of_a_value_that_means_nothing)
{
    const test_folder folder;
    folder.write("orba2.cfg", "[C64]\nVICIIBorderMode=7\n");
    const run_result result =
        run_zyn(folder, {"-initbreak", "0xfce2"},
                {.input = "resset \"VICIIBorderMode\" \"7\"\nresget \"VICIIBorderMode\"\nquit\n"});
    const char *refusal = "`VICIIBorderMode' takes 0 to 2, not 7.\n";
    EXPECT_THAT(result.err, HasSubstr(std::string("orba2.cfg: Invalid resource specification at line 2.\n") + refusal));
    EXPECT_THAT(result.out, HasSubstr(std::string("Failed.\n") + refusal));
    EXPECT_THAT(result.out, HasSubstr("VICIIBorderMode=0\n"));
}

// Out of the usual range, but with a meaning of their own: no limit, the default model, the nearest value, no border.
TEST(command_line, keeps_the_values_that_have_a_meaning_beyond_their_range)
{
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"-speed", "-5", "Speed=-5"},
        {"-sidmodel", "99", "SidModel=0"},
        {"-tonixpass", "1000", "SidTonixPassband=90"},
        {"-border", "99", "PMBorderType=0"},
        {"-raminitstartvalue", "300", "RAMInitStartValue=255"},
        {"-saturation", "5000", "ColorSaturation=2000"},
    };
    argument_list arguments{"-initbreak", "0xfce2"};
    std::string commands;
    for (const auto &[option, value, line] : cases) {
        arguments.insert(arguments.end(), {option, value});
        commands += "resget \"" + std::string(line, std::strchr(line, '=')) + "\"\n";
    }
    const run_result result = run_zyn(test_folder{}, arguments, {.input = commands + "quit\n"});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const auto &[option, value, line] : cases)
        EXPECT_THAT(result.out, HasSubstr(std::string(line) + '\n')) << option;
}

TEST(command_line, help_describes_every_option)
{
    const run_result result = run_zyn(test_folder{}, {"-help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, testing::ContainsRegex("\n-speed <percent> +Limit emulation speed to specified value\n"));
    EXPECT_THAT(result.out, testing::Not(testing::ContainsRegex(" \n")));
}
