// The monitor in the real zyn.
#include "core/heap.h"
#include "monitor/commands.h"
#include "support/machine.h"

#include <cstring>
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>

#include <regex>
#include <set>
#include <sstream>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace
{

// Counts X up for ever, through two levels of subroutines.
std::string counting_loop(const std::string &space)
{
    return "dev " + space + "\n" +
           "a 0300 ldx #0 : jsr $0310 : inx : stx $0400 : jmp $0302\n" // $0300 $0302 $0305 $0306 $0309
           "a 0310 jsr $0320 : lda $0400 : rts\n"                      // $0310 $0313 $0316
           "a 0320 nop : rts\n";
}

// Where the default device stood at each visit but the first few.
std::vector<std::string> stops(const std::string &output, size_t skipped)
{
    static const std::regex visit{R"(\*\* Monitor.*\n(?:\..*\n)?\(\w+:\$(\w{4})\) )"};
    std::vector<std::string> places;
    for (std::sregex_iterator found{output.begin(), output.end(), visit}, end; found != end; ++found)
        places.push_back((*found)[1]);
    return {places.begin() + std::min(skipped, places.size()), places.end()};
}

// The computer and a drive must obey the same commands.
class monitor_on_each_cpu : public testing::TestWithParam<std::string>
{
protected:
    // The commands begin at a visit by that CPU at $0302, while the other one idles. Their first checkpoint is #3.
    std::vector<std::string> stops_of(const std::string &commands)
    {
        const std::string dos =
            folder.write("dos", assemble_rom("reset sei\n ldx #$ff\n txs\nidle jmp idle\n", 0xc000, 0x4000));
        const std::string start =
            "a 0200 sei : jmp $0200\nuntil 8:c004; g 0200\n" + counting_loop(GetParam()) + "until 0302; g 0300\n";
        output = run_as_kernal(folder, "STOP",
                               {.options = {"-truedrive", "-drive8type", "1541", "-dos1541", dos},
                                .commands = start + commands + "dev c:\n"})
                     .out;
        return stops(output, 3);
    }

    test_folder folder;
    std::string output;
};

INSTANTIATE_TEST_SUITE_P(, monitor_on_each_cpu, testing::Values("c:", "8:"),
                         [](const auto &test) { return test.index == 0 ? "computer" : "drive"; });

TEST_P(monitor_on_each_cpu, steps_into_over_and_out_of_subroutines)
{
    EXPECT_THAT(stops_of("z\nz\nret\nret\nz 3\nn\nn 5\nbreak 0302\nx\nz\n"),
                ElementsAre("0310", "0320", "0313", "0305", "0302", "0305", "0306", "0302", "0310"));
}

TEST_P(monitor_on_each_cpu, breaks_when_the_condition_holds_and_the_ignore_count_is_used_up)
{
    EXPECT_THAT(
        stops_of("break 0306 if .X > 4\nignore 3 2\nx\nr\ndisable 3\nuntil 0320\nr x=80\nuntil 0309\nm 400 400\n"),
        ElementsAre("0306", "0320", "0309"));
    EXPECT_THAT(output, HasSubstr(".;0306 06 07 "));
    EXPECT_THAT(output, HasSubstr(":0400  81 "));
}

TEST_P(monitor_on_each_cpu, watches_stop_behind_the_access_and_traces_do_not_stop)
{
    EXPECT_THAT(stops_of("trace 0320 0321\nwatch 0400\nm 0400\nx\nx\n"), ElementsAre("0316", "0309"));
    EXPECT_THAT(output, testing::ContainsRegex("#3 .Trace. ..:0320 .*#3 .Trace. ..:0321 .*"
                                               "#4 .Watch-load. ..:0316 .*#4 .Watch-store. ..:0309 "));
}

TEST_P(monitor_on_each_cpu, watches_see_the_zero_page_and_the_stack)
{
    // STA $FB, LDA $FB, PHA and PLA at $0333, $0335, $0337 and $0338; each stops before the next.
    EXPECT_THAT(stops_of("a 0330 ldx #$ff : txs : sta $fb : lda $fb : pha : pla : jmp $0330\n"
                         "watch store 00fb\nwatch load 00fb\nwatch store 01ff\nwatch load 01ff\ng 0330\nx\nx\nx\nx\n"),
                ElementsAre("0335", "0337", "0338", "0339", "0335"));
}

TEST_P(monitor_on_each_cpu, the_computers_registers_can_be_changed_whichever_cpu_has_stopped)
{
    stops_of("del\ndev c:\nr y=77\nbreak 0 ffff\nx\nr\n");
    EXPECT_THAT(output, testing::ContainsRegex(".;0[23].. .. .. 77 "));
}

TEST(monitor_in_zyn, next_runs_through_an_interrupt_handler)
{
    const test_folder folder;
    const auto result = run_as_kernal(folder, R"(
        lda #0 : sta $02
        lda #40 : sta $dc04 : lda #0 : sta $dc05
        lda #$81 : sta $dc0d
        STOP
irq     inc $02 : lda $dc0d : rti
    )",
                                      {.commands = "f 0300 03ff ea\na 0300 lda #$19 : sta $dc0e : cli\n"
                                                   "r pc=0300\nn 40\n"});
    EXPECT_THAT(stops(result.out, 1), ElementsAre("0343"));
    EXPECT_EQ(result.ram.at(2), 1);
}

