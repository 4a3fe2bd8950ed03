#include "core/log.h"

#include "core/cmdline.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/util.h"
#include "host/file.h"
#include "host/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

namespace
{

// Recursive, because opening the platform's sink opens a log source of its own.
std::recursive_mutex log_mutex;
std::vector<std::optional<std::string>> source_names;
std::string log_file_name;
host_file log_stream;
bool started = false;
bool platform_sink_open = false;

// The lines written before the sink opens, such as the settings file's complaints: the sink gets them first, in order.
// A flood of them keeps its beginning.
struct held_line {
    std::string prefix;
    std::string text;
};
constexpr size_t most_held_lines = 1000;
std::vector<held_line> held_lines;
size_t dropped_lines = 0;

int open_sink()
{
    log_stream.reset();
    if (log_file_name.empty()) {
        if (!platform_sink_open)
            archdep_open_default_log_file();
        platform_sink_open = true;
        return 0;
    }
    // Kept like the platform's own log: programs that run beside each other add to it, and the first one empties it.
    log_stream = host_file_open_shared(log_file_name);
    if (!log_stream)
        return -1;
    std::setvbuf(log_stream.get(), nullptr, _IONBF, 0);
    return 0;
}

int log_set_file_name(const std::string &name)
{
    const std::lock_guard lock{log_mutex};
    if (name == log_file_name)
        return 0;
    log_file_name = name;
    if (started && open_sink() < 0)
        log_message_default("Cannot open log file `%s': %s.", name.c_str(), std::strerror(errno));
    return 0;
}

bool is_open(log_source source)
{
    return source >= 0 && size_t(source) < source_names.size() && source_names[source];
}

int write_line(const std::string &prefix, const std::string &text)
{
    if (log_stream) {
        // The log window shows every line all the same, as it does those of the platform's own log.
        for (const std::string &line : util_split(text, '\n'))
            archdep_log_show((line.empty() ? "" : prefix) + line);
        return std::fputs((prefix + text + '\n').c_str(), log_stream.get()) < 0 ? -1 : 0;
    }
    for (const std::string &line : util_split(text, '\n')) {
        if (archdep_log_write(line.empty() ? "" : prefix, line) < 0)
            return -1;
    }
    return 0;
}

// A line of the log is the system's own; a control character in it, which only a name can have brought, is shown.
int write_message(log_source source, const char *level, const std::string &message)
{
    const std::string text = heap_shown_text(message, true);
    const std::lock_guard lock{log_mutex};
    if (source != log_default && !is_open(source))
        return -1;

    std::string prefix;
    if (source != log_default && !source_names[source]->empty())
        prefix = heap_format_string("%s: %s", source_names[source]->c_str(), level);
    if (!started) {
        if (held_lines.size() < most_held_lines)
            held_lines.push_back({std::move(prefix), text});
        else
            dropped_lines++;
        return 0;
    }
    return write_line(prefix, text);
}

log_source files_log()
{
    static const log_source source = log_open("Files");
    return source;
}

// Said once in a program, for the first file whose file system keeps no locks.
void warn_of_missing_locks(const std::string &name, int error)
{
    std::error_code ignored;
    const std::string folder = std::filesystem::absolute(name, ignored).parent_path();
    // Where the user looks, without a display too: a log that is a file is not where anyone looks.
    const std::string warning = heap_format_string(
        "Files: Warning - Files in `%s' cannot be locked (%s); they are written without locks, and another program "
        "could write them meanwhile.",
        folder.c_str(), std::strerror(error));
    archdep_tell_terminal(warning);
    write_message(files_log(), "Warning - ", warning.substr(warning.find("Files in")));
}

// Said for each write that a link in a folder that all may write refuses, where the user looks as well.
void tell_of_refused_link(const std::string &link)
{
    const std::string refusal = heap_format_string(
        "Files: Error - `%s' is a link of another user in a folder that all may write; nothing is written through it.",
        link.c_str());
    archdep_tell_terminal(refusal);
    write_message(files_log(), "Error - ", refusal.substr(refusal.find('`')));
}

} // namespace

log_source log_open(std::string_view name)
{
    const std::lock_guard lock{log_mutex};
    auto slot = std::ranges::find_if(source_names, [](const auto &entry) { return !entry; });
    if (slot == source_names.end())
        slot = source_names.emplace(slot);
    *slot = name;
    return log_source(slot - source_names.begin());
}

int log_close(log_source source)
{
    const std::lock_guard lock{log_mutex};
    if (!is_open(source))
        return -1;
    source_names[source].reset();
    return 0;
}

void log_close_all()
{
    const std::lock_guard lock{log_mutex};
    source_names.clear();
}

int log_message(log_source source, const char *format, ...)
{
    return write_message(source, "", FORMATTED_ARGUMENTS(format));
}

int log_warning(log_source source, const char *format, ...)
{
    return write_message(source, "Warning - ", FORMATTED_ARGUMENTS(format));
}

int log_error(log_source source, const char *format, ...)
{
    return write_message(source, "Error - ", FORMATTED_ARGUMENTS(format));
}

int log_message_default(const char *format, ...)
{
    return write_message(log_default, "", FORMATTED_ARGUMENTS(format));
}

bool log_line_names_a_file_of(std::string_view line, std::string_view message)
{
    for (size_t open = message.find('`'); open != std::string_view::npos; open = message.find('`', open + 1)) {
        const size_t close = message.find('\'', open + 1);
        if (close == std::string_view::npos)
            break;
        if (line.find(message.substr(open, close - open + 1)) != std::string_view::npos)
            return true;
    }
    return false;
}

int log_init(std::string *why)
{
    const std::lock_guard lock{log_mutex};
    if (started)
        return -1;
    started = true;
    const int opened = open_sink();
    if (opened < 0 && why)
        *why = heap_format_string("Cannot open log file `%s': %s.", log_file_name.c_str(), std::strerror(errno));
    for (const held_line &line : std::exchange(held_lines, {}))
        write_line(line.prefix, line.text);
    if (dropped_lines > 0)
        write_line("", std::to_string(dropped_lines) + " more lines written before the log opened were dropped.");
    host_fs_on_missing_lock(warn_of_missing_locks);
    host_fs_on_refused_link(tell_of_refused_link);
    return opened;
}

int log_resources_init()
{
    return resources_register_string_table(
        {{"LogFileName", "", &log_file_name, resource_file_name(), log_set_file_name}});
}

int log_cmdline_options_init()
{
    return cmdline_register_options(
        {option_value("-logfile", "LogFileName", text_id::param_name, text_id::help_logfile)});
}
