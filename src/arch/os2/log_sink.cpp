/*
 * Passes log lines on to a file, the log window and the terminal. Until the log has been opened, a
 * written line reaches neither file nor window.
 */
#include "arch/os2/log_sink.h"

#include "arch/os2/frontend.h"
#include "arch/os2/system/archdep.h"
#include "core/util.h"
#include "host/file.h"

#include <atomic>

namespace
{

bool is_open = false;
host_file log_file;
std::atomic<int> log_descriptor = -1;

} // namespace

void archdep_open_default_log_file()
{
    // A second program that runs beside the first, a player beside the emulator, adds its lines to the same log.
    log_file = host_file_open_shared(util_join_path(archdep_program_directory(), "orba2.log"));
    if (log_file) {
        // Without a buffer each line reaches the file at once, so it survives a crash and does not
        // wait behind the other program's lines.
        std::setvbuf(log_file.get(), nullptr, _IONBF, 0);
        log_descriptor = fileno(log_file.get());
    }
    // Set even if the file could not be opened, so that the window still gets the lines.
    is_open = true;
    archdep_log = log_open("Archdep");
}

int archdep_log_write(const std::string &prefix, const std::string &text)
{
    if (is_open)
        frontend.log_window_append(prefix + text);
    if (log_file)
        std::fprintf(log_file.get(), "%s%s\n", prefix.c_str(), text.c_str());
    return 0;
}

void archdep_tell_terminal(const std::string &line)
{
    frontend.tell_terminal(line);
}

void archdep_log_show(const std::string &line)
{
    if (frontend.log_window_shows_named_log)
        frontend.log_window_append(line);
}

int archdep_log_descriptor()
{
    return log_descriptor;
}
