#include "core/cmdline.h"
#include "core/startup/startup.h"
#include "support/machine.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <set>

using testing::HasSubstr;
using testing::Not;

namespace
{

// What is wrong with a file that an option names; a plain file is what is wrong with a folder.
enum class fault { missing, folder, unreadable, damaged, plain_file };

struct file_input {
    std::vector<fault> faults;  // the ones that the program says something of; the others are allowed
    std::string damaged;        // the content of a damaged file
    std::string damaged_reason; // what is said of it
    bool start_fails = false;   // the program ends with a non-zero status
    argument_list before = {};  // options that make the file be read
    std::string missing_reason = "No such file or directory";
    std::vector<fault> fatal = {}; // the faults that end it all the same
};

const std::vector<fault> every_fault{fault::missing, fault::folder, fault::unreadable, fault::damaged};
const std::string short_rom(100, '\x60');

file_input rom(size_t size, bool start_fails)
{
    const std::string sizes = "it is 100 bytes, not " + std::to_string(size);
    return {every_fault, short_rom, "short file, " + sizes, start_fails};
}

file_input drive_rom(const char *sizes)
{
    return {every_fault, short_rom, std::string("short file, it is 100 bytes, not ") + sizes};
}

file_input raw_cartridge(const std::string &name)
{
    return {every_fault, short_rom, "it is 100 bytes, not an image of the size that the " + name + " cartridge takes",
            true};
}

file_input disk_or_tape(const char *kind)
{
    return {every_fault, "no image", std::string("It is no ") + kind + " image of a known kind"};
}

file_input ram_image(const char *enable, int size_kb)
{
    // A missing image is made; a folder cannot be.
    return {{fault::folder, fault::damaged},
            "junk",
            "it is 4 bytes, not the " + std::to_string(size_kb) + " KB of an image",
            false,
            {enable},
            "No such file or directory",
            {fault::folder}};
}

// Every option whose argument names a file that is read. A new one without a row fails the test.
const std::map<std::string, file_input> inputs = {
    {"-kernal", rom(8192, true)},
    {"-basic", rom(8192, true)},
    {"-chargen", rom(4096, true)},
    {"-dos1541", drive_rom("16384 to 32768")},
    {"-dos1541II", drive_rom("16384 to 32768")},
    {"-dos1570", drive_rom("32768")},
    {"-dos1571", drive_rom("32768")},
    {"-dos1581", drive_rom("32768")},
    {"-dos2031", drive_rom("16384")},
    {"-dos1001", drive_rom("16384")},
    {"-dos2040", drive_rom("8192")},
    {"-dos3040", drive_rom("12288")},
    {"-dos4040", drive_rom("12288")},
    {"-profdos1571", {every_fault, short_rom, "short file, it is 100 bytes, not 8192", true}},
    {"-1", disk_or_tape("tape")},
    {"-8", disk_or_tape("disk")},
    {"-9", disk_or_tape("disk")},
    {"-10", disk_or_tape("disk")},
    {"-11", disk_or_tape("disk")},
    // Any bytes after the load address make a program.
    {"-autostart", {every_fault, "x", "It holds 1 byte, too few for a program"}},
    {"-autoload", {every_fault, "x", "It holds 1 byte, too few for a program"}},
    {"-cartcrt", {every_fault, "junk", "it is no CRT file", true}},
    {"-cart8", raw_cartridge("Generic 8KB")},
    {"-cart16", raw_cartridge("Generic 16KB")},
    {"-cartar", raw_cartridge("Action Replay")},
    {"-cartar3", raw_cartridge("Action Replay III")},
    {"-cartar4", raw_cartridge("Action Replay 4")},
    {"-cartrr", raw_cartridge("Retro Replay")},
    {"-cartide", raw_cartridge("IDE64")},
    {"-cartap", raw_cartridge("Action Power")},
    {"-cartepyx", raw_cartridge("Epyx Fastload")},
    {"-cartss4", raw_cartridge("Super Snapshot V4")},
    {"-cartss5", raw_cartridge("Super Snapshot V5")},
    {"-cartieee488", raw_cartridge("CBM IEEE488")},
    {"-cartwestermann", raw_cartridge("Westermann")},
    {"-cartstb", raw_cartridge("Structured Basic")},
    {"-cartstardos", raw_cartridge("StarDOS")},
    {"-VICIIpalette", {every_fault, "1 2 3 4\n", "too few entries, 1 found, 16 expected", true, {"-VICIIextpal"}}},
    {"-moncommands", {{fault::missing, fault::folder, fault::unreadable}, {}, {}, true}},
    // A missing settings file is the one that saving makes.
    {"-config", {{fault::folder, fault::damaged}, "junk\n", "No [C64] section."}},
    {"-keymap", {every_fault, "junk\n", "It maps no key."}},
    {"-reuimage", ram_image("-reu", 512)},
    {"-georamimage", ram_image("-georam", 512)},
    {"-ramcartimage", ram_image("-ramcart", 128)},
    {"-dqbbimage", ram_image("-dqbb", 16)},
    {"-plus60kimage", ram_image("-plus60k", 60)},
    {"-plus256kimage", ram_image("-plus256k", 256)},
    {"-256kimage", ram_image("-256k", 256)},
    // Read when the cartridge is plugged in. A missing disk image is made, and any whole sectors make a disk.
    {"-IDE64image",
     {{fault::folder, fault::unreadable, fault::damaged},
      "hello",
      "It is 5 bytes, not a whole number of 512-byte sectors",
      false,
      {"-cartide", "jam.rom"}}},
    // Their setter refuses a name where no file can be made.
    {"-mmc64bios",
     {every_fault,
      "junk",
      "It is 4 bytes, not 8192 or 8194",
      false,
      {"-mmc64"},
      "No such file or directory",
      {fault::folder, fault::unreadable}}},
    {"-mmc64image",
     {{fault::missing, fault::folder, fault::unreadable},
      {},
      {},
      false,
      {"-mmc64", "-mmc64bios", "jam.rom"},
      "No such file or directory",
      {fault::folder, fault::unreadable}}},
    // A missing flip list is one that has not been saved yet.
    {"-flipname", {{fault::folder, fault::unreadable, fault::damaged}, "junk\n", "It is no flip list"}},
};

// Every option whose argument names a folder. A folder that cannot be read is kept, as a disk yet to come.
const std::map<std::string, file_input> folder_inputs = {
    {"-fs8", {{fault::missing, fault::plain_file, fault::unreadable}}},
    {"-fs9", {{fault::missing, fault::plain_file, fault::unreadable}}},
    {"-fs10", {{fault::missing, fault::plain_file, fault::unreadable}}},
    {"-fs11", {{fault::missing, fault::plain_file, fault::unreadable}}},
};

// Files that are written, not read.
const std::set<std::string> outputs = {"-logfile",   "-prtxtdev1",   "-prtxtdev2",
                                       "-prtxtdev3", "-soundrecdev", "-sounddev"};

// The file in each case, made in the folder; for an option that names a folder, the folder.
std::string make_file(const test_folder &folder, fault kind, const file_input &input, bool names_folder)
{
    if (names_folder && kind == fault::unreadable) {
        const std::string name = folder.path("locked");
        std::filesystem::create_directory(name);
        std::filesystem::permissions(name, std::filesystem::perms::none);
        return name;
    }
    switch (kind) {
    case fault::missing: return folder.path("missing.bin");
    case fault::folder: std::filesystem::create_directory(folder.path("a_folder")); return folder.path("a_folder");
    case fault::unreadable: {
        const std::string name = folder.write("locked.bin", short_rom);
        std::filesystem::permissions(name, std::filesystem::perms::none);
        return name;
    }
    case fault::damaged: return folder.write("damaged.bin", input.damaged);
    case fault::plain_file: return folder.write("plain.bin", short_rom);
    }
    return {};
}

std::string reason_of(fault kind, const file_input &input)
{
    switch (kind) {
    case fault::missing: return input.missing_reason;
    case fault::folder: return "Is a directory";
    case fault::unreadable: return "Permission denied";
    case fault::damaged: return input.damaged_reason;
    case fault::plain_file: return "Not a directory";
    }
    return {};
}

} // namespace

