// The picture as a PAL receiver shows it: the luminance a little blurred, the chroma spread over four pixels and
// mixed with that of the line before, and in double size darker scan lines between the lines.
#include "video/color.h"
#include "video/render/renderers.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

constexpr int even_line_weight = 32;

// Red, green and blue as indices into the output tables, 16 bits each, so that one addition mixes all three.
using components = uint64_t;
using decoded_line = std::vector<components>;

// Much of a picture is of one colour. A block of such pixels is worked out only once.
constexpr int block_width = 16;

template <class pixel>
bool is_flat(const pixel *pixels, int count)
{
    return std::memcmp(pixels, pixels + 1, (count - 1) * sizeof(pixel)) == 0;
}

components average(components a, components b)
{
    return (a + b) >> 1 & 0x7fff'7fff'7fff;
}

uint32_t screen_value(const video_output_table &table, components color)
{
    return table.red[color >> 32] | table.green[uint32_t(color) >> 16] | table.blue[uint16_t(color)];
}

components from_fixed_point(int64_t red, int64_t green, int64_t blue)
{
    constexpr int64_t limit = (video_output_table::size << 16) - 1;
    // Only extreme settings lead outside the tables.
    if (std::max({uint64_t(red), uint64_t(green), uint64_t(blue)}) > limit) [[unlikely]] {
        red = std::clamp<int64_t>(red, 0, limit);
        green = std::clamp<int64_t>(green, 0, limit);
        blue = std::clamp<int64_t>(blue, 0, limit);
    }
    return red >> 16 << 32 | green >> 16 << 16 | blue >> 16;
}

// Decodes the lines of an area, one after the other.
class pal_decoder
{
public:
    pal_decoder(const video_render_job &job, int columns)
        : job_(job), tables_(job.canvas.render_config.color_tables), delay_line_(columns)
    {
        // The top line of the buffer has to stand in for its own predecessor.
        const bool at_top = job.area.source_y == 0;
        const uint8_t *source = job.source_line(at_top ? 0 : -1);
        const int sign = at_top ? -1 : 1;
        for (int x = 0; x < columns; x++) {
            const chroma sum = chroma_at(chroma_tables(-1), source + x);
            delay_line_[x] = {sign * sum.u, sign * sum.v};
        }
    }

    void decode(int line, decoded_line &colors)
    {
        const int odd_line_weight = -int((0.00075 * video_color_resources.odd_line_offset + 0.25) * even_line_weight);
        const int64_t weight = is_odd(line) ? odd_line_weight : even_line_weight;
        const video_color_tables::chroma &tables = chroma_tables(line);
        const uint8_t *source = job_.source_line(line);

        chroma sum = chroma_at(tables, source);
        const auto decode_pixel = [&](int x) {
            const uint8_t *pixel = source + x;
            const int luma = tables_.luma_center[pixel[0]] + tables_.luma_side[pixel[-1]] + tables_.luma_side[pixel[1]];
            const chroma previous = std::exchange(delay_line_[x], sum);
            const int64_t u = (sum.u - previous.u) * weight;
            const int64_t v = (sum.v - previous.v) * weight;
            colors[x] = from_fixed_point(luma + v, luma - ((130 * v + 50 * u) >> 8), luma + u);
            sum.u += tables.u[pixel[2]] - tables.u[pixel[-2]];
            sum.v += tables.v[pixel[2]] - tables.v[pixel[-2]];
        };

        const int columns = int(delay_line_.size());
        for (int x = 0; x < columns;) {
            const int end = std::min(x + block_width, columns);
            if (is_flat(source + x - 2, end - x + 4) && is_flat(&delay_line_[x], end - x)) {
                decode_pixel(x);
                std::fill_n(&colors[x], end - x, components{colors[x]});
                std::fill_n(&delay_line_[x], end - x, sum);
                x = end;
            }
            for (; x < end; x++)
                decode_pixel(x);
        }
    }

private:
    struct chroma {
        int u;
        int v;
    };

    static chroma chroma_at(const video_color_tables::chroma &tables, const uint8_t *pixel)
    {
        const auto sum = [&](const video_color_tables::table &table) {
            return table[pixel[-2]] + table[pixel[-1]] + table[pixel[0]] + table[pixel[1]];
        };
        return {sum(tables.u), sum(tables.v)};
    }

    bool is_odd(int line) const { return (job_.area.source_y + line) & 1; }

    const video_color_tables::chroma &chroma_tables(int line) const
    {
        return is_odd(line) ? tables_.odd_lines : tables_.even_lines;
    }

    const video_render_job &job_;
    const video_color_tables &tables_;
    std::vector<chroma> delay_line_;
};

// Every second pixel lies between two source pixels.
void double_width(const decoded_line &source, decoded_line &doubled)
{
    for (size_t x = 0, columns = source.size() - 1; x < columns; x++) {
        doubled[2 * x] = source[x];
        doubled[2 * x + 1] = average(source[x], source[x + 1]);
    }
}

template <int bytes>
void store_blocks(uint8_t *target, int width, auto is_flat_block, auto value_at)
{
    for (int x = 0; x < width;) {
        const int end = std::min(x + 2 * block_width, width);
        if (is_flat_block(x, end - x)) {
            for (const uint32_t value = value_at(x); x < end; x++)
                video_store_pixel<bytes>(target, x, value);
        }
        for (; x < end; x++)
            video_store_pixel<bytes>(target, x, value_at(x));
    }
}

template <int bytes>
void store_line(uint8_t *target, const components *colors, int width)
{
    store_blocks<bytes>(
        target, width, [=](int x, int count) { return is_flat(colors + x, count); },
        [=](int x) { return screen_value(video_output_plain, colors[x]); });
}

template <int bytes>
void store_scan_line(uint8_t *target, const components *above, const components *below, int width)
{
    store_blocks<bytes>(
        target, width, [=](int x, int count) { return is_flat(above + x, count) && is_flat(below + x, count); },
        [=](int x) { return screen_value(video_output_shaded, average(above[x], below[x])); });
}

} // namespace

template <int bytes>
void video_render_pal_1x1(const video_render_job &job)
{
    pal_decoder decoder{job, job.area.width};
    decoded_line colors(job.area.width);
    for (int y = 0; y < job.area.height; y++) {
        decoder.decode(y, colors);
        store_line<bytes>(job.target_line(y), colors.data(), job.area.width);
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
        double_width(source, line);
        if (y > 0)
            store_scan_line<bytes>(job.target_line(2 * y - 1), &above[first], &line[first], area.width);
        if (2 * y < area.height)
            store_line<bytes>(job.target_line(2 * y), &line[first], area.width);
    }
}

template void video_render_pal_1x1<2>(const video_render_job &);
template void video_render_pal_1x1<3>(const video_render_job &);
template void video_render_pal_1x1<4>(const video_render_job &);
template void video_render_pal_2x2<2>(const video_render_job &);
template void video_render_pal_2x2<3>(const video_render_job &);
template void video_render_pal_2x2<4>(const video_render_job &);
