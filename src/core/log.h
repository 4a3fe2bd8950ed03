// Named log sources. Lines go to the file named by "LogFileName", or else to the platform's log. Any thread may write.
#pragma once

#include "core/types.h"

using log_source = int;
constexpr log_source log_discard = -1;
constexpr log_source log_default = -2; // carries neither a source name nor a level

log_source log_open(std::string_view name);
int log_close(log_source source);
void log_close_all();

// The formats are those of heap_format_string.
[[gnu::format(printf, 2, 3)]] int log_message(log_source source, const char *format, ...);
[[gnu::format(printf, 2, 3)]] int log_warning(log_source source, const char *format, ...);
[[gnu::format(printf, 2, 3)]] int log_error(log_source source, const char *format, ...);
[[gnu::format(printf, 1, 2)]] int log_message_default(const char *format, ...);

// Whether a line of the log speaks of a file that the message names in quotes (`name'). Where a failure is told, the
// message that gives its reason says it for both, and the terminal need not show the line.
bool log_line_names_a_file_of(std::string_view line, std::string_view message);

// Opens the sink, which then gets the lines written until now. A log file that cannot be opened is named in `why`, with
// the reason.
[[nodiscard]] int log_init(std::string *why = nullptr);
[[nodiscard]] int log_resources_init();
[[nodiscard]] int log_cmdline_options_init();

// Supplied by the program: the sink that is used while no log file is named.
void archdep_open_default_log_file();
int archdep_log_write(const std::string &prefix, const std::string &text);
// Says a line of the log that the user must see on the terminal too, before it is logged.
void archdep_tell_terminal(const std::string &line);
// Shows a line of a named log file where the platform shows its own log.
void archdep_log_show(const std::string &line);
