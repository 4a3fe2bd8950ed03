/*
 * Gathers the dots a driver sends into one row per printer and passes each finished row to the BMP
 * driver, with convert_row as the means of turning dots into pixels. Opening a printer only
 * prepares its state: the page itself is opened by the first row end and closed once the row count
 * reaches the page height, so the row end after that begins the next page number. A page that
 * cannot be opened or closed is reported and gives -1.
 */
#include "printer/output.h"

#include "core/heap.h"
#include "video/gfxoutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

constexpr uint8_t ink_index = 0;
constexpr uint8_t paper_index = 1;

// The order of the entries has to match ink_index and paper_index, since convert_row looks colours
// up by those numbers.
const palette black_on_white{{{"Black", 0x00, 0x00, 0x00}, {"White", 0xff, 0xff, 0xff}}};

struct graphics_output {
    const gfxoutput_driver *driver = nullptr;
    palette colors;
    screenshot_info page;
    std::string base_name;
    unsigned page_number = 0;
    bool page_open = false;
    byte_vector row;
    size_t column = 0;
    unsigned row_count = 0;
};

// Once opened, an element's page holds a pointer to its own colors and a callback bound to the
// element, so it must not be copied or moved elsewhere.
std::array<graphics_output, printer_count> outputs;

void convert_row(const graphics_output &output, std::span<uint8_t> destination, screenshot_line_mode mode)
{
    if (mode == screenshot_line_mode::rgb24) {
        log_error(log_default, "Invalid mode %i.", int(mode));
        return;
    }
    // Every byte other than output_ink counts as paper.
    const auto index_of = [](uint8_t dot) { return dot == output_ink ? ink_index : paper_index; };
    if (mode == screenshot_line_mode::indices) {
        std::ranges::transform(output.row, destination.begin(), index_of);
        return;
    }
    // Four bytes go out for each dot, so a row of 480 dots needs 1920 bytes at the destination.
    auto next = destination.begin();
    for (const uint8_t dot : output.row) {
        const palette_entry &color = output.colors.entries[index_of(dot)];
        next = std::ranges::copy(std::array<uint8_t, 4>{color.red, color.green, color.blue, 0}, next).out;
    }
}

std::string page_name(const graphics_output &output)
{
    // Page 7 of "prngfx" becomes "prngfx07", and page 12 becomes "prngfx12".
    return output.base_name + (output.page_number < 10 ? "0" : "") + std::to_string(output.page_number);
}

int report_lost_page(const graphics_output &output, const char *reason)
{
    output_report_failure(output.base_name,
                          heap_format_string("Cannot write printer page `%s.%s': %s.", page_name(output).c_str(),
                                             output.driver->default_extension, reason));
    return -1;
}

void open_page(graphics_output &output)
{
    output.page_number++;
    output.row_count = 0;
    output.page_open =
        !output_is_port_name(output.base_name) && output.driver->open(output.page, page_name(output)) == 0;
}

int end_row(graphics_output &output)
{
    if (!output.page_open)
        open_page(output);
    // Kept at once, before later calls can change errno.
    const int reason = errno;
    if (output.page_open)
        output.driver->write_line(output.page);
    // The row is blanked even if no page could be opened, so lost dots do not turn up in a later
    // row.
    std::ranges::fill(output.row, output_paper);
    output.column = 0;

    if (!output.page_open)
        return report_lost_page(output, output_is_port_name(output.base_name) ? "this host has no printer ports"
                                                                              : std::strerror(reason));
    if (++output.row_count < output.page.height)
        return 0;
    // Cleared before the driver closes the page, so that the loop in output_graphics_close ends
    // even when closing fails.
    output.page_open = false;
    return output.driver->close(output.page) < 0 ? report_lost_page(output, std::strerror(errno)) : 0;
}

int output_graphics_open(unsigned printer, const printer_output_params &params)
{
    graphics_output &output = outputs[printer];
    output = {};
    output.driver = gfxoutput_find_driver("BMP");
    if (!output.driver)
        return -1;

    const std::string &name = output_text_device_name(printer);
    output.base_name = name.empty() ? "prngfx" : name;
    output.colors = params.palette.value_or(black_on_white);
    output.row.assign(params.width, output_paper);
    output.page.palette = &output.colors;
    output.page.width = params.width;
    output.page.height = params.height;
    output.page.dpi_x = params.dpi_x;
    output.page.dpi_y = params.dpi_y;
    output.page.convert_line = [&output](const screenshot_info &, std::span<uint8_t> destination, unsigned,
                                         screenshot_line_mode mode) { convert_row(output, destination, mode); };
    return 0;
}

void output_graphics_close(unsigned printer)
{
    // Fills the rest of the page with rows until end_row closes it. Dots still waiting go out with
    // the first of these rows; if no page is open, they are dropped.
    while (outputs[printer].page_open)
        end_row(outputs[printer]);
}

int output_graphics_putc(unsigned printer, uint8_t byte)
{
    graphics_output &output = outputs[printer];
    if (byte == output_row_end)
        return end_row(output);

    output.row[output.column] = byte;
    // The column stops at the last dot: in a row of 480, it stays at 479 and further dots
    // overwrite that one.
    if (output.column + 1 < output.row.size())
        output.column++;
    return 0;
}

} // namespace

void output_graphics_resources_init()
{
    output_select_register({
        .name = "graphics",
        .open = output_graphics_open,
        .close = output_graphics_close,
        .putc = output_graphics_putc,
        .getc = [](unsigned, uint8_t &) { return 0; },
        .flush = [](unsigned) { return 0; },
    });
}

std::optional<palette> output_graphics_load_palette(log_source log)
{
    constexpr const char *file_name = "mps803.opl";
    palette colors = black_on_white;
    if (palette_load(file_name, colors) == 0)
        return colors;
    log_error(log, "Cannot load palette file `%s'.", file_name);
    return std::nullopt;
}