TEST(file_inputs, every_option_that_names_a_file_has_a_row)
{
    ASSERT_EQ(startup_register_resources(), 0);
    ASSERT_EQ(startup_register_options(), 0);
    const std::vector<std::string> options = cmdline_file_options();
    for (const std::string &option : options)
        EXPECT_TRUE(inputs.contains(option) || outputs.contains(option)) << option << " has no row";
    for (const auto &[option, input] : inputs)
        EXPECT_EQ(std::ranges::count(options, option), 1) << option << " names no file";

    const std::vector<std::string> folder_options = cmdline_folder_options();
    for (const std::string &option : folder_options)
        EXPECT_TRUE(folder_inputs.contains(option)) << option << " has no row";
    for (const auto &[option, input] : folder_inputs)
        EXPECT_EQ(std::ranges::count(folder_options, option), 1) << option << " names no folder";
}

// The terminal says the reason once, whether the log is shown there or in a file of its own, and the log file keeps
// it. Root reads every file, so an unreadable one is tried by a program that runs as nobody.
TEST(file_inputs, a_file_that_cannot_be_used_is_named_with_the_reason_on_standard_error)
{
    const std::string stop_kernal = "jam.rom";
    std::map<std::string, file_input> all = inputs;
    all.insert(folder_inputs.begin(), folder_inputs.end());
    for (const auto &[option, input] : all) {
        for (const fault kind : input.faults) {
            for (const bool log_file : {false, true}) {
                const test_folder folder;
                std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
                folder.write(stop_kernal, assemble_rom("reset STOP", 0xe000, 0x2000));
                const std::string file = make_file(folder, kind, input, folder_inputs.contains(option));
                argument_list arguments = input.before;
                if (option != "-kernal")
                    arguments = joined({"-kernal", folder.path(stop_kernal)}, arguments);
                if (log_file)
                    arguments = joined(arguments, {"-logfile", "z.log"});
                arguments = joined(arguments, {option, file});
                argument_list command = joined({built_program("zyn")}, zyn_test_arguments(arguments));
                if (kind == fault::unreadable && geteuid() == 0)
                    command = joined({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, command);
                const run_result result = run_program(folder, command, {.input = "quit\n"});

                SCOPED_TRACE(option + " " + file + (log_file ? " with a log file" : ""));
                const std::string reason = reason_of(kind, input);
                EXPECT_THAT(result.err, HasSubstr(file)) << result.err;
                EXPECT_EQ(count_of(result.err, reason), 1) << result.err;
                if (log_file) {
                    EXPECT_THAT(folder.read_text("z.log"), HasSubstr(reason)) << result.err;
                }
                EXPECT_EQ(result.status != 0, input.start_fails || std::ranges::count(input.fatal, kind) > 0)
                    << result.err;
                // A start that ends puts nothing in the file's place.
                if (result.status != 0) {
                    EXPECT_THAT(result.err, Not(HasSubstr(" is used"))) << result.err;
                }
            }
        }
    }
}

// Where no file is named, or the folder of one is missing, the reason is that one, not what an empty name or the
// folder would give.
TEST(file_inputs, one_that_is_not_there_is_said_with_the_true_reason)
{
    const struct {
        argument_list arguments;
        std::string said;
    } cases[] = {
        {{"-mmc64"}, "Cannot load the MMC64's BIOS. No file is named for it."},
        {{"-logfile", "no_folder/z.log"},
         "Cannot startup logging system.\nCannot open log file `no_folder/z.log': No such file or directory."},
    };
    for (const auto &[arguments, said] : cases) {
        const test_folder folder;
        folder.write("jam.rom", assemble_rom("reset STOP", 0xe000, 0x2000));
        const run_result result =
            run_zyn(folder, joined({"-kernal", folder.path("jam.rom")}, arguments), {.input = "quit\n"});
        EXPECT_THAT(result.err, HasSubstr(said)) << result.err;
        EXPECT_THAT(result.err, Not(HasSubstr("Is a directory"))) << result.err;
    }
}
