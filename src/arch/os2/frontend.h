// All that the platform layer needs of a user interface. The console and the Qt frontend each fill this record; a slot
// that a frontend leaves alone does nothing. Slots are called on the emulation thread unless they say otherwise.
#pragma once

#include "arch/os2/canvas.h"
#include "arch/os2/file_actions.h"
#include "core/types.h"

#include <cstdio>
#include <optional>

struct cmdline_option;

enum class message_icon { none, error, question };

struct message_button {
    const char *text; // "~" marks the mnemonic
    int id;
};

struct message_box {
    std::string title;
    std::string text;
    message_icon icon;
    std::vector<message_button> buttons;
    int default_id = 0;
    int unattended_id = 0; // the answer when there is nobody to ask
};

enum class desktop_window { drives, joysticks, datasette, colors, log, monitor, video_modes, help_index, help, about };

struct frontend_operations {
    // Returns the id of the chosen button. Any thread.
    int (*show_message_box)(const message_box &box) = [](const message_box &box) { return box.unattended_id; };

    // The terminal has been told of these four already. The last one comes when the windows are closed, and the
    // program ends once it returns.
    void (*show_startup_error)(const message_box &box) = [](const message_box &) {};
    void (*show_failure)(const message_box &box) = [](const message_box &) {};
    void (*show_exit_error)(const message_box &box) = [](const message_box &) {};
    void (*show_options)(std::span<const cmdline_option> options) = [](std::span<const cmdline_option>) {};

    // Says a message on the terminal. One that shows the log as well shows the message once, and not again when the log
    // has it. Any thread.
    void (*tell_terminal)(const std::string &text) = [](const std::string &text) {
        std::fprintf(stderr, "%s\n", text.c_str());
    };

    // Called in pairs around an action that tells its own failures, as ui_action_hold does.
    void (*hold_log_lines)(bool holding) = [](bool) {};

    void (*log_window_show)(bool visible) = [](bool) {};
    void (*log_window_append)(const std::string &line) = [](const std::string &) {}; // any thread
    // Whether the log window also shows the lines of a log file that the user named. The terminal, which stands in for
    // the window without a display, leaves them to the file.
    bool log_window_shows_named_log = true;

    // The SID player's window. What it shows is in arch/os2/meloui.h.
    void (*player_open)() = [] {};
    void (*player_changed)() = [] {};
    void (*show_speed)(int percent, int frames_per_second, bool warp) = [](int, int, bool) {};

    // The new state is in ui_status().
    void (*drive_status_changed)() = [] {};
    void (*tape_status_changed)() = [] {};

    void (*monitor_open)() = [] {};
    void (*monitor_close)() = [] {};
    void (*monitor_refresh)() = [] {}; // the machine stands still: its views may read it until this returns
    void (*monitor_write)(std::string_view text) = [](std::string_view) {};

    // Shows the prompt and waits for a line. Nothing when the input has ended or the program is shutting down.
    std::optional<std::string> (*monitor_read_line)(const std::string &prompt) = [](const std::string &) {
        return std::optional<std::string>{};
    };

    // The canvas's window. Opening it returns the host's number for it. A change of the picture is announced with the
    // canvas mutex held, and not again until video_os2_take_picture has been called.
    unsigned (*canvas_open)(const std::string &title, const canvas_layout &layout) = [](auto &, auto &) { return 0U; };
    void (*canvas_set_layout)(const canvas_layout &layout) = [](auto &) {};
    void (*canvas_set_title)(const std::string &title) = [](auto &) {};
    void (*canvas_changed)() = [] {};

    // Nothing when there is no screen.
    std::optional<video_mode> (*desktop_mode)() = [] { return std::optional<video_mode>{}; };

    // These four are called on the window thread. No video mode stands for the desktop.
    void (*show_video_mode)(const std::optional<video_mode> &mode) = [](auto &) {};
    void (*open_window)(desktop_window window) = [](auto) {};
    void (*run_file_dialog)(file_dialog_mode mode, std::optional<file_action> preset) = [](auto, auto) {};
    std::optional<std::string> (*ask_file_name)() = [] { return std::optional<std::string>{}; };

    // The last call before the process ends.
    void (*release)() = [] {};
};

extern frontend_operations frontend;
