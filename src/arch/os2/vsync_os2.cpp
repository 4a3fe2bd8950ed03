/*
 * Does the platform's work at the end of a frame and ends the program. The frame's end polls the
 * input and only schedules serve_windows, which later runs the posted requests between two
 * instructions and holds the emulation there while the pause flag is set. Two atomic flags carry
 * the wishes of other threads: one pauses, the other ends the loops here and leads to
 * machine_quit, which does not return.
 */
#include "arch/os2/vsync_os2.h"

#include "arch/os2/canvas.h"
#include "arch/os2/frontend.h"
#include "arch/os2/joystick_os2.h"
#include "arch/os2/requests.h"
#include "arch/os2/ui_settings.h"
#include "c64/maincpu.h"
#include "core/control/keybuf.h"
#include "core/control/machine.h"
#include "core/control/vsync.h"
#include "core/heap.h"
#include "core/log.h"
#include "host/clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::atomic<bool> shutdown_flag = false;

namespace
{

constexpr uint32_t ticks_per_second = 1'000'000;
// 1000 ticks, as a tick is a microsecond; a shorter wait is skipped.
constexpr uint32_t shortest_sleep = ticks_per_second / 1000;

std::atomic<bool> pause_flag = false;
log_source vsync_log = log_discard;

void run_requests()
{
    // The flag is tested before each request, so once shutdown is asked for, the remaining
    // requests are not run.
    while (!shutdown_flag && emulation_requests_run_next()) {
        // A trap that the request has armed runs now, or the next request might replace it.
        if (maincpu_interrupt_status.trap)
            interrupt_run_trap(maincpu_interrupt_status, maincpu_registers.pc);
    }
}

// A frame can end in the middle of an instruction, so requests and the pause wait for the CPU to call this.
void serve_windows()
{
    run_requests();
    if (!pause_flag)
        return;

    vsync_resync();
    video_os2_set_paused_title(true);
    while (pause_flag && !shutdown_flag) {
        emulation_requests_wait();
        run_requests();
    }
    // The speed comes back with its next measurement.
    video_os2_set_paused_title(false);
    // A shutdown ends the loop too, and is acted on here before the CPU goes on.
    vsync_os2_check_shutdown();
}

} // namespace

void vsync_os2_init()
{
    vsync_log = log_open("Vsync");
}

uint32_t vsync_os2_ticks()
{
    // Wraps after 2^32 microseconds, about 71 minutes, so compare two readings only by their
    // uint32_t difference.
    return uint32_t(host_clock_microseconds());
}

uint32_t vsync_os2_ticks_per_second()
{
    return ticks_per_second;
}

void vsync_os2_sleep(uint32_t ticks)
{
    if (ticks >= shortest_sleep)
        host_sleep_microseconds(ticks);
}

void vsync_os2_display_speed(double percent, double frames_per_second, bool warp)
{
    if (melo_mode)
        frontend.show_speed(int(std::lround(percent)), int(std::lround(frames_per_second)), warp);
    else
        video_os2_set_titles(int(std::lround(percent)), int(frames_per_second + 1), warp);
}

void vsync_os2_check_shutdown()
{
    if (shutdown_flag)
        machine_quit();
}

void vsync_os2_check_shutdown_soon()
{
    if (shutdown_flag)
        interrupt_schedule_service(vsync_os2_check_shutdown);
}

void vsync_os2_frame_end()
{
    joystick_os2_poll();
    keybuf_flush();
    ui_settings_keep_fresh();
    if (pause_flag || emulation_requests_pending())
        interrupt_schedule_service(serve_windows);
}

void vsync_os2_pause()
{
    pause_flag = true;
}

void vsync_os2_resume()
{
    pause_flag = false;
}

bool vsync_os2_is_paused()
{
    return pause_flag;
}

void machine_quit()
{
    shutdown_flag = true;
    log_message(vsync_log, "Orba shutdown triggered.");
    video_os2_exit();
    joystick_os2_close();
    // An empty list ends with status 0, unless a loss was noted while running; otherwise the lines
    // are shown and the status is 1.
    const std::vector<std::string> lost = machine_shutdown();
    if (lost.empty())
        archdep_exit(machine_lost_while_running() ? 1 : 0);

    std::string text;
    for (const std::string &line : lost)
        text += heap_shown_text(line, true) + '\n';
    std::fputs(text.c_str(), stderr);
    // The frontend must still be there for this, as archdep_exit releases it.
    frontend.show_exit_error(
        {.title = "ORBA/2 Error", .text = text, .icon = message_icon::error, .buttons = {{"OK", 0}}});
    archdep_exit(1);
}

void archdep_exit(int status)
{
    frontend.release();
    std::exit(status);
}
