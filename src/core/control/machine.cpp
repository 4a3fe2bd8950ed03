/*
 * Ties the CPU's clock, resets, JAM handling and shutdown to the modules that take part in them. A
 * reset has two stages: a request raises an interrupt flag, and `machine_reset` does the work when
 * the CPU serves it. Losses are kept in two ways: texts collected for shutdown, and a flag for
 * those reported during the run.
 */
#include "core/control/machine.h"

#include "c64/c64.h"
#include "c64/maincpu.h"
#include "c64/memory.h"
#include "core/control/autostart.h"
#include "core/control/event.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/ui.h"
#include "media/bus/attach.h"
#include "media/bus/serial_device.h"
#include "monitor/monitor.h"
#include "printer/printer.h"
#include "sound/sound.h"
#include "video/vicii.h"

#include <algorithm>
#include <utility>

namespace
{

bool ignore_jams = false;
std::vector<std::string> lost_writes;
bool lost_while_running = false;

// Alarms, interrupts and the instruction clock hold absolute clock values, so all must move back
// by the same amount as the main clock.
void machine_clock_overflow_callback(cpu_clock amount, void *)
{
    alarm_context_shift_clocks(maincpu_alarm_context, amount, -1);
    interrupt_status_shift_clocks(maincpu_interrupt_status, amount, -1);
    // Stops at 0 instead of going below it: a clock of 5 shifted by 100 becomes 0.
    maincpu_instruction_clock -= std::min(maincpu_instruction_clock, amount);
}

} // namespace

void machine_maincpu_alarms_init()
{
    alarm_context_init(maincpu_alarm_context, "MainCPU");
    clock_guard_init(maincpu_clock_guard, maincpu_clock, clock_guard_cpu_limit);
    clock_guard_add_callback(maincpu_clock_guard, machine_clock_overflow_callback);
}

void machine_maincpu_init()
{
    maincpu_init();
}

int machine_init()
{
    attach_init();
    return c64_init();
}

void machine_request_reset(reset_mode mode)
{
    // During playback the resets come from the history, through `machine_play_reset_event`, and a
    // request is neither recorded nor carried out.
    if (event_is_playing_back())
        return;
    event_record_dword(event_type::reset, uint32_t(mode));
    machine_play_reset_event(mode);
}

void machine_play_reset_event(reset_mode mode)
{
    ignore_jams = false;
    // Only a hard reset sets memory to its power-up state and resets the video chip's registers
    // here; both kinds then raise the same request.
    if (mode == reset_mode::hard) {
        c64mem_powerup();
        vicii_reset_registers();
    }
    interrupt_request_reset(maincpu_interrupt_status);
}

void machine_reset()
{
    log_message_default("Main CPU: RESET.");
    c64_reset();
    autostart_on_machine_reset();
    c64mem_build_tables();
    event_on_machine_reset();
    vsync_resync();
}

jam_action machine_ask_jam_action(const char *format, ...)
{
    if (ignore_jams)
        return jam_action::go_on;

    switch (ui_jam_dialog(FORMATTED_ARGUMENTS(format))) {
    case ui_jam_answer::soft_reset: return jam_action::soft_reset;
    case ui_jam_answer::hard_reset: return jam_action::hard_reset;
    case ui_jam_answer::monitor: return jam_action::monitor;
    case ui_jam_answer::go_on: break;
    }
    ignore_jams = true;
    return jam_action::go_on;
}

void machine_shutdown_failed(std::string text)
{
    lost_writes.push_back(std::move(text));
}

void machine_report_loss(const std::string &text)
{
    lost_while_running = true;
    ui_report_loss(text);
}

bool machine_lost_while_running()
{
    return lost_while_running;
}

std::vector<std::string> machine_shutdown()
{
    attach_detach_all_images();
    c64_shutdown();
    sound_close();
    printer_shutdown();
    mon_shutdown();
    serial_shutdown();
    // The log closes last, so that the shutdown steps before it can still write to it.
    log_close_all();
    // Hands the texts over and leaves the list empty, so that a second call does not report them
    // again.
    return std::exchange(lost_writes, {});
}
