// The picture as a PAL receiver shows it: the luminance a little blurred, the chroma spread over four pixels and
// mixed with that of the line before, and in double size darker scan lines between the lines.
#include "video/color.h"
#include "video/render/lines.h"
#include "video/render/renderers.h"

#include <utility>
#include <vector>

namespace
{

constexpr int even_line_weight = 32;

// The three planes of a decoded line.
struct decoded_line {
    explicit decoded_line(int columns) : red(columns), green(columns), blue(columns) {}

    video_pal_line at(int x) { return {&red[x], &green[x], &blue[x]}; }

    std::vector<int32_t> red;
    std::vector<int32_t> green;
    std::vector<int32_t> blue;
};

// Decodes the lines of an area, one after the other.
class pal_decoder
{
public:
    pal_decoder(const video_render_job &job, int columns)
        : job_(job), tables_(job.canvas.render_config.color_tables), delay_u_(columns), delay_v_(columns)
    {
        // The top line of the buffer has to stand in for its own predecessor.
        const bool at_top = job.area.source_y == 0;
        const uint8_t *source = job.source_line(at_top ? 0 : -1);
        const int sign = at_top ? -1 : 1;
        const video_color_tables::chroma &tables = chroma_tables(-1);
        for (int x = 0; x < columns; x++) {
            delay_u_[x] = sign * video_pal_chroma_sum(tables.u, source + x);
            delay_v_[x] = sign * video_pal_chroma_sum(tables.v, source + x);
        }
    }

    void decode(int line, decoded_line &colors)
    {
        const int odd_line_weight = -int((0.00075 * video_color_resources.odd_line_offset + 0.25) * even_line_weight);
        video_lines().pal_decode({
            .source = job_.source_line(line),
            .columns = int(delay_u_.size()),
            .tables = &tables_,
            .chroma = &chroma_tables(line),
            .weight = is_odd(line) ? odd_line_weight : even_line_weight,
            .delay_u = delay_u_.data(),
            .delay_v = delay_v_.data(),
            .colors = colors.at(0),
        });
    }

private:
    bool is_odd(int line) const { return (job_.area.source_y + line) & 1; }

    const video_color_tables::chroma &chroma_tables(int line) const
    {
        return is_odd(line) ? tables_.odd_lines : tables_.even_lines;
    }

    const video_render_job &job_;
    const video_color_tables &tables_;
    std::vector<int32_t> delay_u_;
    std::vector<int32_t> delay_v_;
};

template <int bytes>
void store_line(uint8_t *target, video_pal_line colors, int width)
{
    if constexpr (bytes == 4) {
        video_lines().pal_store(video_output_plain, colors, target, width);
    } else {
        for (int x = 0; x < width; x++)
            video_store_pixel<bytes>(target, x,
                                     video_output_plain.red[colors.red[x]] | video_output_plain.green[colors.green[x]] |
                                         video_output_plain.blue[colors.blue[x]]);
    }
}

// Between two lines in double size, the mean of both, darker.
template <int bytes>
void store_scan_line(uint8_t *target, video_pal_line above, video_pal_line below, int width)
{
    if constexpr (bytes == 4) {
        video_lines().pal_store_mixed(video_output_shaded, above, below, target, width);
    } else {
        const auto mean = [](int32_t a, int32_t b) { return (a + b) >> 1; };
        for (int x = 0; x < width; x++)
            video_store_pixel<bytes>(target, x,
                                     video_output_shaded.red[mean(above.red[x], below.red[x])] |
                                         video_output_shaded.green[mean(above.green[x], below.green[x])] |
                                         video_output_shaded.blue[mean(above.blue[x], below.blue[x])]);
    }
}

} // namespace

template <int bytes>
void video_render_pal_1x1(const video_render_job &job)
{
    pal_decoder decoder{job, job.area.width};
    decoded_line colors(job.area.width);
    for (int y = 0; y < job.area.height; y++) {
        decoder.decode(y, colors);
        store_line<bytes>(job.target_line(y), colors.at(0), job.area.width);
    }
}

template <int bytes>
void video_render_pal_2x2(const video_render_job &job)
{
    const video_area &area = job.area;
    const int first = area.target_x % 2; // an odd position starts between two source pixels
    const int columns = (first + area.width + 1) / 2;
    pal_decoder decoder{job, columns + 1};
    decoded_line source(columns + 1);
    decoded_line above(2 * columns);
    decoded_line line(2 * columns);

    for (int y = 0; 2 * y <= area.height; y++) {
        // The scan line at the foot of the picture has only one line to take after.
        if (area.source_y + y <= job.canvas.viewport.last_line || y == 0)
            decoder.decode(y, source);
        std::swap(above, line);
        // Every second pixel lies between two source pixels.
        video_lines().pal_double(source.at(0), line.at(0), columns);
        if (y > 0)
            store_scan_line<bytes>(job.target_line(2 * y - 1), above.at(first), line.at(first), area.width);
        if (2 * y < area.height)
            store_line<bytes>(job.target_line(2 * y), line.at(first), area.width);
    }
}

template void video_render_pal_1x1<2>(const video_render_job &);
template void video_render_pal_1x1<3>(const video_render_job &);
template void video_render_pal_1x1<4>(const video_render_job &);
template void video_render_pal_2x2<2>(const video_render_job &);
template void video_render_pal_2x2<3>(const video_render_job &);
template void video_render_pal_2x2<4>(const video_render_job &);
