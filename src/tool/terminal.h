// The tool's messages, its pager and its input.
#pragma once

#include <optional>
#include <string>

// Messages and log lines go to standard output, except while that carries a file's data.
void tool_reserve_standard_output(bool reserved);

[[gnu::format(printf, 1, 2)]] void tool_print(const char *format, ...);
[[gnu::format(printf, 1, 2)]] void tool_print_error(const char *format, ...);
// How many errors have been printed, so that a failure that a command has told is not told again in other words.
unsigned tool_errors_printed();

// A line of the log. While a command runs, the lines wait for its end: an error that it prints, which tells the failure
// with its reason, takes the place of those that speak of the same file, and the failure is said once.
void tool_print_log_line(const std::string &line);
void tool_hold_log_lines(bool holding);

// Until this is called, and whenever the output is no terminal, the pager prints without a pause.
void tool_pager_enable();
void tool_pager_print(std::string_view text);

// From now on a request to terminate only ends the input, so that the images are closed in order.
void tool_catch_termination();

// The signal that asked for it, or 0.
int tool_termination_signal();

// A line without its line end; none when the input has ended. A very long line comes in pieces.
std::optional<std::string> tool_read_line();
