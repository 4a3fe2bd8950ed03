// A machine on a thread of its own, behind windows that the test works.
#pragma once

#include "arch/os2/frontend.h"
#include "arch/os2/vsync_os2.h"
#include "core/startup/startup.h"
#include "frontend/application.h"
#include "support/own_process.h"
#include "support/programs.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

class running_machine : public testing::Test
{
protected:
    void start_machine(const argument_list &options)
    {
        std::filesystem::current_path(folder.path());
        // The emulation thread would go on to end the process.
        frontend.release = [] {
            machine_ended = true;
            for (;;)
                pause();
        };
        std::thread{[options] { archdep_exit(main_program(zyn_test_arguments(options))); }}.detach();
        settle();
    }

    // A process can start one machine only, so each test runs in a child of its own, which starts the machine with
    // `prepare` and ends it.
    void on_machine(const std::function<void()> &body)
    {
        in_own_process([&] {
            prepare();
            if (!HasFatalFailure())
                body();
            shutdown_flag = true;
            EXPECT_TRUE(eventually([] { return machine_ended.load(); }));
        });
    }

    virtual void prepare() = 0;

    // Lets all requests run, and the windows show their outcome.
    static void settle()
    {
        window_request_run([] { return 0; });
        QCoreApplication::processEvents();
    }

    static bool eventually(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 60'000); }

    test_folder folder;
    test_application application;

private:
    static inline std::atomic<bool> machine_ended;
};
