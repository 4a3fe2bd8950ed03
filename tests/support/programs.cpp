/*
 * Runs programs as children whose input, output and errors are files in a streams folder, and
 * gathers them with the exit status into a result. A single run and a running program share the
 * same two steps, start and wait; the running program only puts a named pipe in place of the input
 * file. The parent prepares the environment, the program's path and the argument pointers, so that
 * the child has little more to do than redirect, set its limits and execute.
 */
#include "support/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{

constexpr int killed_by_signal = 128;
// The child exits with this when the folder cannot be entered or the program cannot be executed,
// which is also what a shell gives for a command it does not find.
constexpr int cannot_start = 127;

void redirect(int descriptor, const char *path, int flags)
{
    // The opened descriptor closes at the exec, but the copy that dup2 makes does not, so the
    // program inherits just the standard number.
    dup2(open(path, flags | O_CLOEXEC, S_IRUSR | S_IWUSR), descriptor);
}

std::string_view name_of(std::string_view setting)
{
    // Without an equals sign find returns npos, and the whole text is the name.
    return setting.substr(0, setting.find('='));
}

// The test's environment without a display, with the settings of the options over it.
argument_list child_environment(const test_folder &streams, const run_options &options)
{
    // The defaults stand first, so that a setting of the same name in the options, which comes
    // later, replaces them.
    argument_list settings{"TMPDIR=" + streams.path(), "SDL_AUDIODRIVER=none"};
    std::string preloads;
    // With both options set the two libraries are joined by a colon, as LD_PRELOAD expects.
    for (const auto &[wanted, library] : {std::pair{options.without_file_locks, ORBA_NO_LOCKS_LIBRARY},
                                          std::pair{options.without_room_for_new_files, ORBA_FULL_DISK_LIBRARY}}) {
        if (wanted)
            preloads += (preloads.empty() ? "" : ":") + std::string(library);
    }
    if (!preloads.empty()) {
        settings.push_back("LD_PRELOAD=" + preloads);
        // The sanitizers' library would otherwise refuse to come after it.
        const char *sanitizer_options = std::getenv("ASAN_OPTIONS");
        settings.push_back("ASAN_OPTIONS=" + std::string(sanitizer_options ? sanitizer_options : "") +
                           ":verify_asan_link_order=0");
    }
    settings.insert(settings.end(), options.environment.begin(), options.environment.end());
    // This filters only what is inherited. A test can still give the child a DISPLAY through the
    // options, because those settings are added afterwards without this check.
    const auto overridden = [&](std::string_view name) {
        return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
               std::ranges::any_of(settings, [&](const std::string &setting) { return name_of(setting) == name; });
    };
    argument_list environment;
    for (char **setting = environ; *setting; setting++) {
        if (!overridden(name_of(*setting)))
            environment.emplace_back(*setting);
    }
    // A later setting of the options wins over an earlier one.
    for (auto setting = settings.rbegin(); setting != settings.rend(); ++setting) {
        // Going backwards, the last setting of a name is met first: of "A=1" and "A=2" the second
        // is kept, and the first then finds its name taken.
        if (std::ranges::none_of(environment,
                                 [&](const std::string &kept) { return name_of(kept) == name_of(*setting); }))
            environment.push_back(*setting);
    }
    return environment;
}

