/*
 * Checks the time limits of the test support itself, by giving them something that hangs. One test
 * runs a hanging body through in_own_process() and catches the failure it reports; the other hands
 * small shell scripts, which print what a test program would, to scripts/test-whole. Both look for
 * the name of the test that hung.
 */
#include "support/own_process.h"
#include "support/programs.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using testing::HasSubstr;

namespace
{

// Whether the process has gone, or is only waiting to be reaped by whoever took it over.
bool has_ended(pid_t process)
{
    // The line begins with the process number, the name in parentheses and the state. Splitting at
    // blanks finds the state as long as the name holds none, as with "(sleep)". A missing file
    // makes the reading fail, which counts as ended.
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
}

} // namespace

TEST(own_process, ends_a_body_that_hangs_with_what_it_started_and_names_the_test)
{
    const test_folder folder;
    const std::string started = folder.path("started");
    testing::TestPartResultArray failures;
    const auto start = std::chrono::steady_clock::now();
    {
        // Catches the expected failure so that it does not fail this test. The enclosing block
        // ends the interception before the checks below, whose failures must count.
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        in_own_process(
            [&] {
                const pid_t program = fork();
                if (program == 0) {
                    execlp("sleep", "sleep", "600", nullptr);
                    // Reached if sleep could not be started; leaves at once, without running on
                    // into the test's code in the forked copy.
                    _exit(127);
                }
                // The number goes through a file because the body's variables live in another
                // process. The temporary stream closes at the end of the statement, so the number
                // is written before the endless wait.
                std::ofstream(started) << program;
                for (;;)
                    pause();
            },
            1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Stops the test here if nothing was caught, since the next line reads the first result.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_THAT(failures.GetTestPartResult(0).message(),
                HasSubstr("own_process.ends_a_body_that_hangs_with_what_it_started_and_names_the_test ran out of "
                          "time: its process was ended after 1 s"));

    const pid_t program = std::stoi(folder.read_text("started"));
    EXPECT_TRUE(comes_true([&] { return has_ended(program); }, 10)) << "sleep " << program << " was left running";
}

// Each program of a whole run has a time limit too, and a program that runs past it is named with the test it was in.
TEST(whole_run, ends_a_program_past_its_limit_and_names_it_with_its_test)
{
    const std::string first_test = "echo '[ RUN      ] suite.first'; echo '[       OK ] suite.first (0 ms)'; ";
    // The hanging script has reported its first test as OK, so the one named must be the last that
    // was begun, suite.hangs.
    const std::tuple<const char *, std::string, int, const char *> cases[] = {
        {"passing_tests", first_test + "echo '[  PASSED  ] 1 test.'", 0, "passing_tests: [  PASSED  ] 1 test.\n"},
        {"failing_tests", first_test + "exit 1", 1, "failing_tests failed, order unknown\n"},
        {"hanging_tests", first_test + "echo '[ RUN      ] suite.hangs'; exec sleep 600", 1,
         "hanging_tests ran out of its 1 s, in suite.hangs; order unknown\n"},
    };
    for (const auto &[name, script, status, line] : cases) {
        const test_folder folder;
        const std::string program = folder.write(name, "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);

        const run_result result = run_program(folder, {test_project_path("scripts/test-whole"), "1", program});
        EXPECT_EQ(result.status, status) << name;
        EXPECT_THAT(result.out, testing::EndsWith(line)) << result.err;
    }
}
