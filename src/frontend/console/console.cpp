#include "frontend/console/console.h"

#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "arch/os2/vsync_os2.h"
#include "host/process.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace
{

constexpr int input_poll_milliseconds = 20;

std::atomic<bool> log_visible = true;
std::string unread_input;

// The terminal stands in for both the log window and the boxes. An error is logged and then shown in a box, so a box
// whose text the log has just put on the terminal is not put there a second time.
// The log writes a text line by line.
std::mutex terminal_mutex;
std::string last_log_lines;
constexpr size_t log_lines_kept = 4096;

int show_message_box(const message_box &box)
{
    const std::lock_guard lock{terminal_mutex};
    if (!std::exchange(last_log_lines, {}).ends_with(box.text + '\n'))
        std::fprintf(stderr, "%s\n", box.text.c_str());
    return box.unattended_id;
}

void append_to_log(const std::string &line)
{
    if (!log_visible)
        return;
    const std::lock_guard lock{terminal_mutex};
    std::fprintf(stderr, "%s\n", line.c_str());
    last_log_lines += line + '\n';
    if (last_log_lines.size() > log_lines_kept)
        last_log_lines.erase(0, last_log_lines.size() - log_lines_kept);
}

void write_output(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::optional<std::string> read_line(const std::string &prompt)
{
    write_output(prompt);
    std::fflush(stdout);

    size_t end;
    while ((end = unread_input.find('\n')) == std::string::npos) {
        if (shutdown_flag)
            return std::nullopt;
        while (emulation_requests_run_next()) {
        }
        if (!host_read_input(unread_input, input_poll_milliseconds))
            return unread_input.empty() ? std::nullopt : std::optional{std::exchange(unread_input, {})};
    }
    std::string line = unread_input.substr(0, end);
    unread_input.erase(0, end + 1);
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

} // namespace

void console_frontend_install()
{
    frontend = {
        .show_message_box = show_message_box,
        .log_window_show = [](bool visible) { log_visible = visible; },
        .log_window_append = append_to_log,
        .log_window_shows_named_log = false,
        .monitor_close = [] { std::fflush(stdout); },
        .monitor_write = write_output,
        .monitor_read_line = read_line,
    };
}
