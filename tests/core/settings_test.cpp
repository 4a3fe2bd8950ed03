/*
 * Checks the registry of settings and the three ways into it: configuration file, command line and
 * monitor. The first tests fill a registry of their own with two settings and call it directly.
 * Others register the program's real settings and hold each against a table of what it takes, so a
 * new setting needs a rule there. The last run the built programs in a temporary folder and
 * compare their output. The registry and the option table are shared by the process, so a test
 * sets them up before use, and the text of a refusal must be read before the next set replaces it.
 */
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/startup/startup.h"
#include "support/machine.h"
#include "support/programs.h"

#include <gmock/gmock.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;

namespace
{

// The registry is given pointers to `level` and `title` and writes through them, so a test can
// compare them directly after a load or a set.
struct settings : testing::Test {
    test_folder folder;
    int level = 0;
    std::string title;

    void SetUp() override
    {
        // The setter refuses more than 9 and has no lower bound, so -1 is stored. On refusal the
        // comma expression is not reached and the old level stays. No domain is registered for it,
        // so the refusal has no text to show.
        const auto set_level = [this](int value) { return value > 9 ? -1 : (level = value, 0); };
        // The machine's name is also the name of the section that loading looks for, [C64].
        resources_init("C64");
        ASSERT_EQ(resources_register_int_table({{"Level", 3, &level, {}, set_level}}), 0);
        ASSERT_EQ(resources_register_string_table({{"Title", "none", &title}}), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
};

} // namespace

TEST_F(settings, are_read_from_their_own_section)
{
    // Case does not matter in a setting's name, but it does in that of the section. Of "a"b" the
    // outer quotes go and the inner one stays. A blank before the equals sign makes another name,
    // so "Level = 5" is passed over as unknown and 8 stays. A bad line does not end the reading:
    // in the fourth case the title after two of them is still set.
    const std::tuple<const char *, int, int, const char *> cases[] = {
        {"[X]\nLevel=1\n[C64]\r\n  LEVEL=-1 \r\n\ntitle=\"a\"b\"\n[Y]\nLevel=2", 0, -1, "a\"b"},
        {"[C64]\nLevel=8\nTitle=\"\"\nUnknown=1\nLevel = 5", 0, 8, ""},
        {"[C64]\nLevel=5\nLevel=0x10\n", resources_bad_line, 5, "none"},
        {"[C64]\nno equals sign\nLevel=10\nTitle=", resources_bad_line, 3, ""},
        {"[c64]\nLevel=1\n", resources_no_section, 3, "none"},
    };
    for (const auto &[text, result, expected_level, expected_title] : cases) {
        SCOPED_TRACE(text);
        // The cases share one registry, so each starts from level 3 and title "none" again.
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
    // A byte order mark before the section is skipped. The case with zero bytes gives its length,
    // 14, as the literal would otherwise end at the first zero, and is split after "\x7f" because
    // the E would be read as a hex digit. A file of blanks has no section either, but draws no
    // complaint.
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
        // The first 40 characters are enough to tell the cases apart and keep a title of 3000 out
        // of the failure message.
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

// Blanks of any kind make an empty line, and a quote that is opened must be closed.
TEST_F(settings, read_a_line_of_blanks_as_empty_and_an_open_quote_as_bad)
{
    const std::tuple<const char *, int, int, const char *, std::vector<int>> cases[] = {
        {"[C64]\nLevel=1\n\t\nTitle=\"x\"\n", 0, 1, "x", {}},
        {"[C64]\n \t\v \r\nLevel=2\n\t\t", 0, 2, "none", {}},
        {"[C64]\nTitle=\"abc\nLevel=4\n", resources_bad_line, 4, "none", {2}},
        {"[C64]\nTitle=\"\nLevel=5\n", resources_bad_line, 5, "none", {2}},
        {"[C64]\nTitle=abc\"\n", 0, 3, "abc\"", {}},
    };
    for (const auto &[text, result, expected_level, expected_title, bad_numbers] : cases) {
        SCOPED_TRACE(text);
        ASSERT_EQ(resources_set_defaults(), 0);
        resources_bad_lines bad_lines;
        EXPECT_EQ(resources_load(folder.write("cfg", text), &bad_lines), result);
        EXPECT_EQ(level, expected_level);
        EXPECT_EQ(title, expected_title);
        EXPECT_EQ(bad_lines.numbers, bad_numbers);
    }
}

// A file that is there but cannot be read is said to be so; one that is not there yet is not.
TEST_F(settings, that_cannot_be_read_say_why)
{
    std::filesystem::create_directory(folder.path("folder"));
    ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("loop", folder.path("loop"));
    folder.write("private", "[C64]\nLevel=1\n");
    std::filesystem::permissions(folder.path("private"), std::filesystem::perms::none);
    // A null reason accepts whatever the system says, and the empty one marks the case to skip.
    // The 300 characters are more than a file's name may have, which gives an error other than
    // that of a missing file.
    const std::pair<std::string, const char *> cases[] = {
        {folder.path("folder"), "Is a directory"},
        {folder.path("fifo"), nullptr},
        {folder.path("loop"), "Too many levels of symbolic links"},
        {folder.path(std::string(300, 'x')), "File name too long"},
        {folder.path("private"), geteuid() == 0 ? "" : "Permission denied"},
    };
    for (const auto &[name, reason] : cases) {
        SCOPED_TRACE(name.substr(name.size() - 10));
        if (reason && !*reason)
            continue; // root reads it all the same
        resources_bad_lines bad_lines;
        EXPECT_EQ(resources_load(name, &bad_lines), resources_cannot_open);
        EXPECT_THAT(bad_lines.unusable, testing::StartsWith(name + ": Cannot read the file: "));
        if (reason) {
            EXPECT_THAT(bad_lines.unusable, testing::EndsWith(std::string(reason) + "."));
        }
        // A file that cannot be opened changes no setting, so the default is still there.
        EXPECT_EQ(level, 3);
    }
    // The result is the same as for an unreadable file, so the empty text is what tells a caller
    // that the file just is not there yet.
    resources_bad_lines bad_lines;
    EXPECT_EQ(resources_load(folder.path("new"), &bad_lines), resources_cannot_open);
    EXPECT_EQ(bad_lines.unusable, "");

    // The program must neither wait at the named pipe nor give up: it tells the reason, does
    // without the file and ends normally.
    const run_result result = run_zyn(folder, {"-config", folder.path("fifo"), "-initbreak", "0xfce2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.err, testing::ContainsRegex("fifo: Cannot read the file: [^\n]+\\.\nThe file was not used"));
}

TEST_F(settings, take_a_number_only_in_decimal)
{
    // Blanks around the number and a sign in front are accepted, and so is another case of the
    // setting's name.
    const std::pair<const char *, int> accepted[] = {{"7", 7}, {" 6 ", 6}, {"+5", 5}, {"-1", -1}, {"0", 0}};
    for (const auto &[text, value] : accepted) {
        EXPECT_EQ(resources_set_value_from_text("level", text), 0) << text;
        EXPECT_EQ(level, value) << text;
    }
    ASSERT_EQ(resources_set_int("Level", 4), 0);
    // 4294967300 is 2^32 + 4; cut to 32 bits it would pass as the 4 that is already set, so the
    // return value is what shows the refusal. "+-1" and "1 2" check that one sign and one number
    // is all a text may hold.
    for (const char *text : {"0xaa", "$aa", "0x", "7x", "1 2", "", " ", "+-1", "--1", "4294967300", "1e3"}) {
        EXPECT_LT(resources_set_value_from_text("Level", text), 0) << text;
        EXPECT_EQ(level, 4) << text;
    }
}

TEST_F(settings, that_refuse_a_value_say_what_they_take_wherever_it_came_from)
{
    int floor = 0;
    // This setting has a range, unlike Level, so the registry can say what it takes. It is found
    // as "floor" but named in the text as it was registered.
    ASSERT_EQ(resources_register_int_table({{"Floor", 0, &floor, resource_range(0, 20)}}), 0);
    const std::string refusal = "`Floor' takes 0 to 20, not 21.";
    EXPECT_EQ(resources_set_int("floor", 21), -1);
    EXPECT_EQ(resources_refusal(), refusal);
    EXPECT_EQ(resources_set_value_from_text("Floor", "-3"), -1);
    EXPECT_EQ(resources_refusal(), "`Floor' takes 0 to 20, not -3.");
    EXPECT_EQ(floor, 0);

    // A text that is no number is refused as such; what a setter said is forgotten by the next set.
    EXPECT_EQ(resources_set_value_from_text("Floor", "x"), -1);
    EXPECT_EQ(resources_refusal(), "`Floor' takes a decimal number, 0 to 20, not \"x\".");
    // The setter of Level refuses 10 without a word. The empty text shows that the refusal of
    // Floor from the set before does not linger and get blamed on Level.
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
    // The parser puts its own line first and adds the registry's text, so the wording of the
    // refusal is the same as for a file.
    EXPECT_EQ(complaint, "Argument '21' not valid for option `-floor'.\n" + refusal + '\n');
}

// A setter that stores the value but cannot use the file that it names leaves the value standing; one that refuses it,
// and the domain, do not.
TEST_F(settings, that_keep_a_value_they_could_not_use_say_so)
{
    std::string image;
    // The name is stored before the test, so it stands even when the setter then refuses. That
    // order is what makes this a value kept; the setter of Level returns before it stores.
    const auto load = [&](const std::string &name) {
        image = name;
        return name == "missing" ? resources_refuse("the name of a file that can be read") : 0;
    };
    int floor = 0;
    ASSERT_EQ(resources_register_string_table({{"Image", "", &image, resource_file_name(), load}}), 0);
    ASSERT_EQ(resources_register_int_table({{"Floor", 0, &floor, resource_range(0, 20)}}), 0);

    resources_bad_lines bad;
    EXPECT_EQ(resources_load(folder.write("cfg", "[C64]\nImage=\"missing\"\nLevel=10\nFloor=21\nno equals sign\n"
                                                 "Image=\"\"\nImage=\"missing\"\n"),
                             &bad),
              resources_bad_line);
    EXPECT_EQ(bad.numbers, (std::vector{2, 3, 4, 5, 7}));
    EXPECT_EQ(bad.kept, (std::vector{true, false, false, false, true}));
    EXPECT_EQ(bad.reasons[0], "`Image' takes the name of a file that can be read, not \"missing\".");
    EXPECT_EQ(image, "missing");
    EXPECT_EQ(level, 3);

    // The monitor and the options see the same.
    EXPECT_EQ(resources_set_string("Image", "missing"), -1);
    // The answer is about the last set alone, so the refusal of Level right after turns it to
    // false.
    EXPECT_TRUE(resources_refused_value_kept());
    EXPECT_EQ(resources_set_int("Level", 10), -1);
    EXPECT_FALSE(resources_refused_value_kept());
}

namespace
{

// Probes that every integer setting is asked about. The extremes would show a setter's domain that
// overflows, and 0, its neighbours and other small numbers lie around the bounds that many
// settings have.
constexpr int numbers[] = {INT_MIN, -99999, -1000, -9, -5, -4,  -2,   -1,   0,     1,     2,      3,      4,
                           5,       7,      9,     17, 50, 500, 5000, 9999, 12345, 99999, 999999, INT_MAX};

// Which of the numbers above, and of a setting's own, a setting takes.
struct taken_values {
    std::vector<int> taken;
    std::vector<int> refused;
};

// Sorts the setting's own numbers and the common ones by the given test. A number that stands in
// both lists is checked twice, which does no harm.
taken_values taking(const std::function<bool(int)> &takes, std::vector<int> own = {})
{
    taken_values values;
    own.insert(own.end(), std::begin(numbers), std::end(numbers));
    for (const int number : own)
        (takes(number) ? values.taken : values.refused).push_back(number);
    return values;
}

taken_values every_number()
{
    return taking([](int) { return true; });
}

// The two bounds are added as probes; numbers outside come from the common list. For 1 to 16 that
// is 0 below and 17 above. For 0 to 1024 the next one above is 5000, so a bound slightly too wide
// would go unseen there.
taken_values from(int lowest, int highest = INT_MAX)
{
    return taking([=](int number) { return number >= lowest && number <= highest; }, {lowest, highest});
}

// The listed values join the probes, as the common list has few of them: 1541 or 0xde00 would not
// be asked about otherwise.
taken_values among(const std::vector<int> &values)
{
    return taking([=](int number) { return std::ranges::count(values, number) > 0; }, values);
}

// What the setter of each setting stores with a meaning, whether as it is, clamped or as what it acts as, is taken;
// only what the setter refuses, or what means nothing and could do harm, is refused. A file saved before keeps loading.
const std::pair<const char *, taken_values> setting_domains[] = {
    {"Speed|PSIDTune|PALEmulation|PMBorderType|Joy[AB](up|right|down|left)|RAMInit(StartValue|ValueInvert|"
     "PatternInvert)|Color(Saturation|Contrast|Brightness|Gamma|Tint)|PAL(ScanLineShade|Blur|OddLinePhase|"
     "OddLineOffset)|SoundVolume|SoundSuspendTime|SidTonix(Passband|Gain|Sampling)|SoundSampleRate|SoundBufferSize|"
     "SoundSpeedAdjustment|SoundOversample|SidModel|CartridgeMode|KeySet[12](North|East|South|West)*(Fire)?",
     every_number()},
    // Switches: 0 is off, any other number on.
    {"AutostartRunWithColon|UseLeds|AttachDevice\\d+Readonly|FSDevice\\d+(ConvertP00|SaveP00|HideCBMFiles)|"
     "EventImageInclude|DoCoreDump|VirtualDevices|WarpMode|Menubar|Logwin|Romset(Chargen|Kernal|Basic)Name|"
     "RomsetDosName\\w+|EmuID|REU|GEORAM|RAMCART(_RO)?|Isepic(Switch)?|DQBB|PLUS60K|PLUS256K|C64_256K|"
     "MMC64(_RO|_flashjumper|_revision|_bios_write)?|DIGIMAX|VICII(DoubleScan|Scale2x|DoubleSize|ExternalPalette|"
     "CheckSsColl|CheckSbColl|NewLuminances)|HwScalePossible|Sound|SidFilters|SidStereo|RsUserEnable|PrinterUserport|"
     "Mouse|HideMousePtr|DriveTrueEmulation|Drive\\d+(ProfDOS|RAM[2468A]000)|IECDevice\\d+|DatasetteResetWithCPU|"
     "IDE64AutodetectSize|CartridgeReset",
     every_number()},
    {"RefreshRate|DatasetteZeroGapDelay|DatasetteSpeedTuning", from(0)},
    {"RsUserBaud", from(1)},
    {"REUfirstUnusedRegister", from(11)},
    {"SidEngine|Shortcuts|RomsetSourceFile|Printer[45]|FileSystemDevice\\d+", from(0, 1)},
    {"Mouseport", from(1, 2)},
    {"Mousetype|VICIIBorderMode|Drive\\d+(ExtendImagePolicy|IdleMethod|ParallelCable)|Acia1(Irq|Mode)|Printer(4|5|"
     "Userport)TextDevice",
     from(0, 2)},
    {"EventStartMode|Acia1Dev|RsUserDev", from(0, 3)},
    {"WindowStretchFactor", from(1, 16)},
    {"IDE64Cylinders", from(0, 1024)},
    {"IDE64Heads", from(0, 16)},
    {"IDE64Sectors", from(0, 63)},
    {"JoyDevice[12]", from(0, 31)},
    {"MachineVideoStandard", among({-1, -2, -3})},
    {"SidStereoAddressStart", taking(
                                  [](int address) {
                                      // The numbers below put a probe on each bound and one beside
                                      // it: 0xd420, 0xd7e0, 0xde00 and 0xdfe0 are taken, while
                                      // 0xd41f, 0xd7e1, 0xddff and 0xdfe1 are refused.
                                      return (address >= 0xd420 && address <= 0xd7e0) ||
                                             (address >= 0xde00 && address <= 0xdfe0);
                                  },
                                  {0xd400, 0xd41f, 0xd420, 0xd7e0, 0xd7e1, 0xddff, 0xde00, 0xdfe0, 0xdfe1})},
    {"C64_256Kbase", among({0xde00, 0xde80, 0xdf00, 0xdf80})},
    {"PLUS60Kbase", among({0xd040, 0xd100})},
    {"DIGIMAXbase",
     taking([](int base) { return base == 0xdd00 || (base >= 0xde00 && base <= 0xdfe0 && base % 0x20 == 0); },
            {0xdd00, 0xdd20, 0xde00, 0xde10, 0xde20, 0xdfe0, 0xe000})},
    {"REUsize", among({128, 256, 512, 1024, 2048, 4096, 8192, 16384})},
    {"GEORAMsize", among({64, 128, 256, 512, 1024, 2048, 4096})},
    {"RAMCARTsize", among({64, 128})},
    {"Drive\\d+Type", among({0, 1001, 1541, 1542, 1551, 1570, 1571, 1573, 1581, 2031, 2040, 3040, 4040, 8050, 8250})},
    // None, what the file says, and the cartridge types.
    {"CartridgeType", among({-29, -11, -7, -6, -5, -4, -3, -2, -1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                             11,  12,  13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31})},
    {"VICIIVideoCache", taking([](int mode) { return mode <= 1 || mode == 99; }, {98, 99, 100})},
};

// Names of drivers and outputs in right and wrong case, names of files that are not there, and
// texts with blanks, signs or an unclosed quote. The same ones are put to each text setting.
const std::string sample_texts[] = {"",         "nosuch", "missing/folder/file.bin",
                                    "a b;c$$",  "\"abc",  std::string(300, 'x'),
                                    "ascii",    "ASCII",  "mps803",
                                    "nl10",     "text",   "Text",
                                    "graphics", "dart",   "/dev/null",
                                    "LPT1:",    "..",     "-1"};

// Which of the texts above a setting takes.
struct taken_texts {
    std::vector<std::string> taken;
    std::vector<std::string> refused;
};

// Nothing is in the refused half, so a setting with this rule fails as soon as its domain turns
// down one of the samples.
taken_texts every_text()
{
    return {{std::begin(sample_texts), std::end(sample_texts)}, {}};
}

// Exactly these, in this case.
taken_texts only_names(const std::vector<std::string> &names)
{
    taken_texts values;
    for (const std::string &text : sample_texts)
        (std::ranges::count(names, text) > 0 ? values.taken : values.refused).push_back(text);
    return values;
}

// A name is the setter's to judge, at the moment of the set: a file or folder that is not there, or a ROM that cannot
// be read, is refused there or fails later, never by the domain, so that a settings file that names one keeps loading.
// Only the printer's drivers and outputs, which their setters look up by name, refuse a name that none of them has.
const std::pair<const char *, taken_texts> text_setting_domains[] = {
    {"LogFileName|Directory|FliplistName|KeymapFile|(Chargen|Kernal|Basic)Name|DosName\\w+|DriveProfDOS1571Name|"
     "VICIIPaletteFile|CartridgeFile|IDE64Image|MMC64(BIOS|image)filename|(REU|GEORAM|RAMCART|DQBB|PLUS60K|PLUS256K|"
     "C64_256K)filename|PrinterTextDevice[123]|FSDevice\\d+Dir|EventSnapshotDir|Event(Start|End)Snapshot",
     every_text()},
    {"KernalRev|IDE64Config|Romset(ArchiveName|ArchiveActive|FileName)|Sound(Record)?Device(Name|Arg)", every_text()},
    {"Printer(4|5|Userport)Driver", only_names({"ascii", "mps803", "nl10"})},
    {"Printer(4|5|Userport)Output", only_names({"graphics", "text"})},
};

// The one rule whose pattern matches the name, or none when not exactly one does.
template <typename Values, size_t count>
const Values *only_rule(const std::pair<const char *, Values> (&rules)[count], const std::string &name)
{
    // No match means a setting without a rule, and two mean rules that could contradict each
    // other. Both give null, which the caller turns into a failure. The whole name must match, so
    // the pattern "Sound" does not take in SoundVolume.
    const Values *found = nullptr;
    int matches = 0;
    for (const auto &[pattern, values] : rules) {
        if (std::regex_match(name, std::regex(pattern))) {
            found = &values;
            matches++;
        }
    }
    return matches == 1 ? found : nullptr;
}

} // namespace

// A setting added without a rule here fails, and so does a domain narrower or wider than what its setter stores.
TEST(every_setting, takes_each_value_that_its_setter_stores_with_a_meaning)
{
    // Fills the registry with the program's own settings, so that the loop below takes in those
    // added later as well.
    ASSERT_EQ(startup_register_resources(), 0);
    for (const std::string &name : resources_names()) {
        SCOPED_TRACE(name);
        if (resources_get_type(name) == resource_type::integer) {
            // The domain is asked without setting anything. Both halves are checked: the taken
            // ones find a domain that is too narrow, the refused ones find one that is too wide.
            const taken_values *values = only_rule(setting_domains, name);
            ASSERT_NE(values, nullptr);
            for (const int number : values->taken)
                EXPECT_TRUE(resources_int_in_domain(name, number)) << number;
            for (const int number : values->refused)
                EXPECT_FALSE(resources_int_in_domain(name, number)) << number;
        } else {
            const taken_texts *values = only_rule(text_setting_domains, name);
            ASSERT_NE(values, nullptr);
            for (const std::string &text : values->taken)
                EXPECT_TRUE(resources_string_in_domain(name, text)) << text;
            for (const std::string &text : values->refused)
                EXPECT_FALSE(resources_string_in_domain(name, text)) << text;
        }
    }
}

// A setting added without saying what it takes fails here, and so does a registry that lets a value past its domain.
TEST(every_setting, says_what_it_takes_and_is_refused_anything_else_with_that)
{
    ASSERT_EQ(startup_register_resources(), 0);
    const std::string texts[] = {"nosuch", "\"abc"};
    int refused = 0;
    for (const std::string &name : resources_names()) {
        SCOPED_TRACE(name);
        const std::string takes = resources_takes(name);
        EXPECT_NE(takes, "");
        // Called after the set, with the values read before and after it. The parameters are
        // `auto` because integers and texts both pass through here, as optionals of their type.
        // The expected text is put together from what the setting says it takes, so the two cannot
        // drift apart.
        const auto expect_refused = [&](const std::string &shown, int result, auto before, auto after) {
            EXPECT_EQ(result, -1) << shown;
            EXPECT_EQ(resources_refusal(), "`" + name + "' takes " + takes + ", not " + shown + ".");
            EXPECT_EQ(before, after) << shown;
            refused++;
        };
        if (resources_get_type(name) == resource_type::integer) {
            for (const int number : numbers) {
                if (resources_int_in_domain(name, number))
                    continue;
                // The value before and the set are statements of their own, as C++ does not fix
                // the order in which arguments are evaluated. Were all in one call, the old value
                // might be read after the set.
                const std::optional<int> before = resources_get_int(name);
                const int result = resources_set_int(name, number);
                expect_refused(std::to_string(number), result, before, resources_get_int(name));
            }
        } else {
            for (const std::string &text : texts) {
                if (resources_string_in_domain(name, text))
                    continue;
                const std::optional<std::string> before = resources_get_string(name);
                const int result = resources_set_string(name, text);
                expect_refused('"' + text + '"', result, before, resources_get_string(name));
            }
        }
    }
    // The loops skip what the domain takes, so a registry that took everything would pass them
    // without one check. At least one refusal must have been seen.
    EXPECT_GT(refused, 0);
}

TEST_F(settings, are_saved_in_place_with_a_backup)
{
    const std::string section = "[C64]\nLevel=3\nTitle=\"none\"\n\n";
    // There is no file yet, so there is nothing to back up.
    ASSERT_EQ(resources_save(folder.path("cfg")), 0);
    EXPECT_EQ(folder.read_text("cfg"), section);
    EXPECT_FALSE(folder.exists("cfg~"));

    const std::string long_line = "x=" + std::string(3000, 'x');
    // The section is replaced where it stands: settings the registry does not know, here Gone,
    // disappear with it, and the sections around it stay. A file without [C64] gets it at the end,
    // after a line end that was missing. The byte order mark survives, and carriage returns are
    // dropped from lines that are kept.
    const std::pair<std::string, std::string> cases[] = {
        {"[A]\nx=1\n[C64]\nGone=1\n[B]\ny=2\n", "[A]\nx=1\n" + section + "[B]\ny=2\n"},
        {"[A]\nx=1", "[A]\nx=1\n" + section},
        {"\xef\xbb\xbf[C64]\r\nLevel=1\r\n[B]\r\n" + long_line, "\xef\xbb\xbf" + section + "[B]\n" + long_line + "\n"},
    };
    for (const auto &[before, after] : cases) {
        ASSERT_EQ(resources_save(folder.write("cfg", before)), 0);
        EXPECT_EQ(folder.read_text("cfg"), after);
        // The backup is compared with the text as it was written, carriage returns and missing
        // line end included: it is a copy, not a version put in order.
        EXPECT_EQ(folder.read_text("cfg~"), before);
    }
    std::string why;
    EXPECT_LT(resources_save(folder.path("no/such/folder"), &why), 0);
    EXPECT_EQ(why, "`" + folder.path("no/such/folder") + "': No such file or directory.");
}

// The backup keeps what the file held before this run first saved it, however often the run saves it again; what
// another program has put there since is what the next save keeps.
TEST_F(settings, keep_in_the_backup_what_the_file_held_before_the_run_saved_it)
{
    const std::string name = folder.path("cfg");
    const std::string users = "[C64]\nLevel=1\nnonsense\n";
    const std::string others = "[C64]\nLevel=7\n";
    folder.write("cfg", users);
    // The first save moves the user's file to the backup. The next two find what the run itself
    // wrote and leave the backup alone. Before the fourth another program writes the file, so that
    // text becomes the backup, and the fifth again leaves it.
    const struct {
        int level;
        const char *written_by_another; // before the save
        std::string backup;             // after it
    } saves[] = {
        {3, nullptr, users},         {4, nullptr, users},  {5, nullptr, users},
        {6, others.c_str(), others}, {2, nullptr, others},
    };
    for (const auto &[saved_level, written_by_another, backup] : saves) {
        SCOPED_TRACE(saved_level);
        if (written_by_another)
            folder.write("cfg", written_by_another);
        // Sets the variable behind the registry directly, past the setter; the save reads it
        // through the pointer that was registered.
        level = saved_level;
        ASSERT_EQ(resources_save(name), 0);
        EXPECT_EQ(folder.read_text("cfg"), "[C64]\nLevel=" + std::to_string(saved_level) + "\nTitle=\"none\"\n\n");
        EXPECT_EQ(folder.read_text("cfg~"), backup);
    }
}

// Settings that only their owner, or the owner and a group, may read are shown to nobody else by their backup.
TEST_F(settings, keep_their_permissions_and_group_in_the_backup)
{
    // A group of this user's other than the one that its files get, where it has one.
    gid_t other_group = getegid();
    // Called with no room, `getgroups` returns how many groups there are; the second call fills
    // them in. A failure gives -1, which `std::max` turns into an empty list.
    std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    for (const gid_t group : groups)
        other_group = group != getegid() ? group : other_group;
    // Root may give a file to a group it is not in, so the next number does. Otherwise, a user
    // with a single group keeps that one, and the cases differ by mode alone.
    if (geteuid() == 0)
        other_group = getegid() + 1;

    const std::string name = folder.path("cfg");
    // The last two cases begin with a backup that everybody may read. If the save wrote into that
    // file and kept its 0644, the settings would be readable by others.
    const std::tuple<mode_t, gid_t, bool> cases[] = {
        {0600, getegid(), false}, {0640, other_group, false}, {0600, getegid(), true}, {0640, other_group, true}};
    for (const auto &[mode, group, had_backup] : cases) {
        SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(group) + (had_backup ? " over a backup" : ""));
        std::filesystem::remove(folder.path("cfg~"));
        if (had_backup)
            chmod(folder.write("cfg~", "[C64]\nLevel=2\n").c_str(), 0644);
        folder.write("cfg", "[C64]\nLevel=1\n");
        ASSERT_EQ(chmod(name.c_str(), mode), 0);
        // An owner of -1 leaves the owner as it is and changes the group alone.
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
    // The 300000 lines make a save long enough to be caught at work.
    std::string before = "[A]\n";
    for (int line = 0; line < 300000; line++)
        before += "Line" + std::to_string(line) + "=\"a setting of another machine\"\n";
    // Built before the next line adds the old sections to `before`. In the other order the
    // expected text would hold [C64] twice.
    const std::string after = before + "[C64]\nLevel=3\nTitle=\"none\"\n\n[B]\ny=2\n";
    before += "[C64]\nLevel=1\n[B]\ny=2\n";
    const std::string older = "[C64]\nLevel=2\n";
    const std::string name = folder.path("cfg");

    // A file's size, or -1 when it is missing; and the size of the largest draft beside it, or -1 when there is none.
    const auto size_of = [&](const std::string &file) {
        // The variant with an error code does not throw: the saving process makes and renames
        // files meanwhile, so a name just listed may be gone when its size is asked for.
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(folder.path(file), error);
        return error ? -1 : int64_t(size);
    };
    const auto draft_of = [&](const std::string &file) {
        int64_t largest = -1;
        for (const std::string &entry : folder.names()) {
            // The dot keeps apart the drafts of the two files: "cfg~." does not begin with "cfg.",
            // so a draft of the backup is not taken for one of the file.
            if (entry.starts_with(file + '.'))
                largest = std::max(largest, size_of(entry));
        }
        return largest;
    };
    const int64_t whole = int64_t(before.size());
    // Each test watches both the file and a draft beside it, so it works whether the save writes
    // in place or through a draft. For the last one, the file's full size does not count as half
    // way, as that is the old file still in its place.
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
        // `_exit` ends the copy of this process without running the test framework's or the
        // folder's clean-up in it.
        if (child == 0)
            _exit(resources_save(name) == 0 ? 0 : 1);
        int status;
        pid_t ended = 0;
        // Asks again without a pause, so that a short moment is not slept through. It also ends
        // when the child is done; a moment that slips by then leaves a finished save, for which
        // the checks below hold too.
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && !has_come()) {
        }
        // Zero means that the child still runs. Otherwise it has been collected by the loop
        // already, and its number must not be sent a signal any more.
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        const std::string left = folder.read_text("cfg");
        // Either the whole old text or the whole new one, whatever the moment of the kill. The
        // length in the message shows how far a broken file got, without printing megabytes.
        EXPECT_TRUE(left == before || left == after) << left.size() << " bytes";
        const std::string backup = folder.read_text("cfg~");
        EXPECT_TRUE(backup == older || backup == before) << backup.size() << " bytes";

        // This process then saves on top of what the kill left. It must end in the full new text,
        // with the backup holding exactly what was found.
        ASSERT_EQ(resources_save(name), 0);
        EXPECT_TRUE(folder.read_text("cfg") == after);
        EXPECT_TRUE(folder.read_text("cfg~") == left);
    }

    // A disk that holds the backup but not the new file leaves the old one in its place, and says so.
    folder.write("cfg", before);
    const std::vector<std::string> names = folder.names();
    // The limit is the old file's size, so the backup just fits. The new text has the line
    // Title="none" and an empty line more, 13 + 1 = 14 bytes, and does not fit. The limit stays on
    // to the end of the test, which from here writes nothing else.
    const file_size_limit full{before.size()};
    EXPECT_LT(resources_save(name), 0);
    EXPECT_TRUE(folder.read_text("cfg") == before);
    EXPECT_TRUE(folder.read_text("cfg~") == before);
    // The same names as before the failed save: no draft of either file stays behind.
    EXPECT_EQ(folder.names(), names);
}

TEST_F(settings, are_set_by_options_that_match_by_unique_prefix)
{
    cmdline_init();
    ASSERT_EQ(
        cmdline_register_options({option_set("-levelup", "Level", 9, ""), option_value("-level", "Level", "<n>", ""),
                                  option_value("-title", "Title", "<text>", "")}),
        0);
    // Options end at the first argument that is none: in the first case "-levelup" behind "file"
    // is left over and not carried out. In the second "-t" takes the next argument as its value
    // though it looks like an option, and the level 9 comes from "-levelu". The "--" ends the
    // options and is itself removed.
    const std::tuple<argument_list, int, argument_list> accepted[] = {
        {{"-level", "4", "file", "-levelup"}, 4, {"file", "-levelup"}},
        {{"-levelu", "-t", "-level"}, 9, {}},
        {{"-level", "2", "--", "-levelup"}, 2, {"-levelup"}},
    };
    // Taken by value, as the parser removes from the list what it has used.
    for (auto [arguments, expected_level, left_over] : accepted) {
        std::string complaint;
        EXPECT_EQ(cmdline_parse(arguments, complaint), 0);
        EXPECT_EQ(level, expected_level);
        EXPECT_EQ(arguments, left_over);
    }
}

// What must be known before the parser runs is looked for by the parser's own rules, so both read an argument alike.
TEST(command_line, is_seen_ahead_as_the_parser_carries_it_out)
{
    std::vector<std::string> carried;
    const auto record = [&](const std::string &name) {
        // The inner function keeps its own copy of the name, since the parameter is gone when the
        // parser calls it, but refers to the one shared list, where the calls add up in order.
        return [&carried, name](const std::string &argument) {
            carried.push_back(name + ' ' + argument);
            return 0;
        };
    };
    cmdline_init();
    ASSERT_EQ(cmdline_register_options({
                  option_call("-con", record("-con"), {}, ""),
                  option_call("-config", record("-config"), "<file>", ""),
                  option_call("-contrast", record("-contrast"), "<n>", ""),
                  option_call("-melo", record("-melo"), {}, ""),
              }),
              0);
    // "-con" is an option by its full name, although two others begin with it, while "-co" fits
    // three and is refused. "-cont" swallows "-config" as its value. At an error, what came before
    // has been carried out and nothing after it is; a missing value keeps the option itself from
    // being called.
    const std::tuple<argument_list, std::vector<std::string>, bool> cases[] = {
        {{"-conf", "a.cfg", "-me"}, {"-config a.cfg", "-melo "}, true},
        {{"-con", "a.cfg", "-melo"}, {"-con "}, true},
        {{"-cont", "-config", "-conf", "b.cfg"}, {"-contrast -config", "-config b.cfg"}, true},
        {{"-melo", "--", "-config", "a.cfg"}, {"-melo "}, true},
        {{"-co", "a.cfg", "-melo"}, {}, false},
        {{"-melo", "-nosuch", "-melo"}, {"-melo "}, false},
        {{"-melo", "-", "-melo"}, {"-melo "}, false},
        {{"-melo", "-config"}, {"-melo "}, false},
    };
    for (const auto &[arguments, options, accepted] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        carried.clear();
        argument_list parsed = arguments;
        std::string complaint;
        EXPECT_EQ(cmdline_parse(parsed, complaint), accepted ? 0 : -1);
        EXPECT_EQ(carried, options);

        // Emptied so that an option carried out during the look ahead would be seen. The look
        // ahead reports what it finds through the function it is given, and must match the
        // parser's order and stop at the same argument.
        carried.clear();
        std::vector<std::string> seen;
        cmdline_look_ahead(arguments, [&](const cmdline_option &option, const std::string &argument) {
            seen.push_back(option.name + ' ' + argument);
        });
        EXPECT_EQ(seen, options);
        EXPECT_TRUE(carried.empty()) << "the look ahead carried out " << carried.front();
    }
}

TEST(command_line, errors_are_named_and_end_the_program)
{
    const char *bailing_out = "Error parsing command-line options, bailing out. For help use '-help'\n";
    // A value that starts with a dash still belongs to the option before it, so "-1" is refused as
    // a number and not as an option. 0x10000 is one past the highest address. "-autoload" takes
    // one name, which leaves b and c over. The two longer texts with the closing line check that
    // it follows the error directly.
    const std::pair<argument_list, std::string> cases[] = {
        {{"-nosuch"}, std::string("Unknown option '-nosuch'.\n") + bailing_out},
        {{"-s"}, "Option '-s' is ambiguous."},
        {{"+"}, "Invalid option '+'."},
        {{"-spee"}, "Option '-speed' requires a parameter."},
        {{"-refresh", "-1"},
         "Argument '-1' not valid for option `-refresh'.\n`RefreshRate' takes 0 (automatic) or more, not -1.\n"},
        {{"-joydev1", "99999"}, "`JoyDevice1' takes 0 to 31, not 99999.\n"},
        {{"-stretch", "0"}, "`WindowStretchFactor' takes 1 to 16, not 0.\n"},
        {{"-reusize", "100"}, "`REUsize' takes 128, 256, 512, 1024, 2048, 4096, 8192 or 16384, not 100.\n"},
        {{"-initbreak", "zzz"}, "`-initbreak'.\nIt takes an address from 0 to 0xffff.\n"},
        {{"-initbreak", "0x10000"}, "`-initbreak'.\nIt takes an address from 0 to 0xffff.\n"},
        {{"-raminitstartvalue", "0xaa"}, "Argument '0xaa' not valid for option `-raminitstartvalue'."},
        {{"-autoload", "a", "b", "c"}, "Extra arguments on command-line:  b c\n"},
        {{"--warp", "x.d64"}, std::string("Unknown option '--warp'.\n") + bailing_out},
        {{"--help"}, std::string("Unknown option '--help'.\n") + bailing_out},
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
    // Both bad lines are reported, not just the first, and the line for the number also says what
    // the setting takes. With the section in small letters nothing in the file counts.
    const std::pair<const char *, const char *> cases[] = {
        {"[C64]\nSpeed=50\nnonsense\nRefreshRate=0x2\nWarp=1\n",
         "orba2.cfg: Invalid resource specification at line 3.\n"
         "orba2.cfg: Invalid resource specification at line 4.\n"
         "`RefreshRate' takes a decimal number, 0 (automatic) or more, not \"0x2\".\n"},
        {"[c64]\nSpeed=50\n", "orba2.cfg: No [C64] section.\n"},
    };
    for (const auto &[configuration, complaint] : cases) {
        const test_folder folder;
        folder.write("orba2.cfg", configuration);
        const run_result result =
            run_zyn(folder, {"-logfile", "log", "-initbreak", "0xfce2"}, {.input = "resget \"Speed\"\nquit\n"});
        EXPECT_EQ(result.status, 0);
        EXPECT_THAT(result.out, HasSubstr("Speed=100\n"));
        // The complaint must reach the log file and the terminal alike, with the verdict on the
        // file directly behind it.
        for (const std::string &text : {folder.read_text("log"), result.err})
            EXPECT_THAT(text, HasSubstr(std::string(complaint) + "The file was not used"));
    }
}

// Each line keeps what its setter gives it, a switch's other numbers acting as on, and none of them costs the others. A
// line that names a file which cannot be used now is told, but keeps its value: what is missing is the file, not the
// settings.
TEST(configuration_file, with_values_that_their_setters_give_a_meaning_loads_whole)
{
    const struct {
        std::string configuration;
        std::vector<std::string> settings;
        int kept_bad_line = 0;
    } cases[] = {
        {"[C64]\nSpeed=250\nRefreshRate=20\nSoundBufferSize=1500\nSoundSampleRate=4000\nSidTonixSampling=4\n"
         "SoundSpeedAdjustment=3\nSoundOversample=7\nSidModel=3\nCartridgeMode=5\nKeySet1North=300\n"
         "IDE64Cylinders=0\nMouse=2\nSidFilters=-1\nSoundBufferSize=0\nSoundDeviceName=\"sdl\"\n",
         {"Speed=250", "RefreshRate=20", "SoundBufferSize=0", "SoundSampleRate=4000", "SidTonixSampling=4",
          "SoundSpeedAdjustment=3", "SoundOversample=3", "SidModel=3", "CartridgeMode=5", "KeySet1North=300",
          "IDE64Cylinders=0", "Mouse=1", "SidFilters=1", "SoundDeviceName=\"sdl\""}},
        // As the release before this wrote it after "-refresh 20 -soundbufsize 1500 -soundrate 4000 -tonixsamp 4
        // -soundsync 3 -speed 250 -sidmodel 1 +sound -sidstereo -drive8idle 1 -mouse".
        {test_source("core/settings_from_the_release_before.cfg"),
         {"Speed=250", "RefreshRate=20", "SoundBufferSize=1500", "SoundSampleRate=4000", "SidTonixSampling=4",
          "SoundSpeedAdjustment=3", "SidModel=1", "SidStereo=1", "Drive8IdleMethod=1", "Mouse=1",
          "Drive9IdleMethod=2"}},
        {"[C64]\nSpeed=250\nDriveProfDOS1571Name=\"gone.bin\"\nSidModel=1\n",
         {"Speed=250", "DriveProfDOS1571Name=\"gone.bin\"", "SidModel=1"},
         3},
        {"[C64]\nSpeed=250\nFSDevice8Dir=\"gone\"\nSidModel=1\n",
         {"Speed=250", "FSDevice8Dir=\"gone\"", "SidModel=1"},
         3},
        // The cartridge is attached once the last of its settings is read.
        {"[C64]\nSpeed=250\nIDE64Image=\"ide.hdd\"\nIDE64Config=\"\"\nCartridgeFile=\"gone.crt\"\nCartridgeType=0\n"
         "CartridgeMode=0\nCartridgeReset=1\nSidModel=1\n",
         {"Speed=250", "CartridgeFile=\"gone.crt\"", "CartridgeType=0", "SidModel=1"},
         8},
    };
    for (const auto &[configuration, settings, kept_bad_line] : cases) {
        const test_folder folder;
        folder.write("orba2.cfg", configuration);
        std::string commands;
        // Turns an expected line into the question for it: "Speed=250" asks for `resget "Speed"`.
        // One run answers all of them and then quits.
        for (const std::string &line : settings)
            commands += "resget \"" + line.substr(0, line.find('=')) + "\"\n";
        const run_result result = run_zyn(folder, {"-initbreak", "0xfce2"}, {.input = commands + "quit\n"});
        EXPECT_EQ(result.status, 0);
        if (kept_bad_line == 0) {
            EXPECT_THAT(result.err, Not(HasSubstr("Invalid resource specification")));
        } else {
            EXPECT_THAT(result.err, HasSubstr("orba2.cfg: Invalid resource specification at line " +
                                              std::to_string(kept_bad_line) + ".\n"));
            EXPECT_THAT(result.err, HasSubstr("The values of these lines were kept all the same, and the rest of the "
                                              "file was used.\n"));
        }
        // A reported line is no reason to drop the file here, unlike a line that cannot be
        // understood.
        EXPECT_THAT(result.err, Not(HasSubstr("The file was not used")));
        for (const std::string &line : settings)
            EXPECT_THAT(result.out, HasSubstr(line + '\n'));
    }
}

// A line that names a file which has gone keeps its value, and the machine starts without the file and says why; only
// its own ROMs are needed to start at all. Each setting that names a file or a folder has the lines here that have it
// read, or none, so a new one cannot slip past.
TEST(configuration_file, naming_a_file_that_has_gone_never_ends_the_start)
{
    // The parts around the line under test. `lines` switches on the device that would read the
    // file, and `after` holds settings that must follow. An empty `said` asks nothing of the
    // output, so the test then checks the start alone.
    struct gone_file {
        std::string lines; // before the one that names the file
        std::string said;  // of the file, with %s for its name
        std::string after; // the lines behind it
    };
    const std::string kept = "\nThe values of these lines were kept all the same, and the rest of the file was used.\n";
    const std::string cartridge_lines = "CartridgeMode=0\nCartridgeReset=1\nIDE64Config=\"\"\nIDE64Image=\"ide.hdd\"\n";
    const std::map<std::string, gone_file> rows = {
        {"VICIIPaletteFile",
         {"VICIIExternalPalette=1\n", "`%s': No such file or directory; the internal palette is used." + kept}},
        // The cartridge is attached once the last of its settings is read.
        {"CartridgeFile", {"", "`%s': No such file or directory." + kept, "CartridgeType=0\n" + cartridge_lines}},
        {"IDE64Image", {"CartridgeFile=\"ide64.rom\"\nCartridgeType=-7\n" + cartridge_lines}},
        {"MMC64BIOSfilename", {"MMC64=1\n", "Cannot load the MMC64's BIOS `%s'. No such file or directory."}},
        {"MMC64imagefilename", {"MMC64=1\n"}},
        {"DriveProfDOS1571Name", {"", "`%s': No such file or directory." + kept}},
        {"REUfilename", {"REU=1\n"}},
        {"GEORAMfilename", {"GEORAM=1\n"}},
        {"RAMCARTfilename", {"RAMCART=1\n"}},
        {"DQBBfilename", {"DQBB=1\n"}},
        {"PLUS60Kfilename", {"PLUS60K=1\n"}},
        {"PLUS256Kfilename", {"PLUS256K=1\n"}},
        {"C64_256Kfilename", {"C64_256K=1\n"}},
        // A folder that has gone is a disk that is not there yet.
        {"FSDevice8Dir", {"", "`%s': No such file or directory." + kept}},
        {"FSDevice9Dir", {"", "`%s': No such file or directory." + kept}},
        {"FSDevice10Dir", {"", "`%s': No such file or directory." + kept}},
        {"FSDevice11Dir", {"", "`%s': No such file or directory." + kept}},
    };
    // Read whenever they are set, made or written.
    const std::regex read_anyway{"LogFileName|FliplistName|Event(Start|End)Snapshot|PrinterTextDevice\\d|KeymapFile|"
                                 "DosName\\w+|(Kernal|Basic|Chargen)Name"};
    const std::regex needed_to_start{"(Kernal|Basic|Chargen)Name"};

    // Registered in this process just to go through the names; the settings themselves are read by
    // the program that each round starts.
    ASSERT_EQ(startup_register_resources(), 0);
    for (const std::string &name : resources_names()) {
        if (!resources_names_file(name) && !resources_names_folder(name))
            continue;
        SCOPED_TRACE(name);
        const auto row = rows.find(name);
        // A setting that names a file and is found in neither the table nor the pattern stops the
        // test here, before a run that would prove nothing.
        ASSERT_TRUE(row != rows.end() || std::regex_match(name, read_anyway));
        // Both arms yield a temporary copy, which the reference keeps alive until the end of the
        // round.
        const gone_file &file = row == rows.end() ? gone_file{} : row->second;
        const test_folder folder;
        // Stands ready for the row of IDE64Image, whose cartridge has to exist so that the image
        // alone is what is missing.
        folder.write("ide64.rom", assemble_rom("reset STOP", 0xe000, 0x2000));
        const std::string gone = folder.path("gone.bin");
        folder.write("orba2.cfg", "[C64]\n" + file.lines + name + "=\"" + gone + "\"\n" + file.after);
        const run_result result = run_zyn(folder, {"-initbreak", "0xfce2"}, {.input = "quit\n"});
        // The three ROMs of the machine end the start with 255. For any other file that has gone,
        // the program gets as far as reading `quit`.
        EXPECT_EQ(result.status, std::regex_match(name, needed_to_start) ? 255 : 0) << result.err;
        EXPECT_THAT(result.err, Not(HasSubstr("The file was not used")));
        if (!file.said.empty()) {
            EXPECT_THAT(result.err, HasSubstr(heap_format_string(file.said.c_str(), gone.c_str())));
        }
    }
}

// The file is read before the log opens, and what its reader and the setters said of it comes first in the log, in
// order, whether the log is the terminal or a file of its own.
TEST(configuration_file, has_what_was_said_of_its_lines_in_the_log_before_the_rest)
{
    const test_folder folder;
    folder.write("orba2.cfg", "[C64]\nFooBar=1\nSoundVolume=500\nMouse=2\n");
    const std::string said = "Unknown resource `FooBar'.\n"
                             "orba2.cfg: Unknown resource specification at line 2.\n"
                             "`SoundVolume' takes 0 to 100; 500 is taken as 100.\n"
                             "`Mouse' takes 0 or 1; 2 is taken as 1.\n";
    // Each case says where its log is to be found: in the error output when no file is named,
    // otherwise in the file.
    const struct {
        argument_list arguments;
        std::function<std::string(const run_result &)> log;
    } cases[] = {
        {{"-initbreak", "0xfce2"}, [](const run_result &result) { return result.err; }},
        {{"-logfile", "log", "-initbreak", "0xfce2"}, [&](const run_result &) { return folder.read_text("log"); }},
    };
    for (const auto &[arguments, log] : cases) {
        const run_result result = run_zyn(folder, arguments);
        EXPECT_EQ(result.status, 0);
        const std::string text = log(result);
        EXPECT_THAT(text, HasSubstr(said)) << text;
        // The lines are spoken before the log is open, so they have to be kept and written ahead
        // of the program's first line.
        EXPECT_LT(text.find(said), text.find("*** ORBA Version")) << text;
        // The first and the last place are the same, so the text was written once and not repeated
        // when the log opened.
        EXPECT_EQ(text.find(said), text.rfind(said)) << text;
    }
}

TEST(configuration_file, and_the_monitor_say_the_same_of_a_value_that_means_nothing)
{
    const test_folder folder;
    folder.write("orba2.cfg", "[C64]\nVICIIBorderMode=7\n");
    // The monitor answers on the output and the file's reader on the error output, so the same
    // refusal is looked for in each. The value shown afterwards is 0: neither way has stored the
    // 7.
    const run_result result =
        run_zyn(folder, {"-initbreak", "0xfce2"},
                {.input = "resset \"VICIIBorderMode\" \"7\"\nresget \"VICIIBorderMode\"\nquit\n"});
    const char *refusal = "`VICIIBorderMode' takes 0 to 2, not 7.\n";
    EXPECT_THAT(result.err, HasSubstr(std::string("orba2.cfg: Invalid resource specification at line 2.\n") + refusal));
    EXPECT_THAT(result.out, HasSubstr(std::string("Failed.\n") + refusal));
    EXPECT_THAT(result.out, HasSubstr("VICIIBorderMode=0\n"));
}

// From the option, the configuration file and the monitor alike, as these take the same way through the registry.
TEST(command_line, refuses_a_value_outside_what_the_setting_takes_and_says_what_it_takes)
{
    // The program ends by itself at the first refused option, so the runs need no commands. The
    // negative values check that a lower bound holds as well; the cylinders are tried on both
    // sides, with -1 and 999999.
    const std::tuple<const char *, const char *, std::string> cases[] = {
        {"-myaciadev", "9", "`Acia1Dev' takes 0 to 3, not 9."},
        {"-rsuserdev", "9", "`RsUserDev' takes 0 to 3, not 9."},
        {"-rsuserbaud", "-5", "`RsUserBaud' takes 1 or more bits per second, not -5."},
        {"-dszerogapdelay", "-5", "`DatasetteZeroGapDelay' takes 0 or more, not -5."},
        {"-dsspeedtuning", "-9", "`DatasetteSpeedTuning' takes 0 or more, not -9."},
        {"-refresh", "-5", "`RefreshRate' takes 0 (automatic) or more, not -5."},
        {"-sidengine", "5", "`SidEngine' takes 0 or 1, not 5."},
        {"-sidstereoaddress", "12345",
         "`SidStereoAddressStart' takes $D420 to $D7E0 or $DE00 to $DFE0 (54304 to 55264 or 56832 to 57312), "
         "not 12345."},
        {"-mousetype", "7", "`Mousetype' takes 0 to 2, not 7."},
        {"-mouseport", "9", "`Mouseport' takes 1 or 2, not 9."},
        {"-drive8type", "9999",
         "`Drive8Type' takes 0 (no drive), 1541, 1542, 1551, 1570, 1571, 1573, 1581, 2031, 2040, 3040, 4040, 1001, "
         "8050 or 8250, not 9999."},
        {"-drive8extend", "9", "`Drive8ExtendImagePolicy' takes 0 to 2, not 9."},
        {"-drive8idle", "9", "`Drive8IdleMethod' takes 0 to 2, not 9."},
        {"-parallel8", "9", "`Drive8ParallelCable' takes 0 to 2, not 9."},
        {"-device4", "9", "`Printer4' takes 0 (none) or 1 (a printer), not 9."},
        {"-device8", "9", "`FileSystemDevice8' takes 0 (the disk drive) or 1 (a folder of the host), not 9."},
        {"-pr4txtdev", "9", "`Printer4TextDevice' takes 0 to 2, not 9."},
        {"-IDE64cyl", "-1", "`IDE64Cylinders' takes 0 to 1024, not -1."},
        {"-IDE64cyl", "999999", "`IDE64Cylinders' takes 0 to 1024, not 999999."},
        {"-IDE64hds", "999", "`IDE64Heads' takes 0 to 16, not 999."},
        {"-IDE64sec", "9999", "`IDE64Sectors' takes 0 to 63, not 9999."},
        {"-digimaxbase", "5",
         "`DIGIMAXbase' takes $DD00 (the user port) or $DE00 to $DFE0 in steps of $20 (56576, or 56832 to 57312 in "
         "steps of 32), not 5."},
        {"-plus60kbase", "5", "`PLUS60Kbase' takes $D040 or $D100 (53312 or 53504), not 5."},
        {"-256kbase", "5", "`C64_256Kbase' takes $DE00, $DE80, $DF00 or $DF80 (56832, 56960, 57088 or 57216), not 5."},
    };
    const test_folder folder;
    for (const auto &[option, value, refusal] : cases) {
        const run_result result = run_zyn(folder, {option, value});
        EXPECT_EQ(result.status, 255) << option;
        // The whole text is compared as one piece: the value and the option as they were typed,
        // then on the next line the setting that refused and what it takes.
        EXPECT_THAT(result.err, HasSubstr(std::string("Argument '") + value + "' not valid for option `" + option +
                                          "'.\n" + refusal + '\n'));
    }
}

// Out of the usual range, but with a meaning of their own: no limit, the default model, the nearest value, no border,
// the normal borders.
TEST(command_line, keeps_the_values_that_have_a_meaning_beyond_their_range)
{
    // Some values are stored as given, as -5 for the speed. Others go to the nearest end of the
    // range: 5000 becomes 2000, 300 becomes 255 and a gamma of -1 becomes 0. A model or border
    // that does not exist falls back to 0. "Full" is not "full", so it is taken as normal.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"-speed", "-5", "Speed=-5"},
        {"-sidmodel", "99", "SidModel=0"},
        {"-tonixpass", "1000", "SidTonixPassband=90"},
        {"-border", "99", "PMBorderType=0"},
        {"-raminitstartvalue", "300", "RAMInitStartValue=255"},
        {"-saturation", "5000", "ColorSaturation=2000"},
        {"-gamma", "-1", "ColorGamma=0"},
        {"-tonixgain", "50", "SidTonixGain=90"},
        {"-raminitvalueinvert", "-5", "RAMInitValueInvert=-5"},
        {"-VICIIborders", "Full", "VICIIBorderMode=0"},
    };
    argument_list arguments{"-initbreak", "0xfce2"};
    std::string commands;
    for (const auto &[option, value, line] : cases) {
        arguments.insert(arguments.end(), {option, value});
        // Copies the line up to its equals sign, so "ColorGamma=0" asks for ColorGamma.
        commands += "resget \"" + std::string(line, std::strchr(line, '=')) + "\"\n";
    }
    const run_result result = run_zyn(test_folder{}, arguments, {.input = commands + "quit\n"});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const auto &[option, value, line] : cases)
        EXPECT_THAT(result.out, HasSubstr(std::string(line) + '\n')) << option;
    // A value that is changed rather than refused must be told, with both the number given and the
    // one used.
    EXPECT_THAT(result.err, HasSubstr("`SidTonixGain' takes 90 to 100; 50 is taken as 90.\n"));
    EXPECT_THAT(result.err,
                HasSubstr("`-VICIIborders' takes 0 or normal, 1 or full, 2 or debug; \"Full\" is taken as normal.\n"));
}

// What failed, on which file, and why: after the fixed answers that the monitor and the keyboard give.
TEST(messages, name_the_file_and_say_why)
{
    const test_folder folder;
    // The file can be read but holds a test pattern and no key, which is a different failure from
    // the missing keymap at the end.
    const std::string random = folder.write("random.okm", test_pattern(3000));
    // One run collects several failures: none of the commands ends the monitor, so the later ones
    // are still carried out. The folder "gone" does not exist, which makes writing fail as well as
    // reading.
    const run_result result = run_zyn(folder, {"-initbreak", "0xfce2", "-keymap", random},
                                      {.input = "screenshot \"gone/x.bmp\" 0\ndump \"gone/x.osf\"\n"
                                                "undump \"gone/x.osf\"\nresset \"Speed\" \"abc\"\nquit\n"});
    const std::string cases[] = {
        "Cannot write `gone/x.bmp': No such file or directory.\n",
        "Cannot write `gone/x.osf': No such file or directory.\n",
        "Cannot load snapshot `gone/x.osf'. No such file or directory.\n",
        "Failed.\n`Speed' takes a decimal number, a percentage; 0 or less for no limit, not \"abc\".\n",
    };
    for (const std::string &message : cases)
        EXPECT_THAT(result.out, HasSubstr(message));
    EXPECT_THAT(result.err, HasSubstr("kbd: Error loading keymapfile `" + random + "'. It maps no key.\n"));
    EXPECT_THAT(run_zyn(folder, {"-keymap", "missing.okm", "-initbreak", "0xfce2"}).err,
                HasSubstr("kbd: Error loading keymapfile `missing.okm'. Not found in the system folders.\n"));
}

TEST(command_line, help_describes_every_option_or_fails_when_it_cannot)
{
    const run_result result = run_zyn(test_folder{}, {"-help"});
    EXPECT_EQ(result.status, 0);
    // Into a full disk.
    for (const std::string program : {"zyn", "tarvo"}) {
        const std::string path = built_program(program);
        // The child sets up its own outputs before it becomes the program. Output captured in the
        // usual way would not fail, and this test needs a standard output that does.
        const pid_t child = fork();
        if (child == 0) {
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
            execl(path.c_str(), path.c_str(), "-help", nullptr);
            // `execl` returns only when the program could not be started. 127 differs from the 1
            // that is expected, so that is not mistaken for the failure under test.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Output to a full disk may sit in a buffer until the end, so the program has to check its
        // last write too before it chooses its status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << program << ' ' << status;
    }
    EXPECT_THAT(result.out, testing::ContainsRegex("\n-speed <percent> +Limit emulation speed to specified value\n"));
    // No line may end in a blank, which an option without a description would leave after its
    // padding.
    EXPECT_THAT(result.out, testing::Not(testing::ContainsRegex(" \n")));
}