TEST(monitor_in_zyn, checkpoints_outlive_a_snapshot_a_video_bank_change_and_a_reset)
{
    const test_folder folder;
    const auto result = run_as_kernal(folder, "sta $0400\nSTOP",
                                      {.commands = "a 0300 lda #3 : sta $dd02 : inc $dd00 : sta $0400 : jmp $0300\n"
                                                   "r pc=0300\ndump \"state\"\n"
                                                   "watch store 0400; break 0305\nr pc=0\nundump \"state\"\nx\nx\n"
                                                   "reset\nundump \"missing\"\n"});
    EXPECT_THAT(stops(result.out, 1), ElementsAre("0305", "030b", testing::StartsWith("e0")));
    EXPECT_THAT(result.out, testing::ContainsRegex("#1 .Watch-store. .C:e0.*Cannot load snapshot `missing'"));
}

TEST(monitor_in_zyn, the_start_up_file_plays_on_a_machine_that_has_just_been_reset)
{
    const test_folder folder;
    const std::string kernal = folder.write("rom", assemble_rom("reset nop\nloop jmp loop\n", 0xe000, 0x2000));
    folder.write("start", "bank cpu\nd .PC .PC\nuntil e001\nbogus line\n");
    const auto result =
        run_zyn(folder, {"-kernal", kernal, "-moncommands", "start", "-initbreak", "0xe000"}, {.input = "x\na 1000\n"});
    EXPECT_EQ(result.status, 0) << "the end of input quits, in assembler mode too";
    EXPECT_THAT(result.out, testing::StartsWith("BREAK: 1 C:$e000   enabled\n.C:e000   EA         NOP\n"));
    EXPECT_THAT(stops(result.out, 0), ElementsAre("e000", "e001"));
    EXPECT_THAT(result.out, HasSubstr("ERROR -- Wrong syntax in line 4 of `start':\n  bogus line\n"));
    EXPECT_THAT(result.err, HasSubstr("ERR:syntax error in line 4 of `start'\n"));
}

TEST(monitor_in_zyn, files_and_blocks_written_to_a_disk_are_on_its_image_after_quit)
{
    const test_folder folder;
    ASSERT_EQ(run_program(folder, {"cc1541", "-n", "disk", "disk.d64"}).status, 0);
    const auto writing = run_as_kernal(folder, "STOP",
                                       {.commands = "br 1 0\nattach \"disk.d64\" 8\nf c000 c0ff 1 2 3\n"
                                                    "s \"p\" 8 c000 c0ff\ns \"OLD\" 8 1001 1004\n@ R:NEW=OLD\n"
                                                    "bw +35 0 c000\nbw +36 0 c000\n"});
    EXPECT_THAT(writing.out, HasSubstr("No disk attached\n"));
    EXPECT_THAT(writing.out, HasSubstr("Error writing track 36 sector 0\n"));
    EXPECT_THAT(writing.out, Not(HasSubstr("failed")));

    const auto reading = run_as_kernal(folder, "STOP",
                                       {.commands = "attach \"disk.d64\" 8\nl \"p\" 8\nbr +35 0 2000\nbr 12 0\n"
                                                    "> 2b 0801\nl \"NEW\" 8\nl \"OLD\" 8\n"});
    EXPECT_EQ(reading.bytes(0xc000, 256), writing.bytes(0xc000, 256));
    EXPECT_EQ(reading.bytes(0x2000, 256), writing.bytes(0xc000, 256));
    EXPECT_THAT(reading.out, HasSubstr(">0000  12 01 41 "));
    EXPECT_THAT(reading.out, HasSubstr("Loading NEW from 0801\nto 0805 (4 bytes)\n"));
    EXPECT_EQ(reading.word(0x2d), 0x0805u) << "BASIC knows where the program ends";
    EXPECT_THAT(reading.out, HasSubstr("Cannot open OLD: the drive answers 62, FILE NOT FOUND.\n"));
}

