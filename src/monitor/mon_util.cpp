/*
 * Formats the monitor's messages and passes them to the console, or holds them in a buffer while
 * it is closed. The failure messages and formatted output all end in one function, which escapes
 * the text and chooses between the two. Opening the console empties the buffer into it.
 */
#include "monitor/mon_util.h"

#include "core/heap.h"
#include "monitor/console.h"
#include "monitor/space.h"

#include <cstdarg>
#include <cstring>
#include <utility>

namespace
{

constexpr size_t holding_capacity = 10000;

bool console_is_open = false;
std::string held_text;

// Error 0 means that the system gave no reason, and the empty text then makes the message end
// after the answer, without a colon.
const char *system_reason(int error)
{
    return error != 0 ? std::strerror(error) : "";
}

} // namespace

void mon_out(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = heap_format_string_va(format, arguments);
    va_end(arguments);
    mon_output_text(text);
}

void mon_out_failure(std::string_view answer, int error)
{
    mon_out_failure(answer, system_reason(error));
}

void mon_out_failure(std::string_view answer, std::string_view reason)
{
    mon_output_text(std::string{answer} + (reason.empty() ? "" : ": ") + std::string{reason} + ".\n");
}

void mon_out_file_failure(const char *action, std::string_view file_name, int error)
{
    mon_out_file_failure(action, file_name, system_reason(error));
}

void mon_out_file_failure(const char *action, std::string_view file_name, std::string_view reason)
{
    mon_out_failure(heap_format_string("Cannot %s `%s'", action, std::string{file_name}.c_str()), reason);
}

// The monitor's answers are its own: a control character in them, which only a name or a typed line can have brought,
// is shown as an escape.
void mon_output_text(std::string_view raw_text)
{
    const std::string text = heap_shown_text(raw_text, true);
    if (console_is_open) {
        monitor_console_out(text);
        return;
    }
    // Held text goes out early rather than grow past the limit: with 9990 characters held, 20 more
    // first flush those and are then held alone.
    if (held_text.size() + text.size() > holding_capacity)
        mon_output_flush();
    if (text.size() <= holding_capacity)
        held_text += text;
}

bool mon_output_is_open()
{
    return console_is_open;
}

void mon_output_open()
{
    if (std::exchange(console_is_open, true))
        return;
    // The console has to exist before the held text is written to it.
    monitor_console_open(memspace_count);
    mon_output_flush();
}

void mon_output_close()
{
    if (std::exchange(console_is_open, false))
        monitor_console_close();
}

void mon_output_flush()
{
    if (!held_text.empty())
        monitor_console_out(std::exchange(held_text, {}));
}
