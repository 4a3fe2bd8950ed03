/*
 * Turns a chip's colours, or those of a palette file, into a canvas's palette and the lookup
 * tables for PAL rendering. Both sources are first brought to luminance and colour differences;
 * from there one path leads to palette entries and another to fixed-point tables for even and odd
 * lines. A changed setting is stored and then runs video_color_update_palette on the canvas named
 * by video_color_set_canvas. The output tables translate through raw_levels, so the platform has
 * to fill those before the tables are built.
 */
#include "video/color.h"

#include "core/cmdline.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "video/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

video_color_settings video_color_resources;
video_output_table video_output_plain;
video_output_table video_output_shaded;

namespace
{

// A read-only view for the calculations; the setters write through video_color_resources.
const video_color_settings &settings = video_color_resources;

// What the PAL signal scales B - Y and R - Y by.
constexpr double u_scale = 0.493111;
constexpr double v_scale = 0.877283;
constexpr double radians_per_degree = std::numbers::pi / 180;
// Mixing gives the square of the colour count: 16 colours make 256 entries, the most that a
// one-byte index can reach.
constexpr size_t max_mixed_colors = 16;

// Luminance, B - Y and R - Y.
struct yuv_color {
    float y;
    float u;
    float v;
};

using yuv_list = std::vector<yuv_color>;

struct raw_rgb {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

std::array<raw_rgb, 256> raw_levels;
// Null until video_color_set_canvas is called; until then a changed setting is just stored.
video_canvas *color_canvas;

// Brightness, contrast and gamma.
double light_output(double component)
{
    // At 1000 both settings are neutral. Brightness 0 or 2000 moves the component by 128 down or
    // up before contrast multiplies it.
    const double x = settings.contrast / 1000.0 * (component + 0.128 * (settings.brightness - 1000));
    // A negative base with a fractional exponent would give no number, so anything up to 0 is
    // black. Dividing by 255 keeps full level fixed at any gamma, while the default 880 lifts 128
    // to about 139. Results above 255 are left for level_of to cap.
    return x > 0 ? 255 * std::pow(x / 255, settings.gamma / 1000.0) : 0;
}

uint8_t level_of(double light)
{
    return uint8_t(std::min(light, 255.0));
}

double tint()
{
    // Maps 0 to 2000 onto -25 to 25, with 1000 as no shift.
    return settings.tint / 40.0 - 25;
}

yuv_list chip_colors_to_yuv(const chip_color_table &table)
{
    yuv_list colors;
    for (const chip_color &color : table.entries) {
        const double angle = (color.angle + table.phase) * radians_per_degree;
        // The sign of direction turns the chroma by half a circle where it is negative; 0 leaves a
        // grey. Dividing by the PAL factors below gives back plain B - Y and R - Y: amplitude 50
        // at angle 0 becomes u = 101.4, v = 0.
        const double amplitude = color.direction == 0 ? 0 : std::copysign(table.saturation, color.direction);
        colors.push_back({color.luminance, float(std::cos(angle) * amplitude / u_scale),
                          float(std::sin(angle) * amplitude / v_scale)});
    }
    return colors;
}

yuv_list palette_to_yuv(const palette &source)
{
    yuv_list colors;
    // The weights of u and of v each add up to 0, so equal red, green and blue give no chroma.
    // Names and dither are dropped here.
    for (const auto &[name, red, green, blue, dither] : source.entries)
        colors.push_back({float(0.2989 * red + 0.5866 * green + 0.1145 * blue),
                          float(-0.168736 * red - 0.331264 * green + 0.5 * blue),
                          float(0.5 * red - 0.418688 * green - 0.081312 * blue)});
    return colors;
}

// On odd lines the colour carrier is turned by half a circle, give or take the chip's error.
yuv_color on_odd_line(yuv_color color)
{
    // A setting of 1000 gives 45 + 135 = 180 degrees exactly; the default 1250 gives 191.25. The
    // turn is made on the PAL-scaled values, because the two axes have different scales and would
    // distort it otherwise.
    const double angle = (settings.odd_line_phase / 22.2222222 + 135) * radians_per_degree;
    const double u = color.u * u_scale;
    const double v = color.v * v_scale;
    return {color.y, float((u * std::cos(angle) - v * std::sin(angle)) / u_scale),
            float((u * std::sin(angle) + v * std::cos(angle)) / v_scale)};
}

palette_entry yuv_to_rgb(yuv_color color)
{
    const double saturation = settings.saturation / 1000.0;
    const double u = saturation * color.u;
    // Tint shifts R - Y alone, and being inside the product it vanishes at saturation 0.
    const double v = saturation * (color.v + tint());
    palette_entry entry;
    entry.red = level_of(light_output(color.y + v));
    // Green follows from the luminance weights: what red and blue add to the luminance, green has
    // to take away, in proportion to its own share of 0.5866.
    entry.green = level_of(light_output(color.y - 0.1145 / 0.5866 * u - 0.2989 / 0.5866 * v));
    entry.blue = level_of(light_output(color.y + u));
    return entry;
}

// With PAL emulation there is an entry for each colour below each other one, with the chroma of both.
palette yuv_to_palette(const yuv_list &colors)
{
    palette result;
    if (!settings.pal_emulation || colors.size() > max_mixed_colors) {
        std::ranges::transform(colors, std::back_inserter(result.entries), yuv_to_rgb);
        return result;
    }
    // The colour above selects the group, so the index is above * count + color: with 16 colours,
    // colour 3 below colour 2 is entry 35. Luminance comes from the lower colour alone.
    for (const yuv_color &above : colors)
        for (const yuv_color &color : colors)
            result.entries.push_back(yuv_to_rgb({color.y, (above.u + color.u) / 2, (above.v + color.v) / 2}));
    return result;
}

void fill_color_tables(video_color_tables &tables, const yuv_list &colors)
{
    // Weights are in 256ths, and the centre with two sides adds up to 256: blur 500 gives 32 + 192
    // + 32. Blurring therefore leaves an even area as bright as it was.
    const int side_weight = settings.blur * 64 / 1000;
    const double chroma_factor = settings.saturation * 0.256;
    const int whole_tint = int(tint());

    for (size_t i = 0; i < colors.size(); i++) {
        const yuv_color even = colors[i];
        const yuv_color odd = on_odd_line(even);
        // Eight fraction bits, moved up by the table's zero so that components down to -256 still
        // give an index of 0 or more.
        const int luma = int(even.y * 256) + video_output_table::zero * 256;
        tables.luma_side[i] = side_weight * luma;
        tables.luma_center[i] = (256 - 2 * side_weight) * luma;
        tables.even_lines.u[i] = int(chroma_factor * even.u);
        tables.even_lines.v[i] = int(chroma_factor * (even.v + whole_tint));
        tables.odd_lines.u[i] = int(chroma_factor * odd.u);
        // The odd line's chroma is turned by about half a circle, so the tint has to be applied
        // with the opposite sign to shift the same way.
        tables.odd_lines.v[i] = int(chroma_factor * (odd.v - whole_tint));
    }
}

void set_output(video_output_table &table, int index, double light)
{
    const raw_rgb &raw = raw_levels[level_of(light)];
    table.red[index] = raw.red;
    table.green[index] = raw.green;
    table.blue[index] = raw.blue;
}

int rebuild_palette()
{
    return color_canvas ? video_color_update_palette(*color_canvas) : 0;
}

resource_int_declaration color_setting(const char *name, int video_color_settings::*field, int maximum)
{
    // The lambda's capture refers to the global field itself, not to this local name, so it stays
    // valid after the return.
    int &variable = video_color_resources.*field;
    return {name, video_color_settings{}.*field, &variable, resource_nearest(0, maximum), [&variable](int value) {
                variable = value;
                return rebuild_palette();
            }};
}

int set_pal_emulation(int value)
{
    // Stored first because the rebuild reads it; if the rebuild fails, the previous value is put
    // back.
    const int previous = std::exchange(video_color_resources.pal_emulation, value);
    if (rebuild_palette() == 0)
        return 0;
    video_color_resources.pal_emulation = previous;
    return -1;
}

} // namespace

int video_color_resources_init()
{
    return resources_register_int_table({
        color_setting("ColorSaturation", &video_color_settings::saturation, 2000),
        color_setting("ColorContrast", &video_color_settings::contrast, 2000),
        color_setting("ColorBrightness", &video_color_settings::brightness, 2000),
        color_setting("ColorGamma", &video_color_settings::gamma, 2000),
        color_setting("ColorTint", &video_color_settings::tint, 2000),
        {"PALEmulation", 0, &video_color_resources.pal_emulation,
         resource_any_number("0 for off, any other number for on"), set_pal_emulation},
        color_setting("PALScanLineShade", &video_color_settings::scan_line_shade, 1000),
        color_setting("PALBlur", &video_color_settings::blur, 1000),
        color_setting("PALOddLinePhase", &video_color_settings::odd_line_phase, 2000),
        color_setting("PALOddLineOffset", &video_color_settings::odd_line_offset, 2000),
    });
}

void video_color_set_canvas(video_canvas &canvas)
{
    color_canvas = &canvas;
}

void video_render_set_raw_rgb(int level, uint32_t red, uint32_t green, uint32_t blue)
{
    // Takes effect when the output tables are next built. The level is used as an index unchecked,
    // so it must lie within 0 to 255.
    raw_levels[level] = {red, green, blue};
}

void video_color_build_output_tables()
{
    for (int index = 0; index < video_output_table::size; index++) {
        const double light = light_output(index - video_output_table::zero);
        set_output(video_output_plain, index, light);
        // Shading is applied after gamma, to the light itself: at the default 667, full level 255
        // becomes 170.
        set_output(video_output_shaded, index, light * settings.scan_line_shade / 1000);
    }
}

int video_color_update_palette(video_canvas &canvas)
{
    video_render_config &config = canvas.render_config;
    if (!config.chip_colors)
        return 0;

    // A palette file that cannot be read keeps the palette on the screen; before the screen is there, as the machine
    // starts, the chip's own colours take its place. The setting stays as it is either way.
    palette loaded = palette_create(config.chip_colors->entries.size());
    std::string why;
    const bool external = config.external_palette && !melo_mode;
    const bool use_file = external && palette_load(config.palette_file_name, loaded, &why) == 0;
    // Leaves before any table is touched, so tables and palette on the screen still belong
    // together.
    if (external && !use_file && canvas.created)
        return resources_refuse_file(config.palette_file_name, why);
    const yuv_list colors = use_file ? palette_to_yuv(loaded) : chip_colors_to_yuv(*config.chip_colors);
    {
        // Covers the tables that a renderer reads; it ends before the palette is installed, which
        // may repaint.
        const std::lock_guard lock{canvas.mutex};
        video_color_build_output_tables();
        fill_color_tables(config.color_tables, colors);
    }
    // Without PAL emulation a file's colours are shown exactly as given, past the colour settings.
    // The tables above are filled from them all the same.
    const bool as_loaded = use_file && !settings.pal_emulation;
    video_canvas_install_palette(canvas, as_loaded ? std::move(loaded) : yuv_to_palette(colors));
    // Only a start that goes on uses it: a refused option ends the start.
    if (external && !use_file)
        return resources_refuse_file(config.palette_file_name,
                                     cmdline_parsing() ? why : why + "; the internal palette is used");
    return 0;
}
