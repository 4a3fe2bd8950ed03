// Child programs, signals and the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Runs the program at command[0] with no input and waits for it; a termination signal (below) kills it at once, and so
// does its output file growing past the limit, which is looked at every few milliseconds. Gives its exit code, 128 plus
// the number of the signal that ended it, or nothing (with errno set) when it cannot be started.
std::optional<int> host_run_program(const std::vector<std::string> &command, const std::string &output_file,
                                    size_t output_limit);

// SIGINT, SIGTERM and SIGHUP call the function, from a signal handler. A closed pipe, and a file that reaches the size
// limit, only make the write fail.
void host_on_termination(void (*handler)(int signal_number));

// Whether one of those signals has come.
bool host_termination_requested();

// The signals of a crash call the function once, on a stack of its own.
void host_on_crash(void (*handler)(int signal_number));

// These two are safe in a signal handler.
const char *host_signal_name(int signal_number);
void host_write_unbuffered(int descriptor, const char *text);

// Appends what standard input offers within the time. False once the input has ended.
bool host_read_input(std::string &text, int wait_milliseconds);
