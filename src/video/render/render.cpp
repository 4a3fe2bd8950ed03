// The choice of a renderer, and the three that map colours one to one.
#include "video/render.h"

#include "video/color.h"
#include "video/render/lines.h"
#include "video/render/renderers.h"

namespace
{

// Suits single size, where each draw buffer byte becomes one screen pixel. Four-byte pixels go a
// whole line at a time through the line mapper; the other sizes are stored one by one.
template <int bytes>
void video_render_1x1(const video_render_job &job)
{
    const uint32_t *colors = job.canvas.render_config.physical_colors.data();
    const int width = job.area.width;
    for (int y = 0; y < job.area.height; y++) {
        const uint8_t *source = job.source_line(y);
        uint8_t *target = job.target_line(y);
        if constexpr (bytes == 4) {
            video_lines().map(colors, source, target, width);
        } else {
            for (int x = 0; x < width; x++)
                video_store_pixel<bytes>(target, x, colors[source[x]]);
        }
    }
}

// An area that starts at an odd position starts with the second half of a doubled pixel.
template <int bytes>
void double_line(const uint32_t *colors, const uint8_t *source, uint8_t *target, int width, bool odd)
{
    // Here x counts screen pixels, while the source pointer moves on once per doubled pixel. With
    // a width of 5 and an even start the colours come out as a a b b c; with an odd start, as a b
    // b c c.
    int x = 0;
    if (odd)
        video_store_pixel<bytes>(target, x++, colors[*source++]);
    // The test on x + 1 keeps both halves inside the width; a half that is left over is stored
    // after the loop.
    for (; x + 1 < width; x += 2) {
        const uint32_t color = colors[*source++];
        if constexpr (bytes <= 2) {
            // One store writes both halves. This works only because
            // video_render_set_physical_color repeats an 8 or 16 bit colour in the upper bits: the
            // byte 0x12 is held as 0x1212.
            video_store_pixel<2 * bytes>(target + bytes * x, 0, color);
        } else {
            video_store_pixel<bytes>(target, x, color);
            video_store_pixel<bytes>(target, x + 1, color);
        }
    }
    if (x < width)
        video_store_pixel<bytes>(target, x, colors[*source]);
}

template <int bytes>
void video_render_2x2(const video_render_job &job, bool double_scan)
{
    const uint32_t *colors = job.canvas.render_config.physical_colors.data();
    const video_area area = job.area;
    for (int y = 0; y < area.height; y++) {
        const int half_line = y + area.target_y % 2;
        uint8_t *target = job.target_line(y);
        if (half_line % 2 == 1 || double_scan) {
            double_line<bytes>(colors, job.source_line(half_line / 2), target, area.width, area.target_x % 2);
            continue;
        }
        // Without double scan, the first line of each pair is filled with entry 0 of the colour
        // table, so the picture shows on every other line.
        for (int x = 0; x < area.width; x++)
            video_store_pixel<bytes>(target, x, colors[0]);
    }
}

// A quarter of a pixel takes the colour of the two neighbours it touches when they form a diagonal edge.
template <int bytes>
void video_render_scale2x(const video_render_job &job)
{
    const uint32_t *colors = job.canvas.render_config.physical_colors.data();
    const video_area area = job.area;
    for (int y = 0; y < area.height; y++) {
        const int half_line = y + area.target_y % 2;
        // The upper half of a source pixel looks at the line above and the lower half at the line
        // below. Lines and columns just outside the area are therefore read too, and the draw
        // buffer needs a margin around it.
        const int vertical = half_line % 2 ? 1 : -1;
        const uint8_t *line = job.source_line(half_line / 2);
        const uint8_t *near_line = job.source_line(half_line / 2 + vertical);
        const uint8_t *far_line = job.source_line(half_line / 2 - vertical);
        uint8_t *target = job.target_line(y);

        for (int x = 0; x < area.width; x++) {
            const int half_pixel = x + area.target_x % 2;
            const int horizontal = half_pixel % 2 ? 1 : -1;
            const int center = half_pixel / 2;
            const uint32_t side = colors[line[center + horizontal]];
            // Colours are compared, not indices, so two indices of the same colour count as equal.
            // If left and above are B while right and below are A, the upper left quarter becomes
            // B. If right is B as well, there is no diagonal and the quarter keeps the centre's
            // colour.
            const bool edge = side == colors[near_line[center]] && side != colors[line[center - horizontal]] &&
                              side != colors[far_line[center]];
            video_store_pixel<bytes>(target, x, edge ? side : colors[line[center]]);
        }
    }
}

template <int bytes>
void render(const video_render_job &job)
{
    const video_render_config &config = job.canvas.render_config;
    const bool doubled = config.render_mode == video_render_mode::double_size;

    // A screen with a palette has too few colours to mix them.
    if constexpr (bytes > 1) {
        // PAL emulation takes precedence over Scale2x and plain doubling.
        if (video_color_resources.pal_emulation)
            return doubled ? video_render_pal_2x2<bytes>(job) : video_render_pal_1x1<bytes>(job);
    }
    if (!doubled)
        video_render_1x1<bytes>(job);
    else if (config.scale2x)
        video_render_scale2x<bytes>(job);
    else
        video_render_2x2<bytes>(job, config.double_scan && video_color_resources.scan_line_shade > 0);
}

} // namespace

// Colours of 8 and 16 bits are repeated to fill a store of two pixels: at depth 16, 0x1234 becomes
// 0x12341234. Single stores copy just the low bytes, so the repetition does them no harm. Other
// depths keep the value as it is.
void video_render_set_physical_color(video_render_config &config, int index, uint32_t value, int depth)
{
    if (depth == 8)
        value = (value & 0xff) * 0x101;
    else if (depth == 16)
        value = (value & 0xffff) * 0x10001;
    config.physical_colors[index] = value;
}

// Returns true only if a renderer ran. An empty area, a canvas without a render mode and a depth
// other than 8, 16, 24 or 32 give false and leave the target untouched.
bool video_render_dispatch(const video_canvas &canvas, const video_image &target, const video_area &area)
{
    if (area.width <= 0 || area.height <= 0 || canvas.render_config.render_mode == video_render_mode::none)
        return false;
    // The job holds references to the three arguments, so it must not outlive this call.
    const video_render_job job{canvas, target, area};
    switch (target.depth) {
    case 8: render<1>(job); return true;
    case 16: render<2>(job); return true;
    case 24: render<3>(job); return true;
    case 32: render<4>(job); return true;
    }
    return false;
}
