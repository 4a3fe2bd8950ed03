// How the NL-10 moves its paper. Rows leave the band one by one for the output device.
#include "printer/nl10/nl10.h"

#include <algorithm>

namespace
{

constexpr int border_rows = 2; // blank, at the top and at the bottom of a page
constexpr int end_of_print = nl10_page_height - border_rows;

// Three steps of 1/216 inch make four raster rows.
constexpr std::array rows_per_step{1, 2, 1};

constexpr int rows_in_steps(int steps)
{
    return steps * 4 / 3;
}

void send_blank_rows_up_to(nl10_state &nl10, int page_row)
{
    for (; nl10.page_row < page_row; nl10.page_row++)
        output_select_putc(nl10.printer, output_row_end);
}

void send_band_row(nl10_state &nl10)
{
    const auto &row = nl10.band.front();
    for (size_t x = 0; x < row.size(); x++)
        output_select_putc(nl10.printer, row[x] ? output_ink : output_paper);
    output_select_putc(nl10.printer, output_row_end);
    nl10.band.pop_front();
    nl10.band.emplace_back();
    nl10.page_row++;
}

void start_next_page(nl10_state &nl10, int line)
{
    send_blank_rows_up_to(nl10, nl10_page_height);
    nl10.page_row = 0;
    nl10.step_counter = 0;
    nl10.line = line;
}

// Whether line feeds get to a line before the page ends and the count starts over.
bool is_on_this_page(const nl10_state &nl10, int line)
{
    const int rows = rows_in_steps((line - nl10.line) * nl10.line_spacing) + 1;
    return std::max(nl10.page_row, border_rows) + rows < end_of_print;
}

// False when no stop beyond that line is on the page.
bool feed_to_tab_stop(nl10_state &nl10, int beyond)
{
    const auto stop = std::ranges::upper_bound(nl10.vertical_tabs, beyond);
    if (stop == nl10.vertical_tabs.end() || !is_on_this_page(nl10, *stop))
        return false;
    while (nl10.line < *stop)
        drv_nl10_line_feed(nl10);
    return true;
}

} // namespace

void drv_nl10_line_feed(nl10_state &nl10)
{
    for (int step = 0; step < nl10.line_spacing; step++) {
        const int rows = rows_per_step[nl10.step_counter++ % rows_per_step.size()];
        for (int row = 0; row < rows; row++) {
            send_blank_rows_up_to(nl10, border_rows);
            send_band_row(nl10);
            if (nl10.page_row >= end_of_print)
                start_next_page(nl10, 0);
        }
    }
    nl10.line++;
}

void drv_nl10_eject_page(nl10_state &nl10)
{
    for (int row = 0; row < nl10_band_height && nl10.page_row < nl10_page_height; row++)
        send_band_row(nl10);
    start_next_page(nl10, 1);
}

void drv_nl10_vertical_tab(nl10_state &nl10)
{
    if (feed_to_tab_stop(nl10, nl10.line))
        return;
    drv_nl10_eject_page(nl10);
    feed_to_tab_stop(nl10, nl10.top_margin);
}

void drv_nl10_skip_top_margin(nl10_state &nl10)
{
    if (nl10.line > nl10.top_margin || !is_on_this_page(nl10, nl10.top_margin + 1))
        return;
    while (nl10.line <= nl10.top_margin)
        drv_nl10_line_feed(nl10);
}

void drv_nl10_skip_bottom_margin(nl10_state &nl10)
{
    if (nl10.bottom_margin == 0 || nl10.line_spacing == 0)
        return;
    const int last_line = (end_of_print - border_rows) / rows_in_steps(nl10.line_spacing) - nl10.bottom_margin;
    if (nl10.line > last_line && last_line > nl10.top_margin)
        drv_nl10_eject_page(nl10);
}