TEST(monitor_in_zyn, a_save_that_does_not_fit_leaves_no_file_on_the_disk)
{
    const test_folder folder;
    folder.write("fill", test_pattern(650 * 254));
    ASSERT_EQ(run_program(folder, {"cc1541", "-q", "-n", "disk", "-w", "fill", "disk.d64"}).status, 0);
    const auto saving = run_as_kernal(folder, "STOP", {.commands = "attach \"disk.d64\" 8\ns \"F5\" 8 1000 8fff\n"});
    EXPECT_THAT(saving.out, HasSubstr("Saving for `F5' failed: the drive answers 72, DISK FULL.\n"));

    const std::string listing = run_program(folder, {"cc1541", "disk.d64"}).out;
    EXPECT_THAT(listing, HasSubstr("14 blocks free."));
    EXPECT_THAT(listing, Not(HasSubstr("f5")));
}

// Files on a disk: the drive's answer is the reason.
TEST(monitor_in_zyn, file_commands_on_a_disk_that_fail_name_the_file_and_say_why)
{
    const test_folder folder;
    folder.write("fill", test_pattern(650 * 254));
    ASSERT_EQ(run_program(folder, {"cc1541", "-q", "-n", "disk", "-w", "fill", "disk.d64"}).status, 0);
    const std::pair<const char *, const char *> cases[] = {
        {"l \"NONE\" 8", "Cannot open NONE: the drive answers 62, FILE NOT FOUND.\n"},
        {"s \"F5\" 8 1000 8fff", "Saving for `F5' failed: the drive answers 72, DISK FULL.\n"},
        {"l \"p\" 9", "Cannot open p: unit 9 holds no disk.\n"},
    };
    std::string commands = "attach \"disk.d64\" 8\n";
    for (const auto &[command, message] : cases)
        commands += std::string(command) + '\n';
    const auto result = run_as_kernal(folder, "STOP", {.commands = commands});
    for (const auto &[command, message] : cases)
        EXPECT_THAT(result.out, HasSubstr(message)) << command;
}

// What is wrong with the file or folder that a command names.
enum class fault { missing, folder, unreadable, damaged };

// How a command uses the name.
enum class file_use { reads, writes, enters_folder };

struct file_command {
    const char *keyword; // as in the monitor's command table
    const char *command; // with %s for the name
    file_use use;
    const char *failure;           // with %s for the name, before the system's reason
    std::string damaged = {};      // a content that it cannot use; none if it takes any
    const char *damaged_said = {}; // what is said of that, with %s for the name
    const char *extension = "";
};

const std::string bad_second_line = "p 1\nbogus line\n";

