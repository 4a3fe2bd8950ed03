// The printer drivers, which interpret the bytes that a printer receives, and each printer's choice of one.
#pragma once

#include "printer/output.h"

#include <functional>

// Opening a Commodore printer with this secondary address selects its second character set.
constexpr unsigned second_charset_secondary = 7;

// Failures are negative. What a driver leaves out of its record goes straight to the output device, or does nothing.
struct printer_driver {
    const char *name;
    int (*open)(unsigned printer, unsigned secondary);
    void (*close)(unsigned printer, unsigned secondary) = [](unsigned printer, unsigned) {
        output_select_close(printer);
    };
    int (*putc)(unsigned printer, unsigned secondary, uint8_t byte);
    int (*getc)(unsigned printer, unsigned secondary, uint8_t &byte) = [](unsigned printer, unsigned, uint8_t &byte) {
        return output_select_getc(printer, byte);
    };
    int (*flush)(unsigned printer, unsigned secondary) = [](unsigned printer, unsigned) {
        return output_select_flush(printer);
    };
    int (*formfeed)(unsigned printer) = [](unsigned) { return 0; };
    void (*finish_page)(unsigned printer) = [](unsigned) {}; // the output is about to be taken away
};

void driver_select_register(const printer_driver &driver);
[[nodiscard]] int driver_select_resources_init();
[[nodiscard]] int driver_select_cmdline_options_init();
void driver_select_init();

// Closes every printer and writes its last page.
void driver_select_shutdown();

// Finishes the printer's page, changes its driver or output, and opens it again if it was open.
void driver_select_rearrange(unsigned printer, const std::function<void()> &change);

// These reach the printer's selected driver.
[[nodiscard]] int driver_select_open(unsigned printer, unsigned secondary);
bool driver_select_is_open(unsigned printer);
void driver_select_close(unsigned printer, unsigned secondary);
int driver_select_putc(unsigned printer, unsigned secondary, uint8_t byte);
int driver_select_getc(unsigned printer, unsigned secondary, uint8_t &byte);
int driver_select_flush(unsigned printer, unsigned secondary);
int printer_formfeed(unsigned printer);

// "ascii" passes the bytes on as text.
void drv_ascii_resources_init();

// "mps803" is the Commodore MPS-803, with its seven needles.
void drv_mps803_resources_init();
void drv_mps803_init();

// "nl10" is the Star NL-10 with its Commodore interface.
void drv_nl10_resources_init();
void drv_nl10_init();
void drv_nl10_reset();
