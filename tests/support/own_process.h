// For the tests of what a process holds once: a whole machine, which a process can start only once, and the monitor,
// whose checkpoints, labels and settings belong to the process. The body runs in a child, a copy of the test's process
// as it stands, so that it leaves nothing behind for the next test, whatever order the tests run in.
#pragma once

#include <functional>

// Long enough for the slowest body under the sanitizers on a busy machine, and short of the limit that CTest sets for
// the whole test, so that the test that hung is named however it runs.
extern const int own_process_time_limit_seconds;

// Fails the test if the body fails a check, crashes, ends the child in any other way than by returning, or runs past
// the time limit, when the child and what it started are ended. What the body prints, its checks' failures included,
// goes where the test's output goes.
void in_own_process(const std::function<void()> &body, int time_limit_seconds = own_process_time_limit_seconds);
