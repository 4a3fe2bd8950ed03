/*
 * Connects the NL-10 emulation to the printer layer. There is one state per printer number, and
 * the callbacks registered here use that number to find it. Printed bytes go through putc to the
 * control code interpreter, while pages leave through the output device. Initialisation loads the
 * ROM and the palette that open hands to the output, so it has to come before the first open.
 */
#include "printer/driver.h"

#include "media/vdrive/serial_status.h"
#include "printer/nl10/nl10.h"

#include <algorithm>

log_source nl10_log = log_default;

namespace
{

constexpr unsigned page_dpi = 300;

std::optional<palette> colors;
std::array<nl10_state, printer_count> states;

// The paper stays in the printer from one file to the next, so the output is opened once and never closed here.
int drv_nl10_open(unsigned printer, unsigned secondary)
{
    nl10_state &nl10 = states[printer];
    if (!output_select_is_open(printer)) {
        if (output_select_open(printer, {nl10_page_width, nl10_page_height, page_dpi, page_dpi, colors}) < 0)
            return -1;
        nl10.printer = printer;
        nl10.step_counter = 0;
        nl10.page_row = 0;
        nl10.line = 1;
    }
    // The secondary address can differ from one file to the next, so the map is rebuilt on each
    // open, even if the output was open already.
    nl10.mode.second_charset = secondary == second_charset_secondary;
    drv_nl10_select_charset(nl10);
    return 0;
}

int drv_nl10_putc(unsigned printer, unsigned, uint8_t byte)
{
    drv_nl10_write_byte(states[printer], byte);
    return 0;
}

int drv_nl10_formfeed(unsigned printer)
{
    if (output_select_is_open(printer))
        drv_nl10_eject_page(states[printer]);
    return 0;
}

void drv_nl10_finish_page(unsigned printer)
{
    nl10_state &nl10 = states[printer];
    // One eject may leave dots in the band, so pages go out until it is blank.
    while (std::ranges::any_of(nl10.band, [](const auto &row) { return row.any(); }))
        drv_nl10_eject_page(nl10);
}

} // namespace

void drv_nl10_resources_init()
{
    driver_select_register({
        .name = "nl10",
        .open = drv_nl10_open,
        .close = [](unsigned, unsigned) {},
        .putc = drv_nl10_putc,
        .getc = [](unsigned, unsigned, uint8_t &) { return serial_status_not_present; },
        .flush = [](unsigned, unsigned) { return 0; },
        .formfeed = drv_nl10_formfeed,
        .finish_page = drv_nl10_finish_page,
    });
}

void drv_nl10_init()
{
    nl10_log = log_open("NL10");
    drv_nl10_reset();
    drv_nl10_load_rom();
    colors = output_graphics_load_palette(nl10_log);
    log_message(nl10_log, "Printer driver initialized.");
}

void drv_nl10_reset()
{
    for (nl10_state &nl10 : states) {
        drv_nl10_reset_state(nl10);
        // The state reset keeps downloaded characters, so a full reset has to clear them itself.
        nl10.downloads = {};
    }
}
