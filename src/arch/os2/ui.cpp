/*
 * Carries questions, failure reports and drive and tape status from the emulator to the windows,
 * through the calls in frontend. A confirmed reset is posted to the emulation thread. Failures are
 * counted and logged, and their boxes wait in early_reports until ui_show_early_reports() says
 * that the window exists. Status changes pass through update(), which stores a new value under
 * status_mutex and then notifies the frontend; ui_status() hands out copies under the same lock.
 */
#include "arch/os2/ui.h"

#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "core/cmdline.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/resources.h"
#include "monitor/monitor.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

frontend_operations frontend;

namespace
{

// The two ids need only differ: ask() takes whatever is not answer_yes as a no.
constexpr int answer_yes = 0;
constexpr int answer_no = 0xffff;
constexpr unsigned led_threshold = 100;

int use_leds = 0;

std::mutex status_mutex;
ui_status_state status;

// Covers the flag and the list together, so that a report is either queued before the window comes
// or shown directly, and none falls in between.
std::mutex reports_mutex;
bool window_is_there = false;
std::vector<message_box> early_reports;
std::atomic<unsigned> errors_told = 0;

// No is both the default button and the answer when nobody is there to give one, so nothing is
// reset or extended unasked.
bool ask(const char *title, const std::string &question)
{
    const message_box box{
        .title = title,
        .text = heap_shown_text(question, true),
        .icon = message_icon::question,
        .buttons = {{"      ~Yes      ", answer_yes}, {"      ~No      ", answer_no}},
        .default_id = answer_no,
        .unattended_id = answer_no,
    };
    return frontend.show_message_box(box) == answer_yes;
}

void ui_reset_confirm_box(const char *question, reset_mode mode)
{
    if (!ask("ORBA/2 Reset", question))
        return;
    // The question is asked on the caller's thread, but the machine belongs to the emulation
    // thread, so the reset is done there. This returns before it has happened.
    emulation_request_post([mode] {
        vsync_resync();
        machine_request_reset(mode);
    });
}

// Only the emulation thread writes the status, so it compares without the lock.
template <typename Field>
void update(Field &field, const Field &value, void (*notify)())
{
    // Reporting the same value again costs one comparison and wakes no window.
    if (field == value)
        return;
    {
        const std::lock_guard lock{status_mutex};
        field = value;
    }
    // Called after the lock is released: a handler that asks for ui_status() at once would
    // otherwise wait for a mutex that its own thread holds.
    notify();
}

} // namespace

int ui_resources_init()
{
    return resources_register_int_table({{"UseLeds", 1, &use_leds, resource_switch()}});
}

int ui_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-leds", "UseLeds", 1, "Enable usage of PC keyboard LEDs"),
        option_set("+leds", "UseLeds", 0, "Disable usage of PC keyboard LEDs"),
    });
}

