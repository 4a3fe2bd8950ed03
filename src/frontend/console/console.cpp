#include "frontend/console/console.h"

#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "arch/os2/vsync_os2.h"
#include "core/log.h"
#include "core/util.h"
#include "host/process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

constexpr int input_poll_milliseconds = 20;

std::atomic<bool> log_visible = true;
std::string unread_input;

// The terminal stands in for both the log window and the boxes, and says each failure once. An error is logged and then
// shown in a box, so a box whose text the log has just put on the terminal is not put there a second time. A failure
// is told first and logged then, perhaps only once the log opens, so the log's lines of what was told are not put
// there again. While an action runs that tells its own failures, the log's lines of it wait: a failure told meanwhile
// takes the place of those of its file, which only the log keeps, and comes after the others.
// The log writes a text line by line.
std::mutex terminal_mutex;
std::string last_log_lines;
constexpr size_t log_lines_kept = 4096;
std::deque<std::string> told_lines;
constexpr size_t told_lines_kept = 256;
int holding_actions = 0;
std::vector<std::string> held_lines;

void print_log_line(const std::string &line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    last_log_lines += line + '\n';
    if (last_log_lines.size() > log_lines_kept)
        last_log_lines.erase(0, last_log_lines.size() - log_lines_kept);
}

void release_held_lines()
{
    for (const std::string &line : std::exchange(held_lines, {}))
        print_log_line(line);
}

// The failure that the text tells takes the place of what the log said of its file.
void drop_held_lines_of(const std::string &text)
{
    std::erase_if(held_lines, [&](const std::string &line) { return log_line_names_a_file_of(line, text); });
}

void tell_terminal(const std::string &text)
{
    const std::lock_guard lock{terminal_mutex};
    drop_held_lines_of(text);
    release_held_lines();
    std::fprintf(stderr, "%s\n", text.c_str());
    if (!log_visible)
        return;
    for (const std::string &line : util_split(text, '\n'))
        told_lines.push_back(line);
    while (told_lines.size() > told_lines_kept)
        told_lines.pop_front();
}

int show_message_box(const message_box &box)
{
    const std::lock_guard lock{terminal_mutex};
    if (box.icon == message_icon::error && !held_lines.empty()) {
        for (const std::string &line : util_split(box.text, '\n'))
            std::erase(held_lines, line);
        drop_held_lines_of(box.text);
        last_log_lines.clear();
    }
    if (!std::exchange(last_log_lines, {}).ends_with(box.text + '\n'))
        std::fprintf(stderr, "%s\n", box.text.c_str());
    return box.unattended_id;
}

void append_to_log(const std::string &line)
{
    if (!log_visible)
        return;
    const std::lock_guard lock{terminal_mutex};
    if (const auto told = std::ranges::find(told_lines, line); told != told_lines.end()) {
        told_lines.erase(told);
        return;
    }
    if (holding_actions > 0)
        held_lines.push_back(line);
    else
        print_log_line(line);
}

void hold_log_lines(bool holding)
{
    const std::lock_guard lock{terminal_mutex};
    holding_actions += holding ? 1 : -1;
    if (holding_actions == 0)
        release_held_lines();
}

void write_output(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::optional<std::string> read_line(const std::string &prompt)
{
    {
        // Whoever is asked sees what was logged before.
        const std::lock_guard lock{terminal_mutex};
        release_held_lines();
    }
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
        .tell_terminal = tell_terminal,
        .hold_log_lines = hold_log_lines,
        .log_window_show = [](bool visible) { log_visible = visible; },
        .log_window_append = append_to_log,
        .log_window_shows_named_log = false,
        .monitor_close = [] { std::fflush(stdout); },
        .monitor_write = write_output,
        .monitor_read_line = read_line,
    };
}
