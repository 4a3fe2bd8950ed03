#include "printer/interface.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "media/bus/serial_device.h"
#include "printer/driver.h"
#include "printer/printer.h"

namespace
{

constexpr unsigned first_printer_unit = 4;
constexpr unsigned serial_printer_count = 2;

log_source serial_log = log_default;
std::array<int, serial_printer_count> enabled;

constexpr unsigned printer_of(unsigned unit)
{
    return unit - first_printer_unit;
}

int open_unit(unsigned unit, byte_view, unsigned channel)
{
    if (driver_select_is_open(printer_of(unit))) {
        log_error(serial_log, "Open printer #%i while still open - ignoring.", unit);
        return 0;
    }
    if (driver_select_open(printer_of(unit), channel) < 0) {
        log_error(serial_log, "Couldn't open device #%i.", unit);
        return -1;
    }
    return 0;
}

// The KERNAL sends nothing over the bus for an OPEN without a file name, so the first byte opens the printer.
int write_unit(unsigned unit, uint8_t byte, unsigned channel)
{
    if (!driver_select_is_open(printer_of(unit))) {
        log_message(serial_log, "Auto-opening printer #%i.", unit);
        if (open_unit(unit, {}, channel) < 0)
            return -1;
    }
    return driver_select_putc(printer_of(unit), channel, byte);
}

int close_unit(unsigned unit, unsigned channel)
{
    if (driver_select_is_open(printer_of(unit)))
        driver_select_close(printer_of(unit), channel);
    else
        log_error(serial_log, "Close printer #%i while being closed - ignoring.", unit);
    return 0;
}

void flush_unit(unsigned unit, unsigned channel)
{
    if (driver_select_is_open(printer_of(unit)))
        driver_select_flush(printer_of(unit), channel);
    else
        log_error(serial_log, "Flush printer #%i while being closed - ignoring.", unit);
}

constexpr serial_device_ops printer_ops{
    .read = [](unsigned, uint8_t &, unsigned) { return serial_status_not_present; },
    .write = write_unit,
    .open = open_unit,
    .close = close_unit,
    .flush = flush_unit,
};

int printer_serial_attach(unsigned printer)
{
    const unsigned unit = first_printer_unit + printer;
    if (serial_device_attach(unit, "Printer #" + std::to_string(unit) + " device", printer_ops) == 0)
        return 0;
    log_error(serial_log, "Cannot attach serial printer #%i.", unit);
    return -1;
}

void printer_serial_detach(unsigned printer)
{
    if (driver_select_is_open(printer)) {
        driver_select_flush(printer, 0);
        driver_select_close(printer, 0);
    }
    serial_device_detach(first_printer_unit + printer);
}

int printer_serial_set_enabled(int value, unsigned printer)
{
    if (enabled[printer] && !value)
        printer_serial_detach(printer);
    if (!enabled[printer] && value && printer_serial_attach(printer) < 0)
        return -1;
    enabled[printer] = value;
    return 0;
}

} // namespace

int printer_serial_resources_init()
{
    const resource_int_domain types = resource_one_of("0 (none) or 1 (a printer)", {0, 1});
    return resources_register_int_table({
        {"Printer4", 0, &enabled[0], types, [](int value) { return printer_serial_set_enabled(value, 0); }},
        {"Printer5", 0, &enabled[1], types, [](int value) { return printer_serial_set_enabled(value, 1); }},
    });
}

int printer_serial_cmdline_options_init()
{
    return cmdline_register_options({
        option_value("-device4", "Printer4", "<type>", "Set device type for device #4 (0: NONE, 1: FS, 2: REAL)"),
        option_value("-device5", "Printer5", "<type>", "Set device type for device #5 (0: NONE, 1: FS, 2: REAL)"),
    });
}

void printer_serial_init()
{
    serial_log = log_open("Serial Interface");
}

int printer_serial_attach_devices()
{
    for (unsigned printer = 0; printer < serial_printer_count; printer++) {
        if (enabled[printer] && printer_serial_attach(printer) < 0)
            return -1;
    }
    return 0;
}

void printer_serial_shutdown()
{
    for (unsigned printer = 0; printer < serial_printer_count; printer++)
        printer_serial_detach(printer);
}