void ui_log_start_banner()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    log_message_default("Orba/2 was designed for OS/2.");
    log_message_default("This build runs on Linux, over Orba's own host layer.");
    // The C library counts months from 0 and years from 1900: a tm_mon of 4 and a tm_year of 99
    // are printed as 5.1999.
    log_message_default("Starting Orba/2 at %d.%d.%d %d:%02d:%02d\n", local.tm_mday, local.tm_mon + 1,
                        local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

void ui_show_cmdline_options(std::span<const cmdline_option> options)
{
    for (const cmdline_option &option : options) {
        const std::string usage = option.parameter.empty() ? option.name : option.name + ' ' + option.parameter;
        // Descriptions line up in a column after 36 characters; a longer usage pushes its own to
        // the right.
        std::printf("%-36s %s\n", usage.c_str(), option.description.c_str());
    }
    // Output to a pipe or file is buffered, so it is written out before the frontend takes over.
    std::fflush(stdout);
    frontend.show_options(options);
}

// Told on the terminal whatever the log is, and kept in the log as well.
void archdep_startup_error(const char *format, ...)
{
    const std::string text = heap_shown_text(FORMATTED_ARGUMENTS(format), true);
    // Terminal and log get the text without one final newline; the box gets it whole.
    const std::string lines = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
    frontend.tell_terminal(lines);
    log_message_default("%s", lines.c_str());
    frontend.show_startup_error({.title = "ORBA/2 Startup Error", .text = text, .buttons = {{"OK", 0}}});
}

// The texts of boxes and of the terminal show control characters as escapes, but for their line breaks. The log keeps
// the failure as well.
void ui_report_loss(const std::string &message)
{
    const std::string text = heap_shown_text(message, true);
    errors_told++;
    frontend.tell_terminal(text);
    // The message goes in as an argument, not as the format, since a file name in it may hold a
    // percent sign.
    log_message_default("%s", text.c_str());
    const message_box box{.title = "ORBA/2 Error", .text = text, .icon = message_icon::error, .buttons = {{"OK", 0}}};
    {
        const std::lock_guard lock{reports_mutex};
        // Before the window exists, the box is queued and shown later; terminal and log have had
        // the text already.
        if (!window_is_there) {
            early_reports.push_back(box);
            return;
        }
    }
    // Outside the lock, so that showing the box does not hold up reports from other threads.
    frontend.show_failure(box);
}

void ui_report_failure(const std::string &message)
{
    // A message that the monitor takes gets no box and is counted here. Otherwise ui_report_loss()
    // does the counting, so a failure counts once on either way.
    if (mon_take_report(message))
        errors_told++;
    else
        ui_report_loss(message);
}

void ui_notice_box(const std::string &title, const std::string &text)
{
    frontend.show_message_box({title, heap_shown_text(text, true), message_icon::none, {{"OK", 0}}});
}

void ui_error_box(const std::string &text)
{
    frontend.show_message_box(
        {"ORBA/2 Error", heap_shown_text(text, true), message_icon::error, {{"      OK      ", 0}}});
}

ui_action_hold::ui_action_hold()
{
    frontend.hold_log_lines(true);
}

// As a destructor, it ends the hold on every way out of the action, an exception included.
ui_action_hold::~ui_action_hold()
{
    frontend.hold_log_lines(false);
}

unsigned ui_errors_told()
{
    return errors_told;
}

void ui_show_early_reports()
{
    std::vector<message_box> reports;
    {
        // Sets the flag and takes the list in one step: a report that comes during the loop below
        // is shown directly, and a second call finds the list empty.
        const std::lock_guard lock{reports_mutex};
        window_is_there = true;
        reports = std::exchange(early_reports, {});
    }
    for (const message_box &box : reports)
        frontend.show_failure(box);
}

void ui_error(const char *format, ...)
{
    const std::string text = " Error in emulation thread:\n " + FORMATTED_ARGUMENTS(format);
    errors_told++;
    // Logged before the box opens, as the box may wait for the user.
    log_message_default("%s", text.c_str());
    ui_error_box(text);
}

void ui_message(const char *format, ...)
{
    // Unlike ui_error(), this neither counts as a failure nor writes to the log here.
    ui_error_box(" Message from emulation thread:\n " + FORMATTED_ARGUMENTS(format));
}

ui_jam_answer ui_jam_dialog(const std::string &text)
{
    using enum ui_jam_answer;
    // The button ids are the values of ui_jam_answer, so the answer can be cast straight back. A
    // user who just confirms gets a hard reset, but with nobody there the monitor is chosen, which
    // does not reset the machine.
    const message_box box{
        .title = "ORBA/2 Error",
        .text = "    Chipset reported:\n " + text,
        .icon = message_icon::error,
        .buttons = {{"  ~Hard Reset  ", int(hard_reset)},
                    {"  ~Soft Reset  ", int(soft_reset)},
                    {"  ~Monitor     ", int(monitor)},
                    {"  ~Continue    ", int(go_on)}},
        .default_id = int(hard_reset),
        .unattended_id = int(monitor),
    };
    return ui_jam_answer(frontend.show_message_box(box));
}

void ui_confirm_soft_reset()
{
    ui_reset_confirm_box(" Soft Reset:\n Do you really want to reset the emulated machine?", reset_mode::soft);
}

void ui_confirm_hard_reset()
{
    ui_reset_confirm_box(" Hard Reset:\n Do you really want to reset the emulated machine?", reset_mode::hard);
}

bool ui_ask_extend_image()
{
    return ask("ORBA/2 Extend Disk Image", "Extend disk image in drive to 40 tracks?");
}

// This platform has no dialog for it.
std::optional<std::string> ui_request_file(const std::string &)
{
    return std::nullopt;
}

ui_status_state ui_status()
{
    const std::lock_guard lock{status_mutex};
    // The copy is made before the lock is released, so a reader gets no half-written string or
    // list.
    return status;
}

void ui_display_drive_current_image(unsigned unit_index, const std::string &image_name)
{
    // An empty name clears the unit's current image but leaves the recent ones alone.
    if (!image_name.empty()) {
        std::vector<std::string> recent = status.recent_images;
        // An image that is listed already moves to the front instead of appearing twice: B on top
        // of A, B, C gives B, A, C.
        std::erase(recent, image_name);
        recent.insert(recent.begin(), image_name);
        // The minimum cuts the list at ten and keeps a shorter one from being filled up with empty
        // names.
        recent.resize(std::min(recent.size(), ui_status_state::max_recent_images));
        update(status.recent_images, recent, frontend.drive_status_changed);
    }
    // A unit beyond the four has no entry here, though its image has joined the recent ones.
    if (unit_index < status.current_images.size())
        update(status.current_images[unit_index], image_name, frontend.drive_status_changed);
}

void ui_enable_drive_status(unsigned enabled_drive_bits)
{
    update(status.enabled_drives, enabled_drive_bits, frontend.drive_status_changed);
    for (unsigned drive = 0; drive < status.drives.size(); drive++) {
        // The shift binds before the &, so a value of 2 selects the second drive alone. Enabled
        // drives start with their LEDs off; a disabled one keeps its last state.
        if (enabled_drive_bits & 1U << drive)
            ui_display_drive_led(drive, 0, 0);
    }
}

void ui_display_drive_track(unsigned drive, unsigned half_track)
{
    // The status holds two drives; a report for a higher number is dropped.
    if (drive < status.drives.size())
        update(status.drives[drive].half_track, half_track, frontend.drive_status_changed);
}

void ui_display_drive_led(unsigned drive, unsigned level1, unsigned level2)
{
    // A level must exceed the threshold: 100 is still dark, 101 is lit. Levels of 255 and 0 give
    // 1, two bright LEDs give 3. As just these bits are stored, a change of brightness on one side
    // of the threshold notifies nobody.
    const unsigned leds = (level1 > led_threshold ? 1 : 0) | (level2 > led_threshold ? 2 : 0);
    if (drive < status.drives.size())
        update(status.drives[drive].leds, leds, frontend.drive_status_changed);
}

void ui_display_tape_counter(int counter)
{
    update(status.tape_counter, counter, frontend.tape_status_changed);
}

void ui_display_tape_control_status(int control)
{
    update(status.tape_control, control, frontend.tape_status_changed);
}

void ui_display_tape_motor_status(bool motor_on)
{
    update(status.tape_motor, motor_on, frontend.tape_status_changed);
}

void ui_set_tape_status(bool tape_present)
{
    update(status.tape_present, tape_present, frontend.tape_status_changed);
}
