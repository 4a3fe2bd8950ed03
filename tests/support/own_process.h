// For the tests of what a process holds once: a whole machine, which a process can start only once, and the monitor,
// whose checkpoints, labels and settings belong to the process. The body runs in a child, a copy of the test's process
// as it stands, so that it leaves nothing behind for the next test, whatever order the tests run in.
#pragma once

#include <functional>

// Fails the test if the body fails a check, crashes or ends the child in any other way than by returning. What the
// body prints, its checks' failures included, goes where the test's output goes.
void in_own_process(const std::function<void()> &body);
