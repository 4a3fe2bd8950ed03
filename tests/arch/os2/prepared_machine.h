// A whole machine in the test's own process, ready to run but standing still. The test is both of its threads.
#pragma once

#include "arch/os2/requests.h"
#include "core/startup/startup.h"
#include "support/programs.h"

#include <gtest/gtest.h>

#include <filesystem>

struct prepared_machine : testing::Test {
    test_folder folder;

    void SetUp() override
    {
        std::filesystem::current_path(folder.path());
        ASSERT_EQ(startup_prepare(zyn_test_arguments({"+warp", "-logfile", "log", "-keymap", "os2.okm"})), 0);
    }

    static void run_requests()
    {
        while (emulation_requests_run_next()) {
        }
    }
};
