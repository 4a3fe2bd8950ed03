/*
 * Runs the built program in temporary folders and judges its start and end from outside. What it
 * decided early, such as the configuration, the log or the SID player, shows in the files that
 * appear, the exit status, the output and the emulated RAM. Where something has to happen while a
 * program is running, a shell script starts it in the background, polls for a file or a log line
 * that proves it is up, and then acts. The script's own status or output carries the result back
 * to the test.
 */
#include "core/util.h"
#include "support/machine.h"

#include <filesystem>
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

using testing::HasSubstr;
using testing::Not;

TEST(startup, options_win_over_the_configuration_and_a_broken_one_is_ignored)
{
    // In the second case the file's value inversion of 1 stays in force beside the options: bytes
    // alternate ff 00, and the pattern inversion of 2 flips the next pair to 00 ff. The start
    // value 300 ends as 0xff, so it is limited, not cut to its low byte, 0x2c. In the third, the
    // valid line before the broken one is dropped too, or RAM would hold 0xaa.
    const std::tuple<const char *, argument_list, byte_vector> cases[] = {
        {"[C64]\nRAMInitStartValue=170\nRAMInitValueInvert=2\n", {}, {0xaa, 0xaa, 0x55, 0x55}},
        {"[C64]\nRAMInitValueInvert=1\n",
         {"-raminitpatterninvert", "2", "-raminitstartvalue", "300"},
         {0xff, 0, 0, 0xff}},
        {"[C64]\nRAMInitStartValue=170\nbroken\n", {}, {0, 0, 0, 0}},
    };
    for (const auto &[configuration, options, ram] : cases) {
        const test_folder folder;
        folder.write("orba2.cfg", configuration);
        EXPECT_EQ(run_as_kernal(folder, "STOP", {options}).bytes(0x4000, 4), ram) << configuration;
    }
}

TEST(startup, the_log_goes_to_the_named_file)
{
    const test_folder folder;
    const machine_result result = run_as_kernal(folder, "STOP", {{"-logfile", "my.log"}});
    EXPECT_THAT(folder.read_text("my.log"), HasSubstr("*** ORBA Version 2.1 ***"));
    EXPECT_THAT(folder.read_text("my.log"), HasSubstr("Vsync: Orba shutdown triggered.\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("ORBA Version")));

    // A device is written to, not emptied.
    EXPECT_THAT(run_as_kernal(folder, "STOP", {{"-logfile", "/dev/null"}}).err, Not(HasSubstr("logging")));
}

TEST(startup, a_second_program_shares_the_log_and_a_named_log_leaves_the_default_one_alone)
{
    // The log that matters lies beside the program, so the program gets a folder of its own.
    const test_folder folder;
    std::filesystem::create_directory(folder.path("bin"));
    for (const std::string file : {"zyn", "liborba2.so"})
        std::filesystem::copy_file(built_program(file), folder.path("bin/" + file));
    const std::string log = "bin/orba2.log";
    const std::string banner = "*** ORBA Version 2.1 ***";
    // Counts whole lines equal to the text, so a banner run together with another program's output
    // does not count.
    const auto count = [&](const std::string &file, const std::string &text) {
        const std::string lines = folder.read_text(file);
        return std::ranges::count(util_split(lines, '\n'), text);
    };
    argument_list command = zyn_test_arguments({"+warp"});
    command.insert(command.begin(), folder.path("bin/zyn"));
    argument_list ending = command;
    // Besides ending this command, this writes the file `jam`, which the script below names for
    // its second program.
    ending.insert(ending.end(), {"-kernal", folder.write("jam", assemble_rom("reset STOP", 0xe000, 0x2000))});

    folder.write(log, "earlier\n");
    argument_list named = ending;
    named.insert(named.end(), {"-logfile", "named.log"});
    run_program(folder, named);
    EXPECT_EQ(folder.read_text(log), "earlier\n");
    EXPECT_THAT(folder.read_text("named.log"), HasSubstr(banner));

    // The first runs on until the second has come and gone.
    for (const std::string &shared : {log, std::string("named.log")}) {
        SCOPED_TRACE(shared);
        folder.write(shared, "earlier\n");
        // The second program runs in the foreground, so it has ended before the first is killed.
        // The script's status is that of the last `wait`, the first program's; the second one's
        // end shows in the count of "Exiting..." lines. The extra "sh" in the command fills $0, so
        // that "$@" begins with the program.
        const std::string script =
            R"("$@" & until grep -qs RESET )" + shared + R"(; do sleep 0.01; done; "$@" -kernal jam; kill $!; wait $!)";
        argument_list both{"sh", "-c", script, "sh"};
        both.insert(both.end(), command.begin(), command.end());
        if (shared != log)
            both.insert(both.end(), {"-logfile", shared});
        EXPECT_EQ(run_program(folder, both).status, 0);
        EXPECT_EQ(count(shared, banner), 2);
        EXPECT_EQ(count(shared, "Exiting..."), 2);
        // The old text must go, yet both banners must stay: the first program empties the log and
        // the second may not.
        EXPECT_EQ(count(shared, "earlier"), 0);
        // Truncating a file under a writer that keeps its old offset leaves a gap that reads as
        // zero bytes.
        EXPECT_EQ(folder.read_text(shared).find('\0'), std::string::npos);
    }

    run_program(folder, ending);
    // The log still holds the two banners of the shared run, so a count of one shows that a
    // program running alone starts it afresh.
    EXPECT_EQ(count(log, banner), 1);
}

// The configuration, the log and the SID player are chosen before the options are parsed, but by the same reading of
// them: a name shortened as far as it stays unique, and nothing behind "--" or taken as another option's argument.
TEST(startup, options_read_before_the_rest_mean_what_the_parser_takes_them_for)
{
    // The three flags are what the run must show from outside; a null complaint means that it must
    // succeed.
    struct early_case {
        argument_list arguments;
        bool configuration_read;
        bool log_named;
        bool player;
        const char *complaint;
    };
    const early_case cases[] = {
        {{"-config", "my.cfg"}, true, false, false, nullptr},
        {{"-conf", "my.cfg"}, true, false, false, nullptr},
        {{"-con", "my.cfg"}, false, false, false, "Option '-con' is ambiguous."},
        {{"-flipname", "-config", "my.cfg"}, false, false, false, "Extra arguments on command-line:  -help"},
        {{"--", "-config", "my.cfg"}, false, false, false, "Extra arguments on command-line:  my.cfg -help"},
        {{"-logfile", "my.log"}, false, true, false, nullptr},
        {{"-logf", "my.log"}, false, true, false, nullptr},
        {{"-log", "my.log"}, false, false, false, "Option '-log' is ambiguous."},
        {{"-melo"}, false, false, true, nullptr},
        {{"-mel"}, false, false, true, nullptr},
        {{"-m"}, false, false, false, "Option '-m' is ambiguous."},
        {{"-flipname", "-melo"}, false, false, false, nullptr},
        // The player has no configuration.
        {{"-me", "-config", "my.cfg"}, false, false, true, "Unknown option '-config'."},
    };
    for (const early_case &test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.arguments));
        const test_folder folder;
        // The configuration names a log of its own, so the file from.cfg appears just when my.cfg
        // was read.
        folder.write("my.cfg", "[C64]\nLogFileName=from.cfg\n");
        argument_list command = joined({built_program("zyn")}, test.arguments);
        // Makes a run whose options are accepted print the list and end by itself. Behind "--" it
        // is one more extra argument, as the complaint expected there shows.
        command.push_back("-help");

        const run_result result = run_program(folder, command);
        EXPECT_EQ(folder.exists("from.cfg"), test.configuration_read);
        EXPECT_EQ(folder.exists("my.log"), test.log_named);
        if (test.complaint) {
            EXPECT_EQ(result.status, 255);
            EXPECT_THAT(result.err, HasSubstr(test.complaint));
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out.find("-tune") != std::string::npos, test.player) << "the list of options";
        }
    }
}

