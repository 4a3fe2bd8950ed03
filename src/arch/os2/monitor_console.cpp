// The monitor's console, in whatever form the frontend gives it.
#include "monitor/console.h"

#include "arch/os2/frontend.h"
#include "arch/os2/ui_settings.h"
#include "core/log.h"

void monitor_console_open(int interface_count)
{
    log_message(log_default, "Interfaces: %d", interface_count);
    frontend.monitor_open();
}

void monitor_console_close()
{
    frontend.monitor_close();
}

void monitor_console_refresh()
{
    frontend.monitor_refresh();
}

void monitor_console_out(std::string_view text)
{
    frontend.monitor_write(text);
}

std::optional<std::string> monitor_console_get_line(const std::string &prompt)
{
    // Publishes before it waits: a monitor command may just have changed a setting, and other
    // threads read the published values while this call blocks for the next line.
    ui_settings_publish();
    return frontend.monitor_read_line(prompt);
}