// Every command that names a file or a folder. A command of the table that takes one and has no row fails the test.
const file_command file_commands[] = {
    {"attach", "attach \"%s\" 8", file_use::reads, "Cannot attach disk image `%s' to unit 8. ", "junk",
     "Cannot attach disk image `%s' to unit 8. It is no disk image of a known kind."},
    {"attach", "attach \"%s\" 1", file_use::reads, "Cannot attach tape image `%s'. ", "junk",
     "Cannot attach tape image `%s'. It is no tape image of a known kind."},
    {"attach", "attach \"%s\" 20", file_use::reads, "Cannot attach cartridge image `%s'. ", "junk",
     "Cannot attach cartridge image `%s'. It is no CRT file."},
    // A packed file is no plain one either.
    {"attach", "attach \"%s\" 9", file_use::reads, "Cannot attach disk image `%s' to unit 9. ",
     std::string{"\x1f\x8b\x08\0\0\0\0\0\0\x03\x01\x02\x03", 13},
     "Cannot attach disk image `%s' to unit 9. Its gzip data is cut short.", ".gz"},
    {"undump", "undump \"%s\"", file_use::reads, "Cannot load snapshot `%s'. ", "junk",
     "Cannot load snapshot `%s'. It is no snapshot."},
    {"load", "l \"%s\" 0", file_use::reads, "Cannot open %s: ", "x",
     "Cannot open %s: it ends before its load address."},
    {"bload", "bl \"%s\" 0 c000", file_use::reads, "Cannot open %s: "},
    {"playback", "pb \"%s\"", file_use::reads, "Playback for `%s' failed: ", bad_second_line,
     "ERROR -- Wrong syntax in line 2 of `%s':"},
    {"load_labels", "ll \"%s\"", file_use::reads, "Cannot read labels from `%s': ", bad_second_line,
     "ERROR -- Wrong syntax in line 2 of `%s':"},
    {"save", "s \"%s\" 0 c000 c010", file_use::writes, "Cannot open %s: "},
    {"bsave", "bs \"%s\" 0 c000 c010", file_use::writes, "Cannot open %s: "},
    {"save_labels", "sl \"%s\"", file_use::writes, "Saving for `%s' failed: "},
    {"record", "rec \"%s\"", file_use::writes, "Cannot create `%s': "},
    {"dump", "dump \"%s\"", file_use::writes, "Cannot write `%s': "},
    // The name takes the format's extension.
    {"screenshot", "scrsh \"%s\"", file_use::writes, "Cannot write `%s': ", {}, {}, ".bmp"},
    {"cd", "cd \"%s\"", file_use::enters_folder, "Cannot change to directory `%s': "},
    {"dir", "dir \"%s\"", file_use::enters_folder, "Couldn't open directory `%s': "},
    // The setting keeps the folder, as a disk that is not there yet, and says what is wrong with it.
    {"resourceset", "resset \"FSDevice8Dir\" \"%s\"", file_use::enters_folder, "`%s': "},
};

// It sets a setting, and the value of one may name a folder.
const std::set<std::string_view> commands_with_a_file_in_a_value = {"resourceset"};

// It answers that the map of accesses is not kept in this build, and touches no file.
const std::set<std::string_view> commands_without_a_file = {"memmapsave"};

TEST(monitor_in_zyn, every_command_that_takes_a_file_has_a_row)
{
    for (const mon_command_section &section : mon_command_sections()) {
        for (const mon_command &command : section.commands) {
            const std::string_view parameters = command.parameters;
            const bool takes_a_file = parameters.find("<filename>") != parameters.npos ||
                                      parameters.find("<directory>") != parameters.npos ||
                                      commands_with_a_file_in_a_value.contains(command.name);
            const bool has_row = std::ranges::count(file_commands, std::string_view{command.name},
                                                    [](const file_command &row) { return row.keyword; }) > 0;
            EXPECT_EQ(takes_a_file, has_row || commands_without_a_file.contains(command.name)) << command.name;
        }
    }
}

