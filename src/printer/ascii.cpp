/*
 * Registers an "ascii" printer driver that passes bytes on unchanged, adds a line feed after each
 * carriage return and returns a negative value when output fails.
 */
#include "printer/driver.h"

namespace
{

int drv_ascii_open(unsigned printer, unsigned)
{
    return output_select_open(printer, {.width = 480, .height = 594, .dpi_x = 100, .dpi_y = 100});
}

int drv_ascii_putc(unsigned printer, unsigned, uint8_t byte)
{
    if (output_select_putc(printer, byte) < 0)
        return -1;
    return byte == '\r' ? output_select_putc(printer, '\n') : 0;
}

} // namespace

void drv_ascii_resources_init()
{
    driver_select_register({.name = "ascii", .open = drv_ascii_open, .putc = drv_ascii_putc});
}
