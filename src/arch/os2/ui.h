// The platform's side of the user interface: its own settings and questions, and the status that windows show.
#pragma once

#include "core/ui.h"

#include <array>

// What the drive and datasette windows show. The emulation thread writes it.
struct ui_status_state {
    static constexpr size_t max_recent_images = 10;

    struct drive_status {
        unsigned half_track = 0;
        unsigned leds = 0; // a bit for each of the two
    };

    std::array<std::string, 4> current_images;
    std::vector<std::string> recent_images; // newest first, of all units
    std::array<drive_status, 2> drives;
    unsigned enabled_drives = 0; // bit 0 is unit 8

    int tape_counter = 0;
    int tape_control = 0;
    bool tape_motor = false;
    bool tape_present = false;
};

// A copy, for any thread.
ui_status_state ui_status();

[[nodiscard]] int ui_resources_init();
[[nodiscard]] int ui_cmdline_options_init();
void ui_log_start_banner();

// The reports of ui_report_failure() that came before the machine's window, in boxes. Later ones are shown at once.
void ui_show_early_reports();

// Around an action that tells its own failures, such as attaching a file: a terminal that stands for the log as well
// says a failure once, in the words of the action, and leaves what the log said of it to the log.
struct ui_action_hold {
    ui_action_hold();
    ~ui_action_hold();
    ui_action_hold(const ui_action_hold &) = delete;
    ui_action_hold &operator=(const ui_action_hold &) = delete;
};

// These four are for any thread.
void ui_notice_box(const std::string &title, const std::string &text);
void ui_error_box(const std::string &text);
void ui_confirm_soft_reset();
void ui_confirm_hard_reset();
