/*
 * Checks the monitor's command language: numbers, expressions, error messages, prompts, help, and
 * the files that hold commands or labels. Most tests feed single lines through run or
 * expect_dialogue; those that depend on prompts, repetition or recording use visit. Settings such
 * as the radix, and assembler mode, last from one line to the next, so the order of the lines
 * within a test matters.
 */
#include "flat_monitor.h"

#include "monitor/commands.h"
#include "support/files.h"

#include <random>

using testing::HasSubstr;
using testing::StartsWith;

namespace
{

using monitor_language = flat_monitor;

TEST_F(monitor_language, reads_numbers_in_the_default_radix_unless_their_digits_or_signs_say_otherwise)
{
    // Digits that do not fit the default radix move the number to a larger one. With radix b, 10
    // is 2, 12 is octal and gives 10, and 18 is decimal; with radix d, 1f is hexadecimal and gives
    // 31. A sign in front, as in +10 or &10, settles the radix by itself.
    in_own_process([&] {
        expect_dialogue({
            {"p 10; p $10; p +10; p &10; p %10; p a", "\t16\n\t16\n\t10\n\t8\n\t2\n\t10\n"},
            {"radix d; p 10; p 1f; radix", "\t10\n\t31\nDefault radix is Decimal\n"},
            {"radix o; p 10; p 19", "\t8\n\t19\n"},
            {"radix b; p 10; p 12; p 18; p 10000001", "\t2\n\t10\n\t18\n\t129\n"},
        });
    });
}

TEST_F(monitor_language, works_out_expressions_without_trapping)
{
    // Subtraction groups from the left: 14 - 1 - 1 is 12, not 14. The odd cases have fixed
    // answers: a division by zero gives 1, a number that is too large becomes the largest int, and
    // the smallest int divided by -1 stays as it is, since its true quotient does not fit.
    in_own_process([&] {
        expect_dialogue({
            {"p 2*3 + 4", "\t10\n"},
            {"p 2 + 3*4 - 1 - 1", "\t12\n"},
            {"p (2 + 3)*4/3", "\t6\n"},
            {"p 10/0", "\t1\n"},
            {"p $ffffffffffffffffffff", "\t2147483647\n"},
            {"p (0 - $7fffffff - 1)/(0 - 1)", "\t-2147483648\n"},
            {"~ 300", "+768\n$0300\n0001400\n0011 00000000\n"},
            {"~ 5", "+5\n$05\n0005\n00000101\n"},
            {"~ 1000", "+4096\n$1000\n0010000\n00010000 00000000\n"},
        });
    });
}

TEST_F(monitor_language, names_each_error_and_points_at_its_place)
{
    in_own_process([&] {
        // The column counts from 0, or from just behind the semicolon before the failing command:
        // in "radix d; m 100010ff" the number stands at 3. When something is missing at the end,
        // it is the line's length, as in "p (1" with 4.
        const struct {
            std::string line;
            std::string message;
            size_t column;
        } cases[] = {
            {"p 1+2", "Unexpected token:", 3},
            {"io 1", "Unexpected token:", 3},
            {"r; x", "Unexpected token:", 1},
            {"delete $1", "Unexpected token:", 7},
            {"break 1000 if .a == 0", "Unexpected token:", 14},
            {"enable 1f", "Checkpoint number expected:", 7},
            {"p (1", "')' expected:", 4},
            {"cond 1 if .A ==", "Compare operation missing an operand:", 15},
            {"l prog 8", "Expecting a filename:", 2},
            {"l \"prog\"", "Expecting a device number.", 8},
            {"s \"prog\" 8", "Expecting an address.", 10},
            {"m 1000 10000", "Address too large:", 7},
            {"command 1 r", "Expecting a string.", 10},
            {"d .nowhere", "Found an undefined label.", 2},
            {"m1000", "Wrong syntax:", 5},
            {"MEM 1000", "Wrong syntax:", 4},
            {"> 1000 1; zzz 1", "Wrong syntax:", 5},
            {"radix d; m 100010ff", "Address too large:", 3},
        };
        // The two extra blanks match the indent of the echoed line.
        for (const auto &[line, message, column] : cases)
            EXPECT_EQ(run(line), "ERROR -- " + message + "\n  " + line + "\n" + std::string(column, ' ') + "  ^\n");
        EXPECT_EQ(computer.ram[0x1000], 1) << "a later error does not undo a command";
    });
}

TEST_F(monitor_language, refuses_an_overlong_data_list_and_keeps_none_of_it)
{
    in_own_process([&] {
        EXPECT_EQ(run("> 1000 \"" + std::string(256, 'a') + "\""), "");
        EXPECT_THAT(run("> 2000 \"" + std::string(256, 'a') + "\" 1"), StartsWith("ERROR"));
        run("> 3000 7");
        // 256 bytes are the most that a list takes: the last one lands at $10ff, and $1100 stays
        // untouched.
        EXPECT_EQ(computer.bytes(0x10ff, 2), (byte_vector{'a', 0}));
        EXPECT_EQ(computer.ram[0x2000], 0);
        // A byte left over from the refused list would show up next to the 7.
        EXPECT_EQ(computer.bytes(0x3000, 2), (byte_vector{7, 0}));
    });
}

TEST_F(monitor_language, prompts_repeats_the_last_line_and_stops_reading_at_exit)
{
    in_own_process([&] {
        computer.registers.pc = 0x1234;
        drive.registers.pc = 0x0500;
        // The first empty line has nothing to repeat; the second repeats "p 1". In assembler mode
        // an empty line ends the mode instead, and the one after it repeats nothing. The prompt
        // then shows $0301, where assembly stopped, not the drive's pc. "p 2" prints nothing
        // because "x" comes before it.
        EXPECT_EQ(visit({"", "p 1", "", "dev 8:", "a 300", "nop", "", "", "dev 11:", "x; p 2"}),
                  "\n** Monitor\n"
                  "(C:$1234) \n"
                  "(C:$1234) p 1\n\t1\n"
                  "(C:$1234) \n\t1\n"
                  "(C:$1234) dev 8:\nSetting default device to `Disk8'\n"
                  "(8:$0500) a 300\n"
                  ".0300  nop\n"
                  ".0301  \n"
                  "(8:$0301) \n"
                  "(8:$0301) dev 11:\nSetting default device to `Disk11'\n"
                  "(11:$0000) x; p 2\n");
        EXPECT_EQ(drive.ram[0x300], 0xea);
    });
}

TEST_F(monitor_language, leaves_when_the_window_is_closed_in_assembler_mode)
{
    in_own_process([&] {
        // If "exit" were taken for an instruction, the visit would ask for a third line and abort
        // in read_line.
        visit({"a 300", "exit"});
        // The mode must not outlive the visit, or this line would be read as an instruction.
        EXPECT_EQ(run("p 1"), "\t1\n");
    });
}

TEST_F(monitor_language, explains_every_command_under_both_its_names)
{
    in_own_process([&] {
        const std::string list = run("help");
        for (const mon_command_section &section : mon_command_sections()) {
            for (const mon_command &command : section.commands) {
                EXPECT_THAT(list, HasSubstr(command.name));
                const std::string help = run(std::string{"help "} + command.name);
                EXPECT_THAT(help, StartsWith(std::string{"\nSyntax: "} + command.name + " "));
                // A command without an abbreviation has an empty string here, not a null pointer.
                if (*command.short_name) {
                    EXPECT_EQ(run(std::string{"?"} + command.short_name), help);
                }
            }
        }
        EXPECT_THAT(run("help M"),
                    StartsWith("\nSyntax: mem [<data_type>] [<address_opt_range>]\nAbbreviation: m\n\n"));
        // Help ignores case, as "M" shows, but does not complete a name: "me" is not taken for
        // "mem".
        EXPECT_EQ(run("help me"), "Command `me' unknown.\n");
    });
}

TEST_F(monitor_language, survives_huge_lines)
{
    in_own_process([&] {
        // Gives at least 100000 characters. Deep nesting, long chains and endless digits must
        // neither exhaust the stack nor overflow a number or a buffer.
        const auto repeated = [](const std::string &text) {
            std::string line;
            while (line.size() < 100000)
                line += text;
            return line;
        };
        EXPECT_THAT(run("p " + repeated("(")), StartsWith("ERROR -- Wrong syntax:"));
        EXPECT_THAT(run("break 0 if " + repeated("(")), StartsWith("ERROR -- Wrong syntax:"));
        EXPECT_THAT(run("break 0 if 1" + repeated("==1")), StartsWith("BREAK: 1"));
        EXPECT_EQ(run("p 1" + repeated("*1")), "\t1\n");
        EXPECT_EQ(run(repeated("> 0 1;")), "");
        EXPECT_THAT(run("m " + repeated("9")), StartsWith("ERROR -- Address too large:"));
        // The input must not serve as a format string when it is echoed, and \xff is a negative
        // value where char is signed.
        EXPECT_THAT(run(repeated("%s\xff")), StartsWith("ERROR -- Wrong syntax:"));
    });
}

TEST_F(monitor_language, survives_any_jumble_of_its_words)
{
    in_own_process([&] {
        const std::vector<std::string> commands = {"a",   "al",  "bank", "break", "bt", "c", "cond", "command", "d",
                                                   "del", "dev", "dl",   "f",     "h",  "i", "io",   "m",       "ms",
                                                   "p",   "r",   "rad",  "t",     "w",  ">", "~",    "name =",  "lda"};
        const std::vector<std::string> words = {
            "0",   "1", "ff", "$ff", "+9", "00000010", "c:", "8:", "9:",   ",",   ";",
            "(",   ")", "#",  ":",   "\"", "\"\"",     "xx", "if", ".A",   "==",  ".l",
            ".PC", "a", "x",  "=",   "d",  "hl",       "-",  "*",  "\x80", "sta", "load"};
        // The default seed is fixed, so the same 4000 lines are made in every run and a failure
        // can be repeated.
        std::mt19937 random;
        for (int round = 0; round < 4000; ++round) {
            std::string line = commands[random() % commands.size()];
            for (unsigned count = random() % 5; count > 0; --count)
                line += " " + words[random() % words.size()];
            // The answer does not matter here, only that the monitor is still running after it.
            run(line);
        }
        // The jumble may have ended in assembler mode; an empty line leaves it.
        run("");
        // The plus sign makes the number decimal, whatever default radix the jumble has left
        // behind.
        EXPECT_EQ(run("p +7"), "\t7\n");
    });
}

using monitor_command_files = flat_monitor;

TEST_F(monitor_command_files, a_recording_plays_back_up_to_its_stop)
{
    in_own_process([&] {
        const test_folder folder;
        const std::string name = folder.path("commands");
        visit({"rec \"" + name + "\"", "p 1", "", "stop", "p 2", "x"});
        // The empty line is recorded as the command that it repeats, and "p 2" comes after the
        // stop.
        EXPECT_EQ(folder.read_text("commands"), "p 1\np 1\nstop\n");
        // The file plays only after the whole line has run, so the 3 is printed first.
        EXPECT_EQ(run("pb \"" + name + "\"; p 3"), "\t3\n\t1\n\t1\n");
        // Writing to /dev/full fails with "No space left on device". The recording ends at its
        // first line, but that line is still carried out.
        EXPECT_THAT(visit({"rec \"/dev/full\"", "p 1", "stop", "x"}),
                    HasSubstr("Error while recording commands to `/dev/full': No space left on device. Output file "
                              "closed.\n\t1\n"
                              "(C:$0000) stop\nNo file is currently being recorded.\n"));
    });
}

TEST_F(monitor_command_files, playback_takes_whole_lines_and_ends_a_recursion)
{
    in_own_process([&] {
        const test_folder folder;
        // One line is longer than 300 characters and ends in CR LF, one is empty, and the last has
        // no line end. The empty one must not repeat the line before it, or a second 5 would be
        // printed.
        const std::string name = folder.write("lines", "p 1" + std::string(300, ' ') + "* 5\r\n\np 12");
        EXPECT_EQ(run("pb \"" + name + "\""), "\t5\n\t18\n");

        const std::string loop = folder.path("loop");
        folder.write("loop", "p 1\npb \"" + loop + "\"\n");
        // Each level prints 1 and then plays the file again: eight levels run and the ninth is
        // refused.
        EXPECT_EQ(run("pb \"" + loop + "\""),
                  "\t1\n\t1\n\t1\n\t1\n\t1\n\t1\n\t1\n\t1\nPlayback for `" + loop + "' failed (recursion > 8).\n");
        EXPECT_EQ(run("pb \"/dev/zero\""), "Playback for `/dev/zero' failed: No such device or address.\n");
    });
}

TEST_F(monitor_command_files, labels_move_share_addresses_and_come_back_from_their_file)
{
    in_own_process([&] {
        const test_folder folder;
        const std::string name = folder.path("labels");
        // A listing shows the newest label first, and moving .one makes it the newest. Saving
        // keeps the order of the listing, so loading, which adds .two last, turns it round. The
        // file has no radix signs: 1000 must be read as $1000 even under "radix d", and "p 10"
        // shows that the decimal setting is back afterwards.
        expect_dialogue({
            {"al 1000 .one; al 1000 .one", ""},
            {"two = $1000 ; a comment", "Warning: label(s) for address $1000 already exist.\n"},
            {"al 2000 .one", "Changing address of label .one from $1000 to $2000\n"},
            {"al 8:300 .job; al 0 .PC", "Error: .PC is a reserved label.\n"},
            {"shl; shl 8:", "$2000 .one\n$1000 .two\n$0300 .job\n"},
            {"sl \"" + name + "\"", "Saving symbol table to `" + name + "'...\n"},
            {"dl .one; dl .two; dl .two; shl", "Symbol .two not found.\n"},
            {"radix d; ll \"" + name + "\"", ""},
            {"shl; p 10", "$1000 .two\n$2000 .one\n\t10\n"},
            {"sl \"/dev/full\"",
             "Saving symbol table to `/dev/full'...\nSaving for `/dev/full' failed: No space left on "
             "device.\n"},
        });
        // The drive's .job is missing, since the command saves the labels of the default device.
        EXPECT_EQ(folder.read_text("labels"), "al C:2000 .one\nal C:1000 .two\n");
    });
}

TEST_F(monitor_command_files, a_label_file_cannot_write_files_by_any_route)
{
    in_own_process([&] {
        const test_folder folder;
        const std::string save = "bs \"" + folder.path("victim") + "\" 0 0 1\n";
        const std::string inner = folder.write("inner", save);
        const std::string labels =
            folder.write("labels", save + "pb \"" + inner + "\"\nbreak 0\ncommand 1 \"p 1\"\nal 10 .last\n");

        EXPECT_THAT(run("ll \"" + labels + "\""),
                    HasSubstr("Command `command' is not allowed in a label file: line 4 of `" + labels + "'.\n"));
        EXPECT_FALSE(folder.exists("victim"));
        // Refused lines do not end the loading: the label in the last line still arrives.
        EXPECT_EQ(run("shl"), "$0010 .last\n");
        // The same file writes when it is played directly, so the save command itself works and it
        // was the label file that held it back.
        run("pb \"" + inner + "\"");
        EXPECT_TRUE(folder.exists("victim"));
    });
}

} // namespace