// One line on the monitor's output, and nowhere else: the file, and the system's reason or what is wrong with its
// content. Root may do anything, so the machine runs as nobody.
TEST(monitor_in_zyn, a_file_that_a_command_cannot_use_is_named_with_the_reason_once)
{
    const test_folder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    const std::string kernal = folder.write("kernal", assemble_rom(kernal_start + "STOP", 0xe000, 0x2000));
    std::filesystem::create_directory(folder.path("locked"));
    std::vector<std::string> barred; // given back their permissions at the end, so that the folder can go
    std::string input;
    std::vector<std::pair<std::string, std::string>> expected; // the file's name, and what is said of it
    for (size_t row = 0; row < std::size(file_commands); row++) {
        const file_command &each = file_commands[row];
        for (const fault kind : {fault::missing, fault::folder, fault::unreadable, fault::damaged}) {
            const std::string name = "f" + std::to_string(row) + "_" + std::to_string(int(kind)) + each.extension;
            std::string file = name;
            std::string reason;
            switch (kind) {
            case fault::missing:
                if (each.use == file_use::writes)
                    file = "gone/" + name;
                reason = "No such file or directory";
                break;
            case fault::folder:
                if (each.use == file_use::enters_folder) {
                    folder.write(name, "plain file");
                    reason = "Not a directory";
                } else {
                    std::filesystem::create_directory(folder.path(name));
                    reason = "Is a directory";
                }
                break;
            case fault::unreadable:
                if (each.use == file_use::writes) {
                    file = "locked/" + name;
                } else {
                    if (each.use == file_use::enters_folder)
                        std::filesystem::create_directory(folder.path(name));
                    else
                        folder.write(name, "locked");
                    std::filesystem::permissions(folder.path(name), std::filesystem::perms::none);
                    barred.push_back(folder.path(name));
                }
                reason = "Permission denied";
                break;
            case fault::damaged:
                if (!each.damaged_said)
                    continue;
                folder.write(name, each.damaged);
                break;
            }
            input += heap_format_string(each.command, file.c_str()) + '\n';
            expected.emplace_back(file, kind == fault::damaged
                                            ? heap_format_string(each.damaged_said, file.c_str())
                                            : heap_format_string(each.failure, file.c_str()) + reason + '.');
        }
    }
    // A folder that can be read is taken, and nothing is said of it.
    std::filesystem::create_directory(folder.path("good"));
    input += "resset \"FSDevice8Dir\" \"good\"\nresget \"FSDevice8Dir\"\n";
    std::filesystem::permissions(folder.path("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    barred.push_back(folder.path("locked"));

    // The log, which may say more, goes to a file of its own.
    argument_list command =
        joined({built_program("zyn")}, zyn_test_arguments({"-kernal", kernal, "-logfile", "z.log"}));
    if (geteuid() == 0)
        command = joined({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, command);
    const run_result result =
        run_program(folder, command, {.input = input + "quit\n", .environment = {"TMPDIR=" + folder.path()}});
    for (const std::string &path : barred)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);

    // The parser's own line for a syntax error, on standard error, names the place too.
    std::string elsewhere;
    std::istringstream err{result.err};
    for (std::string line; std::getline(err, line);) {
        if (!line.starts_with("ERR:syntax error in line 2 of `"))
            elsewhere += line + '\n';
    }
    for (const auto &[file, said] : expected) {
        EXPECT_THAT(result.out, HasSubstr(said + '\n')) << file;
        EXPECT_EQ(count_of(result.out, file + ':') + count_of(result.out, file + '\''), 1U)
            << file << " is named more than once:\n"
            << result.out;
        EXPECT_THAT(elsewhere, Not(HasSubstr(file))) << file;
    }
    EXPECT_THAT(result.out, Not(HasSubstr("Failed.")));
    // Between the prompt of the setting and that of the look at it, nothing.
    EXPECT_TRUE(std::regex_search(result.out, std::regex{R"(\) \(C:\$\w{4}\) FSDevice8Dir="good"\n)"})) << result.out;
}

TEST(monitor_in_zyn, reaches_banks_settings_and_the_screen)
{
    const test_folder folder;
    const auto result =
        run_as_kernal(folder, "lda #$14 : sta $d018 : STOP",
                      {.commands = "bank ram\n> fff0 42\nbank xyz\nm fff0 fff0\nbank cpu\nm fff0 fff0\n"
                                   "> 0400 8 9\nscreen\nio\nscreenshot \"shot\" 2\n"
                                   "resset \"Speed\" \"50\"; resset \"Speed\" \"$20\"; resget \"Speed\"; "
                                   "resget \"Nothing\"\n"});
    for (const char *text :
         {"Unknown bank name `xyz'\n", ">C:fff0  42 ", ">C:fff0  ff ", ") hi", "CIA2:\n>C:dd00 ",
          "Failed.\n`Speed' takes a decimal number, a percentage; 0 or less for no limit, not \"$20\".\nSpeed=50\n",
          "Unknown resource \"Nothing\".\n"})
        EXPECT_THAT(result.out, HasSubstr(text));
    EXPECT_TRUE(folder.exists("shot.png"));
}

// Each command that writes a host file, with the name that it is given.
struct host_writer {
    const char *command; // with %s for the name
    const char *extension;
};

constexpr host_writer host_writers[] = {
    {"s \"%s\" 0 1000 8fff", ""},    {"bs \"%s\" 0 1000 8fff", ""},   {"sl \"%s\"", ""},
    {"screenshot \"%s\" 0", ".bmp"}, {"screenshot \"%s\" 1", ".pcx"}, {"screenshot \"%s\" 2", ".png"},
    {"screenshot \"%s\" 4", ".iff"}, {"dump \"%s\"", ".osf"},         {"rec \"%s\"", ""},
};

// Less than any of the writers below writes.
constexpr rlim_t full_disk = 400;

// The commands that have every writer write a file of its own in the folder, named by the stem. The labels and the
// lines that are recorded are many, so that each writes more than a full disk takes.
std::string write_all(const std::string &folder, const std::function<std::string(size_t)> &stem)
{
    std::string commands;
    std::string lines;
    for (int label = 0; label < 50; label++) {
        const std::string number = std::to_string(1000 + label);
        commands += "al c:" + number + " .a_label_that_makes_the_table_long_" + number + "\n";
        lines += "m " + number + " " + number + "\n";
    }
    for (size_t i = 0; i < std::size(host_writers); i++) {
        const std::string name = folder + "/" + stem(i) + host_writers[i].extension;
        std::string command = host_writers[i].command;
        commands += command.replace(command.find("%s"), 2, name) + "\n";
        if (command.starts_with("rec "))
            commands += lines + "stop\n";
    }
    return commands + "quit\n";
}

// The commands run on a KERNAL of the test's own.
run_result run_commands(const test_folder &folder, const std::string &commands, rlim_t file_size_limit = 0)
{
    if (!folder.exists("test-kernal"))
        folder.write("test-kernal", assemble_rom(kernal_start + "STOP", 0xe000, 0x2000));
    return run_zyn(folder, {"-kernal", folder.path("test-kernal")},
                   {.input = commands, .file_size_limit = file_size_limit});
}

std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

TEST(monitor_in_zyn, a_write_to_a_full_disk_leaves_the_old_file_and_no_new_one)
{
    const test_folder folder;
    std::vector<std::string> old_files;
    for (size_t i = 0; i < std::size(host_writers); i++) {
        old_files.push_back("old" + std::to_string(i) + host_writers[i].extension);
        folder.write("out/" + old_files.back(), test_pattern(5000, unsigned(i)));
    }
    std::ranges::sort(old_files);
    for (const char *stem : {"old", "new"})
        run_commands(folder, write_all(folder.path("out"), [&](size_t i) { return stem + std::to_string(i); }),
                     full_disk);

    EXPECT_EQ(names_in(folder.path("out")), old_files);
    for (size_t i = 0; i < std::size(host_writers); i++) {
        EXPECT_EQ(folder.read("out/old" + std::to_string(i) + host_writers[i].extension),
                  test_pattern(5000, unsigned(i)))
            << host_writers[i].command;
    }
}

// A draft's name has to fit where its file's name fits.
TEST(monitor_in_zyn, every_writer_takes_the_longest_name_that_a_folder_allows)
{
    constexpr size_t longest = 255;
    const test_folder folder;
    folder.write("out/.keep", "");
    const auto stem = [&](size_t i) {
        const size_t length = longest - std::strlen(host_writers[i].extension);
        return std::string(length - 1, 'a' + char(i)) + std::to_string(i % 10);
    };
    for (int pass = 0; pass < 2; pass++) // the second writes over the files of the first
        run_commands(folder, write_all(folder.path("out"), stem));

    for (size_t i = 0; i < std::size(host_writers); i++) {
        const std::string name = "out/" + stem(i) + host_writers[i].extension;
        ASSERT_EQ(name.size(), 4 + longest);
        EXPECT_GT(folder.read(name).size(), full_disk) << host_writers[i].command;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("out")), {}), std::ssize(host_writers) + 1);
}

} // namespace
