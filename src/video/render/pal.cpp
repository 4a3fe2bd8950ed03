// The picture as a PAL receiver shows it: the luminance a little blurred, the chroma spread over four pixels and
// mixed with that of the line before, and in double size darker scan lines between the lines.
#include "core/shortcuts.h"
#include "video/color.h"
#include "video/render/lines.h"
#include "video/render/renderers.h"

#include <array>
#include <cstring>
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

// The chroma sums of a line, which the decode of the next one takes its difference to.
struct chroma_sums {
    explicit chroma_sums(int columns) : u(columns), v(columns) {}

    std::vector<int32_t> u;
    std::vector<int32_t> v;
};

// Decodes the lines of an area, one after the other.
class pal_decoder
{
public:
    pal_decoder(const video_render_job &job, int columns)
        : job_(job), tables_(job.canvas.render_config.color_tables),
          columns_(columns), sums_{chroma_sums(columns), chroma_sums(columns)}
    {
        // The top line of the buffer has to stand in for its own predecessor.
        const bool at_top = job.area.source_y == 0;
        const uint8_t *source = job.source_line(at_top ? 0 : -1);
        const int sign = at_top ? -1 : 1;
        const video_color_tables::chroma &tables = chroma_tables(-1);
        chroma_sums &before = sums_of(-1);
        for (int x = 0; x < columns; x++) {
            before.u[x] = sign * video_pal_chroma_sum(tables.u, source + x);
            before.v[x] = sign * video_pal_chroma_sum(tables.v, source + x);
        }
    }

    // A line decodes as the one two above it, which has the same chroma tables, when both it and the line before it
    // are as their own two above: much of a picture is a few lines over and over. Its chroma sums are then those
    // already kept for its parity, and the line need not be decoded at all.
    bool repeats(int line) const
    {
        const auto same = [this](int line, int other) {
            return std::memcmp(job_.source_line(line) - margin, job_.source_line(other) - margin,
                               columns_ + 2 * margin) == 0;
        };
        // Two lines above the third, the chroma before is that of a line of the area.
        return shortcuts_enabled() && line >= 3 && same(line, line - 2) && same(line - 1, line - 3);
    }

    void decode(int line, decoded_line &colors)
    {
        const int odd_line_weight = -int((0.00075 * video_color_resources.odd_line_offset + 0.25) * even_line_weight);
        const chroma_sums &before = sums_of(line - 1);
        chroma_sums &sums = sums_of(line);
        video_lines().pal_decode({
            .source = job_.source_line(line),
            .columns = columns_,
            .tables = &tables_,
            .chroma = &chroma_tables(line),
            .weight = is_odd(line) ? odd_line_weight : even_line_weight,
            .previous_u = before.u.data(),
            .previous_v = before.v.data(),
            .sums_u = sums.u.data(),
            .sums_v = sums.v.data(),
            .colors = colors.at(0),
        });
    }

private:
    static constexpr int margin = 2; // the pixels on either side that a decode reads

    bool is_odd(int line) const { return (job_.area.source_y + line) & 1; }

    const video_color_tables::chroma &chroma_tables(int line) const
    {
        return is_odd(line) ? tables_.odd_lines : tables_.even_lines;
    }

    chroma_sums &sums_of(int line) { return sums_[line & 1]; }

    const video_render_job &job_;
    const video_color_tables &tables_;
    int columns_;
    std::array<chroma_sums, 2> sums_; // of the last lines of each parity
};

// A line that repeats one above it, pixel for pixel.
void copy_line(const video_render_job &job, int line, int from)
{
    std::memcpy(job.target_line(line), job.target_line(from), size_t(job.area.width) * (job.target.depth / 8));
}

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
        if (decoder.repeats(y)) {
            copy_line(job, y, y - 2);
            continue;
        }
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
    // The doubled lines by their parity: a line that repeats the one two above it finds it there.
    std::array<decoded_line, 2> doubled{decoded_line(2 * columns), decoded_line(2 * columns)};

    for (int y = 0; 2 * y <= area.height; y++) {
        decoded_line &line = doubled[y & 1];
        decoded_line &above = doubled[(y + 1) & 1];
        // The scan line at the foot of the picture has only one line to take after.
        const bool decoded = area.source_y + y <= job.canvas.viewport.last_line || y == 0;
        const bool repeats = decoded && decoder.repeats(y);
        if (!decoded) {
            line = above;
        } else if (!repeats) {
            decoder.decode(y, source);
            // Every second pixel lies between two source pixels.
            video_lines().pal_double(source.at(0), line.at(0), columns);
        }
        if (y > 0) {
            // The mean of the same two lines in the other order.
            if (repeats)
                copy_line(job, 2 * y - 1, 2 * y - 3);
            else
                store_scan_line<bytes>(job.target_line(2 * y - 1), above.at(first), line.at(first), area.width);
        }
        if (2 * y < area.height) {
            if (repeats)
                copy_line(job, 2 * y, 2 * y - 4);
            else
                store_line<bytes>(job.target_line(2 * y), line.at(first), area.width);
        }
    }
}

template void video_render_pal_1x1<2>(const video_render_job &);
template void video_render_pal_1x1<3>(const video_render_job &);
template void video_render_pal_1x1<4>(const video_render_job &);
template void video_render_pal_2x2<2>(const video_render_job &);
template void video_render_pal_2x2<3>(const video_render_job &);
template void video_render_pal_2x2<4>(const video_render_job &);
