#include "support/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr int killed_by_signal = 128;
constexpr int cannot_start = 127;

void redirect(int descriptor, const std::string &path, int flags)
{
    dup2(open(path.c_str(), flags | O_CLOEXEC, S_IRUSR | S_IWUSR), descriptor);
}

[[noreturn]] void become(const test_folder &folder, const test_folder &streams, const argument_list &command,
                         const run_options &options)
{
    redirect(STDIN_FILENO, streams.path("in"), O_RDONLY);
    redirect(STDOUT_FILENO, streams.path("out"), O_WRONLY | O_CREAT);
    redirect(STDERR_FILENO, streams.path("err"), O_WRONLY | O_CREAT);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        unsetenv(name);
    setenv("TMPDIR", streams.path().c_str(), true);
    setenv("SDL_AUDIODRIVER", "none", true);
    for (const std::string &setting : options.environment)
        putenv(const_cast<char *>(setting.c_str()));

    std::vector<char *> arguments;
    for (const std::string &argument : command)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);

    alarm(unsigned(options.time_limit_seconds));
    if (chdir(folder.path().c_str()) == 0)
        execvp(arguments[0], arguments.data());
    _exit(cannot_start);
}

argument_list joined(argument_list first, const argument_list &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

pid_t start_program(const test_folder &folder, const test_folder &streams, const argument_list &command,
                    const run_options &options)
{
    streams.write("in", options.input);
    const pid_t child = fork();
    if (child == 0)
        become(folder, streams, command, options);
    return child;
}

run_result run_program(const test_folder &folder, const argument_list &command, const run_options &options)
{
    const test_folder streams;
    const pid_t child = start_program(folder, streams, command, options);

    int status = 0;
    waitpid(child, &status, 0);
    run_result result{WIFEXITED(status) ? WEXITSTATUS(status) : killed_by_signal + WTERMSIG(status),
                      streams.read_text("out"), streams.read_text("err")};

    const bool sanitizer_spoke = result.err.find("Sanitizer") != std::string::npos;
    if (WIFSIGNALED(status) || sanitizer_spoke) {
        ADD_FAILURE() << command[0] << (result.status == killed_by_signal + SIGALRM ? " ran out of time" : " crashed")
                      << " with status " << result.status << ":\n"
                      << result.err;
    }
    return result;
}

std::string built_program(const std::string &name)
{
    return ORBA_BIN_DIR "/" + name;
}

run_result run_tarvo(const test_folder &folder, const argument_list &arguments, const std::string &input)
{
    return run_program(folder, joined({built_program("tarvo")}, arguments), {input});
}

std::string free_rom_path(const std::string &name)
{
    return ORBA_FREE_ROM_DIR "/" + name;
}

argument_list zyn_test_arguments(const argument_list &arguments)
{
    // The search path leaves out the data folder, where the user's own ROMs may be.
    const std::string search_path = "C64;DRIVES;PRINTER;" ORBA_TEST_SYSTEM_DIR ";" ORBA_FREE_ROM_DIR;
    argument_list all{"-debug", "+sound", "-directory", search_path};
    if (std::ranges::count(arguments, "-melo") == 0) // the SID player has neither of these options
        all = joined(all, {"-warp", "-config", "orba2.cfg"});
    return joined(all, arguments);
}

run_result run_zyn(const test_folder &folder, const argument_list &arguments, const run_options &options)
{
    return run_program(folder, joined({built_program("zyn")}, zyn_test_arguments(arguments)), options);
}
