/*
 * Forks a child to run the body and turns the way it ended into failures of the calling test. The
 * child can report only through its exit code, since what its copy of GoogleTest records stays in
 * the child. Meanwhile the parent polls until a deadline, and it kills the child's process group
 * when that passes.
 */
#include "support/own_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The rest of the test's limit is for what it does around the child.
const int own_process_time_limit_seconds = ORBA_TEST_TIME_LIMIT * 4 / 5;

namespace
{

std::string current_test_name()
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + '.' + test->name() : "the test";
}

// Whether the child ended before the deadline, with its status.
bool ended_in_time(pid_t child, std::chrono::steady_clock::time_point deadline, int &status)
{
    // The pause doubles from 1 ms (1, 2, 4, 8, 16) and then stays at 20 ms, so a short body costs
    // little waiting and a long one little polling.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0 && errno != EINTR) {
            ADD_FAILURE() << "the test's process was lost: " << std::strerror(errno);
            status = 0;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

} // namespace

void in_own_process(const std::function<void()> &body, int time_limit_seconds)
{
    // Text still buffered at the fork would be in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "no child process";
    if (child == 0) {
        // A group of its own, so that the programs it starts end with it; and it ends with the test's process.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that ends after the call. If the parent was gone
        // before, the child already has another parent, and this catches it.
        if (getppid() != parent)
            _exit(1);
        try {
            body();
        } catch (...) {
            ADD_FAILURE() << "the test threw";
        }
        std::fflush(nullptr);
        // Unlike exit, this runs none of the exit handlers and static destructors that the child
        // copied from the test's process.
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    // Both processes set the group, so it exists whichever runs first, and the kill of the whole
    // group below can rely on it.
    setpgid(child, child);
    int status = 0;
    if (!ended_in_time(child, std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds), status)) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ADD_FAILURE() << current_test_name() << " ran out of time: its process was ended after " << time_limit_seconds
                      << " s";
        return;
    }
    EXPECT_TRUE(WIFEXITED(status)) << "the test's process ended with signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 0, 0) << "a check failed in the test's process";
}
