/*
 * Writes printer bytes to host files through three shared text devices. Each printer has two
 * indices into them: the selected one follows the setting, and the opened one is copied from it on
 * opening and used by all transfers until the next open. A stream is opened by the first printer
 * that needs it. Host errors are reported under the device's name and come back as -1.
 */
#include "printer/output.h"

#include "core/cmdline.h"
#include "core/heap.h"
#include "core/resources.h"
#include "host/file.h"

#include <cerrno>
#include <cstring>

namespace
{

constexpr int text_device_count = 3;

// Printers on the same text device share its stream, and the first to close it closes it for all.
struct text_device {
    std::string name;
    host_file stream;
};

std::array<text_device, text_device_count> text_devices;
std::array<int, printer_count> selected_device;
// Without this second index, changing the setting while a printer is open would send its remaining
// bytes, and its close, to another device.
std::array<int, printer_count> opened_device; // a new selection counts from the next open

FILE *stream_of(unsigned printer)
{
    // Null while the device is closed, which can happen to an open printer when another one
    // sharing the device closes it.
    return text_devices[opened_device[printer]].stream.get();
}

// Says why the device's output is lost, and gives -1.
int fail(const text_device &device, const char *reason)
{
    output_report_failure(device.name,
                          heap_format_string("Cannot write printer output `%s': %s.", device.name.c_str(), reason));
    return -1;
}

// A device without a name is one that prints nowhere.
int output_text_open(unsigned printer, const printer_output_params &)
{
    opened_device[printer] = selected_device[printer];
    text_device &device = text_devices[opened_device[printer]];
    // A stream that another printer opened is reused as it is, so its contents are kept. A missing
    // name fails without a report, unlike the failures below.
    if (device.stream || device.name.empty())
        return device.stream ? 0 : -1;
    if (output_is_port_name(device.name))
        return fail(device, "this host has no printer ports");
    // The mode allows reading as well as writing, which output_text_getc relies on.
    device.stream = host_file_open(device.name, "wb+", host_file_kind::device);
    return device.stream ? 0 : fail(device, std::strerror(errno));
}

void output_text_close(unsigned printer)
{
    text_device &device = text_devices[opened_device[printer]];
    // Buffered bytes may reach the file only now, so closing can be the first moment a write error
    // shows.
    if (host_file_close(device.stream) < 0)
        fail(device, std::strerror(errno));
}

int output_text_putc(unsigned printer, uint8_t byte)
{
    FILE *stream = stream_of(printer);
    // No report here: a closed stream is not a host error.
    if (!stream)
        return -1;
    return std::fputc(byte, stream) != EOF ? 0 : fail(text_devices[opened_device[printer]], std::strerror(errno));
}

int output_text_flush(unsigned printer)
{
    FILE *stream = stream_of(printer);
    if (!stream)
        return -1;
    return std::fflush(stream) == 0 ? 0 : fail(text_devices[opened_device[printer]], std::strerror(errno));
}

int output_text_getc(unsigned printer, uint8_t &byte)
{
    // The C library requires a flush or a seek between writing to a stream and reading from it.
    // This also catches a null stream before fgetc would use it.
    if (output_text_flush(printer) < 0)
        return -1;
    // At the end of the file fgetc gives EOF, which is stored as 0xff, and the result is still 0.
    byte = uint8_t(std::fgetc(stream_of(printer)));
    return 0;
}

int select_device(int index, unsigned printer)
{
    selected_device[printer] = index;
    return 0;
}

} // namespace

int output_text_resources_init()
{
    // Registered here so that "text", the default output, is in the list when
    // output_select_resources_init runs.
    output_select_register(
        {"text", output_text_open, output_text_close, output_text_putc, output_text_getc, output_text_flush});

    if (resources_register_string_table({
            {"PrinterTextDevice1", "orba2.prn", &text_devices[0].name, resource_file_name()},
            {"PrinterTextDevice2", "LPT1:", &text_devices[1].name, resource_file_name()},
            {"PrinterTextDevice3", "LPT2:", &text_devices[2].name, resource_file_name()},
        }) < 0)
        return -1;
    const resource_int_domain devices = resource_range(0, text_device_count - 1);
    return resources_register_int_table({
        {"Printer4TextDevice", 0, &selected_device[0], devices, [](int index) { return select_device(index, 0); }},
        {"Printer5TextDevice", 0, &selected_device[1], devices, [](int index) { return select_device(index, 1); }},
        {"PrinterUserportTextDevice", 0, &selected_device[userport_printer], devices,
         [](int index) { return select_device(index, userport_printer); }},
    });
}

int output_text_cmdline_options_init()
{
    const char *const name_help = "Specify name of printer text device or dump file";
    return cmdline_register_options({
        option_value("-prtxtdev1", "PrinterTextDevice1", text_id::param_name, name_help),
        option_value("-prtxtdev2", "PrinterTextDevice2", text_id::param_name, name_help),
        option_value("-prtxtdev3", "PrinterTextDevice3", text_id::param_name, name_help),
        option_value("-pr4txtdev", "Printer4TextDevice", "<0-2>",
                     "Specify printer text output device for IEC printer #4"),
        option_value("-pr5txtdev", "Printer5TextDevice", "<0-2>",
                     "Specify printer text output device for IEC printer #5"),
        option_value("-prusertxtdev", "PrinterUserportTextDevice", "<0-2>",
                     "Specify printer text output device for userport printer"),
    });
}

const std::string &output_text_device_name(unsigned printer)
{
    // Follows the setting rather than the opened device, so a caller sees a new selection at once.
    return text_devices[selected_device[printer]].name;
}
