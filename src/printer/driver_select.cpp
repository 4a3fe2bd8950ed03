#include "printer/driver.h"

#include "core/cmdline.h"
#include "core/resources.h"

#include <algorithm>

namespace
{

struct driver_selection {
    std::string name;
    printer_driver driver{};
    std::optional<unsigned> secondary; // while the driver is open
};

log_source driver_select_log = log_default;
std::vector<printer_driver> drivers;
std::array<driver_selection, printer_count> selections;

// A driver may keep its output open after it has been closed, with a page still in the printer.
void release_driver(unsigned printer)
{
    const driver_selection &selection = selections[printer];
    if (selection.secondary)
        driver_select_close(printer, *selection.secondary);
    if (output_select_is_open(printer))
        selection.driver.finish_page(printer);
    output_select_close(printer);
}

int driver_select_set(const std::string &name, unsigned printer)
{
    const auto driver = std::ranges::find(drivers, name, &printer_driver::name);
    if (driver == drivers.end())
        return -1;

    driver_selection &selection = selections[printer];
    if (selection.driver.name != driver->name) {
        driver_select_rearrange(printer, [&] {
            selection.name = name;
            selection.driver = *driver;
        });
    }
    return 0;
}

} // namespace

void driver_select_register(const printer_driver &driver)
{
    drivers.push_back(driver);
}

int driver_select_resources_init()
{
    const auto names = [] {
        std::vector<std::string> names;
        for (const printer_driver &driver : drivers)
            names.emplace_back(driver.name);
        return names;
    };
    for (unsigned printer = 0; printer < printer_count; printer++) {
        const auto set = [printer](const std::string &name) { return driver_select_set(name, printer); };
        const std::string setting = std::string(printer_settings[printer]) + "Driver";
        if (resources_register_string_table(
                {{setting, "ascii", &selections[printer].name, resource_names_of(names), set}}) < 0)
            return -1;
    }
    return 0;
}

int driver_select_cmdline_options_init()
{
    return cmdline_register_options({
        option_value("-pr4drv", "Printer4Driver", text_id::param_name, "Specify name of printer driver for device #4"),
        option_value("-pr5drv", "Printer5Driver", text_id::param_name, "Specify name of printer driver for device #5"),
        option_value("-pruserdrv", "PrinterUserportDriver", text_id::param_name,
                     "Specify name of printer driver for the userport printer"),
    });
}

void driver_select_init()
{
    driver_select_log = log_open("Driver Select");
}

void driver_select_shutdown()
{
    for (unsigned printer = 0; printer < printer_count; printer++)
        release_driver(printer);
}

void driver_select_rearrange(unsigned printer, const std::function<void()> &change)
{
    const std::optional<unsigned> secondary = selections[printer].secondary;
    release_driver(printer);
    change();
    if (secondary && driver_select_open(printer, *secondary) < 0)
        log_error(driver_select_log, "Cannot open printer driver `%s'.", selections[printer].name.c_str());
}

int driver_select_open(unsigned printer, unsigned secondary)
{
    if (selections[printer].driver.open(printer, secondary) < 0)
        return -1;
    selections[printer].secondary = secondary;
    return 0;
}

bool driver_select_is_open(unsigned printer)
{
    return selections[printer].secondary.has_value();
}

void driver_select_close(unsigned printer, unsigned secondary)
{
    selections[printer].driver.close(printer, secondary);
    selections[printer].secondary.reset();
}

int driver_select_putc(unsigned printer, unsigned secondary, uint8_t byte)
{
    return selections[printer].driver.putc(printer, secondary, byte);
}

int driver_select_getc(unsigned printer, unsigned secondary, uint8_t &byte)
{
    return selections[printer].driver.getc(printer, secondary, byte);
}

int driver_select_flush(unsigned printer, unsigned secondary)
{
    return selections[printer].driver.flush(printer, secondary);
}

int printer_formfeed(unsigned printer)
{
    return selections[printer].driver.formfeed(printer);
}
