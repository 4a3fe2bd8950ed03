/*
 * Brings up the printer parts in dependency order and passes life cycle calls on to them. Output
 * devices and drivers register before the selections that look them up by name, and the first
 * failure ends the set-up with -1.
 */
#include "printer/printer.h"

#include "c64/cias.h"
#include "printer/driver.h"
#include "printer/interface.h"

namespace
{

// BUSY is wired to CIA2's FLAG input.
void c64_printer_userport_set_busy(bool level)
{
    // Only a call with a high level sets the flag; a low one has no effect.
    if (level)
        cia2_set_flag();
}

} // namespace

int printer_resources_init()
{
    output_graphics_resources_init();
    // The text device must register first, being the default of the output selection.
    if (output_text_resources_init() < 0 || output_select_resources_init() < 0)
        return -1;

    drv_ascii_resources_init();
    drv_mps803_resources_init();
    drv_nl10_resources_init();
    if (driver_select_resources_init() < 0 || printer_serial_resources_init() < 0)
        return -1;
    return printer_userport_resources_init();
}

int printer_cmdline_options_init()
{
    if (output_text_cmdline_options_init() < 0 || output_select_cmdline_options_init() < 0 ||
        driver_select_cmdline_options_init() < 0 || printer_serial_cmdline_options_init() < 0)
        return -1;
    return printer_userport_cmdline_options_init();
}

void printer_init()
{
    drv_mps803_init();
    drv_nl10_init();
    driver_select_init();
    printer_serial_init();
    printer_userport_set_busy_callback(c64_printer_userport_set_busy);
    printer_userport_init();
}

void printer_reset()
{
    drv_nl10_reset();
}

void printer_shutdown()
{
    // Takes the parts down in the reverse of the order in which printer_init set them up.
    printer_serial_shutdown();
    driver_select_shutdown();
}
