// A whole machine in a process of the test's own, ready to run but standing still. The test is both of its threads.
#pragma once

#include "arch/os2/requests.h"
#include "core/startup/startup.h"
#include "support/own_process.h"
#include "support/programs.h"

#include <gtest/gtest.h>

#include <filesystem>

struct prepared_machine : testing::Test {
    test_folder folder;

    // A process can start one machine only, so the test runs in a child, which starts it in the test's folder, with
    // the options given after those of every test.
    void on_machine(const std::function<void()> &body, const argument_list &options = {})
    {
        in_own_process([&] {
            std::filesystem::current_path(folder.path());
            ASSERT_EQ(startup_prepare(
                          zyn_test_arguments(joined({"+warp", "-logfile", "log", "-keymap", "os2.okm"}, options))),
                      0);
            prepared();
            body();
        });
    }

    // What a fixture does with the machine before each test.
    virtual void prepared() {}

    static void run_requests()
    {
        while (emulation_requests_run_next()) {
        }
    }
};
