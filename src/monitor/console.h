// What the monitor needs of the place where the user types and reads. The platform layer supplies it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The size in characters that listings are made to fit.
constexpr int monitor_console_columns = 60;
constexpr int monitor_console_rows = 20;

void monitor_console_open(int interface_count);
void monitor_console_close();

// Brings the console's views of the machine up to date.
void monitor_console_refresh();

void monitor_console_out(std::string_view text);

// Waits for the next line. A window that is closed gives "exit"; nothing means that the program has to end.
std::optional<std::string> monitor_console_get_line(const std::string &prompt);
