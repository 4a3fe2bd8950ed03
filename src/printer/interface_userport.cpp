#include "printer/interface.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "printer/driver.h"
#include "printer/printer.h"

namespace
{

// A parallel printer has no secondary address, but the drivers expect one.
constexpr unsigned userport_secondary = 4;

int enabled;
bool drivers_ready;
uint8_t data_lines;
bool strobe_level;
void (*busy_callback)(bool level);

// A printer that cannot be opened stays off.
void open_or_close_driver()
{
    const bool is_open = driver_select_is_open(userport_printer);
    if (!enabled && is_open)
        driver_select_close(userport_printer, userport_secondary);
    if (enabled && !is_open && driver_select_open(userport_printer, userport_secondary) < 0) {
        log_error(log_default, "Cannot open the userport printer.");
        enabled = 0;
    }
}

// During start-up the driver, the output and the file name may be chosen after this setting.
int printer_userport_set_enabled(int value)
{
    enabled = value != 0;
    if (drivers_ready)
        open_or_close_driver();
    return 0;
}

} // namespace

int printer_userport_resources_init()
{
    return resources_register_int_table(
        {{"PrinterUserport", 0, &enabled, resource_switch(), printer_userport_set_enabled}});
}

int printer_userport_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-pruser", "PrinterUserport", 1, "Enable the userport printer emulation"),
        option_set("+pruser", "PrinterUserport", 0, "Disable the userport printer emulation"),
    });
}

void printer_userport_init()
{
    drivers_ready = true;
    open_or_close_driver();
}

void printer_userport_set_busy_callback(void (*callback)(bool level))
{
    busy_callback = callback;
}

void printer_userport_write_data(uint8_t value)
{
    data_lines = value;
}

void printer_userport_write_strobe(bool level)
{
    if (strobe_level && !level && driver_select_is_open(userport_printer)) {
        driver_select_putc(userport_printer, userport_secondary, data_lines);
        if (busy_callback) {
            busy_callback(true);
            busy_callback(false);
        }
    }
    strobe_level = level;
}