// Where the child's PATH finds the program, as execvp would look from the folder.
std::string program_path(const std::string &program, const test_folder &folder, const argument_list &environment)
{
    if (program.find('/') != std::string::npos)
        return program;
    const auto path =
        std::ranges::find_if(environment, [](const std::string &setting) { return name_of(setting) == "PATH"; });
    // The 5 skips "PATH=".
    const std::string directories = path == environment.end() ? "/usr/bin:/bin" : path->substr(5);
    // The comparison includes the size so that an empty last entry counts. For "/a:" the second
    // round starts at 3, the size, and yields an empty directory, which stands for the child's
    // folder.
    for (size_t start = 0; start <= directories.size();) {
        const size_t end = std::min(directories.find(':', start), directories.size());
        const std::string directory = directories.substr(start, end - start);
        const std::string candidate = (directory.empty()          ? folder.path()
                                       : directory.front() == '/' ? directory
                                                                  : folder.path(directory)) +
                                      '/' + program;
        // The candidates are built from the child's folder, not from the current one, because the
        // child changes its folder only after the fork.
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    // A program found nowhere keeps its bare name, which execve then looks for in the child's
    // folder alone.
    return program;
}

// The pointers lead into the given strings, so the list must outlive them and stay unchanged. The
// null at the end is how execve finds the end of its arrays.
std::vector<char *> pointers_to(const argument_list &texts)
{
    std::vector<char *> pointers;
    for (const std::string &text : texts)
        pointers.push_back(const_cast<char *>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

argument_list joined(argument_list first, const argument_list &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

size_t count_of(const std::string &text, const std::string &part)
{
    size_t count = 0;
    // The search goes on one character after each find, so overlapping places count: "aa" is twice
    // in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Everything the child needs is made before the fork: the test may run programs from several threads, and a child
// that allocated could wait for ever on a lock that another thread held at the fork.
pid_t start_program(const test_folder &folder, const test_folder &streams, const argument_list &command,
                    const run_options &options)
{
    // A pipe made for the input stays.
    if (!std::filesystem::is_fifo(streams.path("in")))
        streams.write("in", options.input);
    const std::string in = streams.path("in"), out = streams.path("out"), err = streams.path("err");
    const std::string place = folder.path();
    const argument_list environment = child_environment(streams, options);
    const std::string program = program_path(command[0], folder, environment);
    const std::vector<char *> arguments = pointers_to(command);
    const std::vector<char *> settings = pointers_to(environment);
    // Starting from the current limits keeps the hard limit, and with no limit in the options the
    // soft one stays as it is too.
    rlimit size_limit{};
    getrlimit(RLIMIT_FSIZE, &size_limit);
    if (options.file_size_limit)
        size_limit.rlim_cur = options.file_size_limit;

    const pid_t child = fork();
    if (child == 0) {
        redirect(STDIN_FILENO, in.c_str(), O_RDONLY);
        redirect(STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT);
        redirect(STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT);
        // A pending alarm survives execve, so the program itself is ended by SIGALRM when its time
        // is up, and the wait needs no deadline of its own.
        alarm(unsigned(options.time_limit_seconds));
        // A file-size limit ends a program that does not see to it, as it would outside the tests.
        signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &size_limit);
        if (chdir(place.c_str()) == 0)
            execve(program.c_str(), arguments.data(), settings.data());
        _exit(cannot_start);
    }
    return child;
}

namespace
{

run_result wait_for_program(const test_folder &streams, const argument_list &command, pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    run_result result{WIFEXITED(status) ? WEXITSTATUS(status) : killed_by_signal + WTERMSIG(status),
                      streams.read_text("out"), streams.read_text("err")};

    // A sanitizer may end the program with an ordinary exit code, so its report is recognised by
    // its text in the error output.
    const bool sanitizer_spoke = result.err.find("Sanitizer") != std::string::npos;
    if (WIFSIGNALED(status) || sanitizer_spoke) {
        // SIGALRM is 14 on Linux, so a program stopped by its alarm has status 142 and is reported
        // as out of time instead of crashed.
        ADD_FAILURE() << command[0] << (result.status == killed_by_signal + SIGALRM ? " ran out of time" : " crashed")
                      << " with status " << result.status << ":\n"
                      << result.err;
    }
    return result;
}

} // namespace

run_result run_program(const test_folder &folder, const argument_list &command, const run_options &options)
{
    // The streams get a folder of their own, so that "in", "out" and "err" do not appear among the
    // files of the test's folder. It must last until the output is read.
    const test_folder streams;
    return wait_for_program(streams, command, start_program(folder, streams, command, options));
}

running_program::running_program(const test_folder &folder, const argument_list &command, run_options options)
    : command_(command)
{
    // The child opens the pipe as its input as soon as it runs, and then waits for what comes.
    const std::string in = streams_.path("in");
    // The pipe has to exist before the start, which would otherwise write an ordinary input file
    // in its place.
    EXPECT_EQ(mkfifo(in.c_str(), S_IRUSR | S_IWUSR), 0);
    options.input.clear();
    options.time_limit_seconds = 120;
    pid_ = start_program(folder, streams_, command, options);
    // Opening a pipe for writing blocks until a reader has it open, so the constructor returns
    // only after the child has reached its redirection. The close-on-exec flag keeps programs
    // started later from holding the writing end, which would hide the end of the input from this
    // one.
    input_ = open(in.c_str(), O_WRONLY | O_CLOEXEC);
}

running_program::~running_program()
{
    // After finish the process number is -1, and there is nothing left to end or close.
    if (pid_ < 0)
        return;
    kill(pid_, SIGKILL);
    close(input_);
    waitpid(pid_, nullptr, 0);
}

void running_program::send(std::string_view text)
{
    EXPECT_EQ(write(input_, text.data(), text.size()), ssize_t(text.size()));
}

run_result running_program::finish()
{
    // The input must be closed before the wait, since a program that reads to the end of its input
    // would otherwise never stop. Both members become -1, so that the destructor does not touch
    // them again.
    close(std::exchange(input_, -1));
    return wait_for_program(streams_, command_, std::exchange(pid_, -1));
}

bool comes_true(const std::function<bool()> &condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition comes before the deadline in each round, so it is looked at at least once, and
    // once more after the last pause.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string built_program(const std::string &name)
{
    return ORBA_BIN_DIR "/" + name;
}

run_result run_tarvo(const test_folder &folder, const argument_list &arguments, const std::string &input)
{
    // The braces fill the first member of the options, the input, and leave the others at their
    // defaults.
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
