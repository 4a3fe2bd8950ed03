// Runs zyn, tarvo and other programs as children, in a test's folder and without a display.
#pragma once

#include "support/files.h"

#include <functional>
#include <sys/resource.h>
#include <sys/types.h>

using argument_list = std::vector<std::string>;

// The first list, then the second.
argument_list joined(argument_list first, const argument_list &second);

// How often the part is in a program's output, each place where it begins.
size_t count_of(const std::string &text, const std::string &part);

struct run_options {
    std::string input;
    argument_list environment; // "NAME=value"
    int time_limit_seconds = 60;
    // When not 0, the program's writes beyond that size fail, as on a full disk; its output is cut there too.
    rlim_t file_size_limit = 0;
    // Every file lock fails, as on a file system that keeps none.
    bool without_file_locks = false;
    // No draft or temporary file can be made, as on a full disk.
    bool without_room_for_new_files = false;
};

struct run_result {
    int status; // the exit code, or 128 plus the number of the signal that ended the program
    std::string out;
    std::string err;
};

// A program that crashes or exceeds its time limit fails the test.
run_result run_program(const test_folder &folder, const argument_list &command, const run_options &options = {});

// Starts the program as run_program does, with its streams in the second folder ("in", "out", "err"), and returns
// at once. The caller waits for it.
pid_t start_program(const test_folder &folder, const test_folder &streams, const argument_list &command,
                    const run_options &options = {});

// The path of one of our programs.
std::string built_program(const std::string &name);

// The path of a file of the free ROM set, where its package put it.
std::string free_rom_path(const std::string &name);

run_result run_tarvo(const test_folder &folder, const argument_list &arguments, const std::string &input = {});

// Puts options before the arguments that keep the user's ROMs and settings out of a test, and "+sound -warp", which the
// arguments may undo. The configuration file is "orba2.cfg" in the current folder.
argument_list zyn_test_arguments(const argument_list &arguments);

// Starts zyn with those. The input goes to the monitor whenever that is entered; its end quits. The log is in `err`.
run_result run_zyn(const test_folder &folder, const argument_list &arguments, const run_options &options = {});

// A program that goes on running while the test sends it its input, bit by bit. It ends at the end of its input.
class running_program
{
public:
    // The input of the options is what the test sends, and the time limit is two minutes.
    running_program(const test_folder &folder, const argument_list &command, run_options options = {});
    running_program(const running_program &) = delete;
    // Ends it, if the test did not.
    ~running_program();

    void send(std::string_view text);
    std::string out() const { return streams_.read_text("out"); }
    std::string err() const { return streams_.read_text("err"); }
    // Ends its input and waits for it, as run_program does.
    run_result finish();

private:
    test_folder streams_;
    argument_list command_;
    pid_t pid_ = -1;
    int input_ = -1;
};

// Whether the condition holds within the time, looked at again and again.
[[nodiscard]] bool comes_true(const std::function<bool()> &condition, int seconds = 30);
