// The monitor's output channel. While the console is closed, text is held back until it opens.
#pragma once

#include <string_view>

[[gnu::format(printf, 1, 2)]] void mon_out(const char *format, ...);
void mon_output_text(std::string_view text);

// A command on a file that failed, in one line: its answer, which names the file, then the reason, the system's text
// for the error number or what is given: "Cannot open x: No such file or directory."
void mon_out_failure(std::string_view answer, int error);
void mon_out_failure(std::string_view answer, std::string_view reason);

// The same for a command whose own answer names no file: "Cannot <action> `<file>': <reason>."
void mon_out_file_failure(const char *action, std::string_view file_name, int error);
void mon_out_file_failure(const char *action, std::string_view file_name, std::string_view reason);

bool mon_output_is_open();
// Both do nothing if the console is in that state already.
void mon_output_open();
void mon_output_close();

// Passes on what is held back, whether the console is open or not.
void mon_output_flush();
