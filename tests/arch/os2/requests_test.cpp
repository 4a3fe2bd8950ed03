/*
 * Checks the request queue between a window's thread and the machine's: a real machine runs beside
 * a thread that posts requests, and the exit status tells the result. A second test covers the
 * list of recent images.
 */
#include "arch/os2/requests.h"
#include "arch/os2/ui.h"
#include "arch/os2/vsync_os2.h"
#include "core/machine_state.h"
#include "core/startup/startup.h"
#include "support/programs.h"

#include <gmock/gmock.h>

#include <thread>

namespace
{

// Acts as a window would, and ends the process with the number of the first thing that is wrong.
void act_as_window()
{
    static std::string order;
    const auto note = [](uint16_t, void *text) { order += static_cast<const char *>(text); };
    const auto read_clock = [] { return int(maincpu_clock); };

    vsync_os2_pause();
    // If one trap displaced another, a letter would be missing once the request that reads the
    // clock has returned.
    for (const char *name : {"a", "b", "c"})
        emulation_request_post([=] { interrupt_schedule_trap(note, const_cast<char *>(name)); });
    const int paused_at = emulation_request_run(read_clock);
    if (order != "abc")
        std::_Exit(1);

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (emulation_request_run(read_clock) != paused_at)
        std::_Exit(2);

    vsync_os2_resume();
    while (emulation_request_run(read_clock) == paused_at)
        std::this_thread::yield();

    // The flag is set during a pause, so the machine must be able to end from a standstill.
    vsync_os2_pause();
    emulation_request_run(read_clock);
    shutdown_flag = true;
}

void run_machine_with_window()
{
    std::thread(act_as_window).detach();
    main_program(zyn_test_arguments({}));
}

} // namespace

TEST(requests, run_in_order_displace_no_trap_and_leave_a_paused_machine_standing)
{
    EXPECT_EXIT(run_machine_with_window(), testing::ExitedWithCode(0), "");
}

TEST(recent_images, hold_the_ten_newest_once_each)
{
    // The second C moves to the front, and A, the oldest of eleven names, drops out.
    for (const char name : std::string("ABCDEFGHIJKC"))
        ui_display_drive_current_image(0, {name});
    ui_display_drive_current_image(0, "");
    EXPECT_THAT(ui_status().recent_images, testing::ElementsAre("C", "K", "J", "I", "H", "G", "F", "E", "D", "B"));
}
