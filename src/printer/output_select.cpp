/*
 * Keeps the list of registered output devices and, for each printer, a copy of the chosen one with
 * a flag that tells whether it is open. Drivers' calls go through that copy, and the flag decides
 * whether they reach the device. Devices must be registered before the settings are set up,
 * because a name is accepted only if it is found in the list.
 */
#include "printer/output.h"

#include "core/cmdline.h"
#include "core/control/machine.h"
#include "core/control/vsync.h"
#include "core/resources.h"
#include "printer/driver.h"

#include <algorithm>
#include <set>
#include <utility>

namespace
{

struct output_selection {
    std::string name;
    printer_output_device device{};
    bool is_open = false;
};

std::vector<printer_output_device> devices;
std::array<output_selection, printer_count> selections;

int output_select_set(const std::string &name, unsigned printer)
{
    // Compares the text of the names; an unknown name leaves the selection as it was.
    const auto device = std::ranges::find(devices, name, &printer_output_device::name);
    if (device == devices.end())
        return -1;

    output_selection &selection = selections[printer];
    // This compares pointers, not text. It works because a selection holds a copy of a registered
    // device, name pointer included; before the first choice the pointer is null and so differs.
    if (selection.device.name != device->name) {
        // The swap is left to the driver selection, which gets it as a callback, so name and
        // device change together.
        driver_select_rearrange(printer, [&] {
            selection.name = name;
            selection.device = *device;
        });
    }
    return 0;
}

} // namespace

void output_select_register(const printer_output_device &device)
{
    devices.push_back(device);
}

void output_report_failure(const std::string &device_name, const std::string &text)
{
    static std::set<std::string> reported;
    // Only the first text for a device name gets through; a later one is dropped even if its
    // reason differs.
    if (reported.insert(device_name).second)
        machine_report_loss(text);
}

int output_select_resources_init()
{
    const auto names = [] {
        std::vector<std::string> names;
        for (const printer_output_device &device : devices)
            names.emplace_back(device.name);
        return names;
    };
    for (unsigned printer = 0; printer < printer_count; printer++) {
        const auto set = [printer](const std::string &name) { return output_select_set(name, printer); };
        // Gives "Printer4Output" for printer 0, the name that the command line options below must
        // use as well.
        const std::string setting = std::string(printer_settings[printer]) + "Output";
        if (resources_register_string_table(
                {{setting, "text", &selections[printer].name, resource_names_of(names), set}}) < 0)
            return -1;
    }
    return 0;
}

int output_select_cmdline_options_init()
{
    return cmdline_register_options({
        option_value("-pr4output", "Printer4Output", text_id::param_name,
                     "Specify name of output device for device #4"),
        option_value("-pr5output", "Printer5Output", text_id::param_name,
                     "Specify name of output device for device #5"),
        option_value("-pruseroutput", "PrinterUserportOutput", text_id::param_name,
                     "Specify name of output device for the userport printer"),
    });
}

int output_select_open(unsigned printer, const printer_output_params &params)
{
    // Closing first means that a device never gets a second open without a close between, and that
    // a failed open leaves the printer closed.
    output_select_close(printer);
    if (selections[printer].device.open(printer, params) < 0)
        return -1;
    selections[printer].is_open = true;
    return 0;
}

bool output_select_is_open(unsigned printer)
{
    return selections[printer].is_open;
}

void output_select_close(unsigned printer)
{
    // The flag falls before the device is called, so a repeated close does nothing.
    if (std::exchange(selections[printer].is_open, false))
        selections[printer].device.close(printer);
}

int output_select_putc(unsigned printer, uint8_t byte)
{
    // Pages take long to print, and the end of the frame may be far.
    if (byte == output_row_end)
        vsync_os2_check_shutdown_soon();
    return output_select_is_open(printer) ? selections[printer].device.putc(printer, byte) : -1;
}

int output_select_getc(unsigned printer, uint8_t &byte)
{
    return output_select_is_open(printer) ? selections[printer].device.getc(printer, byte) : -1;
}

int output_select_flush(unsigned printer)
{
    return output_select_is_open(printer) ? selections[printer].device.flush(printer) : -1;
}
