/*
 * Prints messages, errors and log lines, pages long text and reads input by lines, over state
 * shared in this namespace. Messages and paged text follow `output_reserved`, while errors go to
 * standard error. Held log lines wait in a list, from which an error removes those about its file
 * before the rest are printed. The pager asks its question through tool_read_line, so its answers
 * come from the same buffer as other input.
 */
#include "tool/terminal.h"

#include "core/heap.h"
#include "core/log.h"
#include "host/process.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

constexpr unsigned page_lines = 24;
constexpr unsigned page_columns = 80;
constexpr std::size_t max_line_length = 1023;
constexpr int input_poll_milliseconds = 200;

bool output_reserved = false;
bool paging = false;
std::string pending_input;
bool input_ended = false;
volatile std::sig_atomic_t termination_signal = 0;
unsigned errors_printed = 0;
bool holding_log_lines = false;
std::vector<std::string> held_log_lines;

FILE *message_stream()
{
    return output_reserved ? stderr : stdout;
}

bool user_wants_next_page()
{
    tool_print("---Type <return> to continue, or q <return> to quit---");
    const auto answer = tool_read_line();
    return answer && !answer->starts_with('q') && !answer->starts_with('Q');
}

} // namespace

void tool_reserve_standard_output(bool reserved)
{
    output_reserved = reserved;
}

// A message is the tool's own text, so a control character in it can only have come with a name.
void tool_print(const char *format, ...)
{
    std::fputs(heap_shown_text(FORMATTED_ARGUMENTS(format), true).c_str(), message_stream());
}

void tool_print_error(const char *format, ...)
{
    const std::string text = heap_shown_text(FORMATTED_ARGUMENTS(format), true);
    errors_printed++;
    std::erase_if(held_log_lines, [&](const std::string &line) { return log_line_names_a_file_of(line, text); });
    // Earlier messages leave the buffer first, so that they appear before the error where both
    // streams share a terminal.
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
}

unsigned tool_errors_printed()
{
    return errors_printed;
}

void tool_print_log_line(const std::string &line)
{
    if (holding_log_lines)
        held_log_lines.push_back(line);
    else
        tool_print("%s\n", line.c_str());
}

void tool_hold_log_lines(bool holding)
{
    holding_log_lines = holding;
    if (!holding) {
        for (const std::string &line : std::exchange(held_log_lines, {}))
            tool_print("%s\n", line.c_str());
    }
}

void tool_pager_enable()
{
    paging = isatty(STDOUT_FILENO);
}

void tool_pager_print(std::string_view text)
{
    unsigned line = 0;
    unsigned column = 0;
    for (const char character : text) {
        // A full row counts once a further character follows: 80 characters and a line end make
        // one line, 81 make two.
        if (character != '\n' && column == page_columns) {
            ++line;
            column = 0;
        }
        // Asked before the next character is printed, so a text of exactly 24 lines ends without a
        // question.
        if (paging && line == page_lines) {
            if (!user_wants_next_page())
                return;
            line = 0;
        }
        std::fputc(character, message_stream());
        line += character == '\n';
        column = character == '\n' ? 0 : column + 1;
    }
}

void tool_catch_termination()
{
    host_on_termination([](int signal_number) { termination_signal = signal_number; });
}

int tool_termination_signal()
{
    return termination_signal;
}

std::optional<std::string> tool_read_line()
{
    std::fflush(stdout);
    const auto line_end = [] { return std::min(pending_input.find('\n'), max_line_length); };
    // Waits for a line end or for more than 1023 bytes: the byte after a full piece is needed too,
    // as a line end there is removed with the piece.
    while (line_end() >= pending_input.size() && !input_ended && termination_signal == 0)
        input_ended = !host_read_input(pending_input, input_poll_milliseconds);
    // An empty line still has its line end in the buffer, so it comes back as an empty string and
    // not as none.
    if (pending_input.empty() || termination_signal != 0)
        return std::nullopt;

    const std::string line = pending_input.substr(0, line_end());
    // At the end of the input `line.size()` may equal the buffer's size; the string then gives a
    // NUL there, and nothing more is erased.
    pending_input.erase(0, line.size() + (pending_input[line.size()] == '\n'));
    return line;
}
