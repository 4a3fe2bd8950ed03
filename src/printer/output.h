// The output devices, which store what the printer drivers produce, and each printer's choice of one.
#pragma once

#include "core/log.h"
#include "core/types.h"
#include "video/palette.h"

#include <array>
#include <optional>

// Printers 0 and 1 are units 4 and 5 of the serial bus.
constexpr unsigned printer_count = 3;
constexpr unsigned userport_printer = 2;

// The setting that enables each printer. The names of its other settings begin the same.
constexpr std::array<const char *, printer_count> printer_settings{"Printer4", "Printer5", "PrinterUserport"};

// Dot-matrix drivers send their pages as text: a byte for each dot, and a line feed after each row.
constexpr uint8_t output_ink = '*';
constexpr uint8_t output_paper = ' ';
constexpr uint8_t output_row_end = '\n';

// The page that a driver asks for, in dots.
struct printer_output_params {
    unsigned width;
    unsigned height;
    unsigned dpi_x;
    unsigned dpi_y;
    std::optional<::palette> palette{}; // ink, then paper; plain black and white without one
};

// Results are 0 or -1.
struct printer_output_device {
    const char *name;
    int (*open)(unsigned printer, const printer_output_params &params);
    void (*close)(unsigned printer);
    int (*putc)(unsigned printer, uint8_t byte);
    int (*getc)(unsigned printer, uint8_t &byte);
    int (*flush)(unsigned printer);
};

void output_select_register(const printer_output_device &device);

// Printer output that cannot be written is said once for each text device name, which the pages of the graphics
// device are named after, and the program then ends with status 1.
void output_report_failure(const std::string &device_name, const std::string &text);

[[nodiscard]] int output_select_resources_init();
[[nodiscard]] int output_select_cmdline_options_init();

// These reach the printer's selected device. While that is not open, transfers fail and closing does nothing.
[[nodiscard]] int output_select_open(unsigned printer, const printer_output_params &params);
bool output_select_is_open(unsigned printer);
void output_select_close(unsigned printer);
int output_select_putc(unsigned printer, uint8_t byte);
int output_select_getc(unsigned printer, uint8_t &byte);
int output_select_flush(unsigned printer);

// "text" writes every byte unchanged to one of three host files, the text devices.
[[nodiscard]] int output_text_resources_init();
[[nodiscard]] int output_text_cmdline_options_init();
const std::string &output_text_device_name(unsigned printer);

// Names such as "LPT1:" stand for ports, which this host does not offer.
inline bool output_is_port_name(std::string_view name)
{
    return name.ends_with(':');
}

// "graphics" collects rows of dots and writes each page as a BMP file, named after the printer's text device.
void output_graphics_resources_init();

// The colours of ink and paper, from their palette file. A failure is logged.
std::optional<palette> output_graphics_load_palette(log_source log);
