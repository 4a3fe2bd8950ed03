/*
 * Runs child programs to their end and installs the handlers for termination, failed writes and
 * crashes. The termination flag joins the two: a signal handler sets it, and the wait for a child
 * polls it and kills the child once it is set. Timed reads of standard input and output that suits
 * a signal handler stand apart from this.
 */
#include "host/process.h"

#include "host/filesystem.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct signal_entry {
    int number;
    const char *name;
};

constexpr signal_entry crash_signals[] = {
    {SIGILL, "SIGILL"}, {SIGSEGV, "SIGSEGV"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},
};

// Added to the signal's number: a child ended by SIGKILL, 9, gives 137.
constexpr int killed_by_signal = 128;

// How often a wait for a child program looks whether the user has asked to end.
constexpr long child_poll_nanoseconds = 5'000'000;

// Never reset, so a child started after a termination request is killed at the first check that
// finds it running.
volatile std::sig_atomic_t termination_requested = 0;
void (*termination_handler)(int) = nullptr;

void on_termination(int signal_number)
{
    // Set before the call, so that the handler already sees the request, and it stands even if the
    // handler does not return.
    termination_requested = 1;
    termination_handler(signal_number);
}

bool has_outgrown(const std::string &output_file, size_t output_limit)
{
    struct stat facts;
    // A file that cannot be examined counts as within the limit, as does one of exactly that size.
    return !output_file.empty() && stat(output_file.c_str(), &facts) == 0 && size_t(facts.st_size) > output_limit;
}

// A program that was asked to end does not wait for its children, nor for one that writes without end.
std::optional<int> wait_for(pid_t child, const std::string &output_file, size_t output_limit)
{
    int status;
    for (;;) {
        // With WNOHANG, 0 means that the child still runs, and the checks below follow.
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        if (termination_requested || has_outgrown(output_file, output_limit)) {
            kill(child, SIGKILL);
            // The killed child must still be collected: this fills the status and leaves no
            // zombie. A signal can interrupt the wait, which then starts again.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        const timespec pause{.tv_sec = 0, .tv_nsec = child_poll_nanoseconds};
        nanosleep(&pause, nullptr);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : killed_by_signal + WTERMSIG(status);
}

void install_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

} // namespace

std::optional<int> host_run_program(const std::vector<std::string> &command, const std::string &output_file,
                                    size_t output_limit)
{
    std::vector<char *> arguments;
    for (const std::string &argument : command)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer. The others point into the
    // command's strings, which outlive the call.
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t *)> guard{
        &actions, posix_spawn_file_actions_destroy};
    const char *output = output_file.empty() ? "/dev/null" : output_file.c_str();
    // Comes before the spawn because the open in the child follows links and truncates what it
    // reaches.
    if (!host_fs_write_target(output))
        return std::nullopt;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, DEFFILEMODE);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t child;
    // posix_spawn returns its error instead of setting errno, and takes a path without searching
    // PATH.
    if (const int error = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ)) {
        errno = error;
        return std::nullopt;
    }
    return wait_for(child, output_file, output_limit);
}

void host_let_writes_fail()
{
    // A handler of its own rather than ignoring the signal, which child programs would inherit.
    for (const int signal_number : {SIGPIPE, SIGXFSZ})
        install_handler(
            signal_number, [](int) {}, SA_RESTART);
}

void host_on_termination(void (*handler)(int))
{
    // Stored before the handlers are installed, as a signal may arrive at once and is passed on
    // through this pointer.
    termination_handler = handler;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        install_handler(signal_number, on_termination, SA_RESTART);
    host_let_writes_fail();
}

void host_on_crash(void (*handler)(int))
{
    // A stack overflow leaves no room on the normal stack for a handler to run. This one is static
    // because it must outlive the call.
    static std::array<char, 0x10000> stack;
    const stack_t description{.ss_sp = stack.data(), .ss_size = stack.size()};
    stack_t present;
    // An alternate stack that is already set up stays in use. The setting holds for the calling
    // thread only.
    if (sigaltstack(nullptr, &present) == 0 && (present.ss_flags & SS_DISABLE))
        sigaltstack(&description, nullptr);
    // SA_RESETHAND restores the default action on entry, so the same fault happening again ends
    // the program instead of looping.
    for (const signal_entry &entry : crash_signals)
        install_handler(entry.number, handler, int(SA_ONSTACK | SA_RESETHAND));
}

bool host_termination_requested()
{
    return termination_requested != 0;
}

const char *host_signal_name(int signal_number)
{
    for (const signal_entry &entry : crash_signals) {
        if (entry.number == signal_number)
            return entry.name;
    }
    // Only the crash signals have names here; SIGTERM, for one, ends up at this line.
    return "NULL";
}

void host_write_unbuffered(int descriptor, const char *text)
{
    [[maybe_unused]] const ssize_t written = write(descriptor, text, std::strlen(text));
}

bool host_read_input(std::string &text, int wait_milliseconds)
{
    pollfd input{.fd = STDIN_FILENO, .events = POLLIN};
    // A timeout and a failed poll both count as input that has not ended.
    if (poll(&input, 1, wait_milliseconds) <= 0)
        return true;
    std::array<char, 4096> block;
    const ssize_t count = read(STDIN_FILENO, block.data(), block.size());
    // A count of 0 is the end of input. An interrupted read or one with nothing ready may be tried
    // again; other errors count as the end.
    if (count <= 0)
        return count < 0 && (errno == EINTR || errno == EAGAIN);
    text.append(block.data(), size_t(count));
    return true;
}