TEST(signals, end_the_program_in_order_or_report_a_crash)
{
    const std::tuple<const char *, int, const char *> cases[] = {
        {"TERM", 0, "Orba shutdown triggered."},
        {"INT", 0, "Orba shutdown triggered."},
        {"HUP", 0, "Orba shutdown triggered."},
        {"ILL", 255, "Received signal 4 (SIGILL). Orba will be closed."},
    };
    for (const auto &[signal, status, message] : cases) {
        const test_folder folder;
        // The signal's name is passed as $0, so `kill -$0` becomes `kill -TERM`. The shell starts
        // background commands with SIGINT ignored, so the INT case depends on the program setting
        // its own handler.
        const std::string script = R"("$@" & until grep -qs RESET log; do sleep 0.01; done; kill -$0 $!; wait $!)";
        argument_list command{"sh", "-c", script, signal, built_program("zyn")};
        std::ranges::copy(zyn_test_arguments({"+debug", "-logfile", "log"}), std::back_inserter(command));

        const run_result result = run_program(folder, command);
        // A program killed by the signal itself would give 128 plus its number, 143 for TERM or
        // 132 for ILL; 0 and 255 show that it handled the signal and exited.
        EXPECT_EQ(result.status, status) << signal;
        EXPECT_THAT(folder.read_text("log") + result.err, HasSubstr(message));
    }
}

TEST(signals, end_the_program_within_a_second_while_it_unpacks)
{
    const test_folder folder;
    // Takes the place of bzip2: it reports that it was started and then hangs. With `exec` the
    // sleep replaces the shell, so no further process is left behind it.
    folder.write("bin/bzip2", "#!/bin/sh\ntouch started\nexec sleep 60\n");
    std::filesystem::permissions(folder.path("bin/bzip2"), std::filesystem::perms::owner_all);
    folder.write("game.d64.bz2", "BZh9");

    // Prints the milliseconds from the signal to the end.
    const std::string script = R"("$@" & until [ -e started ]; do sleep 0.01; done; start=$(date +%s%N); )"
                               R"(kill -TERM $!; wait $!; echo $(( ($(date +%s%N) - start) / 1000000 )))";
    argument_list command{"sh", "-c", script, "sh", built_program("zyn")};
    std::ranges::copy(zyn_test_arguments({"game.d64.bz2"}), std::back_inserter(command));
    // The folder's bin comes first in PATH, so its bzip2 is found before the system's. The limit
    // of 20 s cuts the run off long before the sleep of 60 s could end and let a waiting program
    // go on.
    const run_result result = run_program(
        folder, command, {.environment = {"PATH=" + folder.path("bin") + ":/usr/bin:/bin"}, .time_limit_seconds = 20});
    EXPECT_LT(std::stoi(result.out), 1000) << result.err;
}
