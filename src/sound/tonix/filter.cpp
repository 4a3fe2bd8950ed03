/*
 * Turns register values into the factors that the clocking functions in filter.h multiply by. A
 * short list of measured points is drawn out once into a table of hertz for each cutoff value. A
 * register write that touches cutoff or resonance looks its frequency up there, scales it to fixed
 * point and rebuilds the spans, so the three always agree. Whoever swaps the curve pointer has to
 * ask for that update separately.
 */
#include "sound/tonix/filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace
{

struct curve_point {
    int cutoff;
    int hertz;
};

// A doubled point ends a smooth stretch. The 6581's curve drops where the top bit of its converter comes on.
constexpr curve_point points_6581[] = {
    {0, 220},      {0, 220},      {128, 230},    {256, 250},    {384, 300},    {512, 420},    {640, 780},
    {768, 1600},   {832, 2300},   {896, 3200},   {960, 4300},   {992, 5000},   {1008, 5400},  {1016, 5700},
    {1023, 6000},  {1023, 6000},  {1024, 4600},  {1024, 4600},  {1032, 4800},  {1056, 5300},  {1088, 6000},
    {1120, 6600},  {1152, 7200},  {1280, 9500},  {1408, 12000}, {1536, 14500}, {1664, 16000}, {1792, 17100},
    {1920, 17700}, {2047, 18000}, {2047, 18000},
};

// Only the two ends are doubled here, so this curve is one smooth stretch without a drop.
constexpr curve_point points_8580[] = {
    {0, 0},        {0, 0},        {128, 800},    {256, 1600},   {384, 2500},   {512, 3300},  {640, 4100},
    {768, 4800},   {896, 5600},   {1024, 6500},  {1152, 7500},  {1280, 8400},  {1408, 9200}, {1536, 9800},
    {1664, 10500}, {1792, 11000}, {1920, 11700}, {2047, 12500}, {2047, 12500},
};

double slope(curve_point from, curve_point to)
{
    return static_cast<double>(to.hertz - from.hertz) / (to.cutoff - from.cutoff);
}

// Draws the cubic from `start` to `end`, whose slopes come from the points on either side.
void interpolate_segment(tonix_cutoff_curve &curve, curve_point before, curve_point start, curve_point end,
                         curve_point after)
{
    const double chord = slope(start, end);
    const bool open_start = before.cutoff == start.cutoff;
    const bool open_end = end.cutoff == after.cutoff;
    // An inner point takes the slope between its two neighbours, so the segments on both sides of
    // it meet without a kink: at 128 on the 6581 that is (250 - 220) / 256, about 0.12 Hz per
    // step. With both ends open, as from 1023 to 1024, the cubic is the straight chord.
    double start_slope = open_start ? chord : slope(before, end);
    double end_slope = open_end ? chord : slope(start, after);

    // An end without a neighbour has no curvature.
    if (open_start && !open_end)
        start_slope = (3 * chord - end_slope) / 2;
    if (open_end && !open_start)
        end_slope = (3 * chord - start_slope) / 2;

    const int width = end.cutoff - start.cutoff;
    const double square = (3 * chord - 2 * start_slope - end_slope) / width;
    const double cube = (start_slope + end_slope - 2 * chord) / (width * width);
    for (int x = 0; x < width; ++x) {
        const double hertz = start.hertz + x * (start_slope + x * (square + x * cube));
        curve[start.cutoff + x] = std::max(static_cast<int>(hertz), 0);
    }
    // The loop stops short of the end, so without this line entry 2047 would stay 0.
    curve[end.cutoff] = end.hertz;
}

tonix_cutoff_curve tonix_interpolate_points(std::span<const curve_point> points)
{
    tonix_cutoff_curve curve{};
    // The outermost points serve only as neighbours. Cutoffs must ascend from 0 to 2047, since
    // entries that no segment covers stay 0.
    for (size_t i = 1; i + 2 < points.size(); ++i) {
        // A doubled point has no width, and its slope would divide by zero.
        if (points[i].cutoff != points[i + 1].cutoff)
            interpolate_segment(curve, points[i - 1], points[i], points[i + 1], points[i + 2]);
    }
    return curve;
}

// One cycle with the input u: band' = (1 - w d) band + w low + w u, low' = low - w band. Twice a span is the span
// applied twice.
void compute_spans(tonix_filter &filter)
{
    const double w = std::ldexp(filter.coefficient, -20);
    const double d = filter.damping / 1024.0;
    double band[3] = {1 - w * d, w, w};
    double low[3] = {-w, 1, 0};
    // Level n covers 2^n cycles, from 1 up to 128. The doubling goes on in floating point, so the
    // rounding of one level does not carry into the next.
    for (tonix_filter_span &span : filter.spans) {
        const auto fixed = [](double factor) { return std::llround(std::ldexp(factor, tonix_filter_span_bits)); };
        span = {fixed(band[0]), fixed(band[1]), fixed(band[2]), fixed(low[0]), fixed(low[1]), fixed(low[2])};
        // The input's own factor is added once more at the end because the input also feeds the
        // second half of the doubled span.
        const double next_band[3] = {band[0] * band[0] + band[1] * low[0], band[0] * band[1] + band[1] * low[1],
                                     band[0] * band[2] + band[1] * low[2] + band[2]};
        const double next_low[3] = {low[0] * band[0] + low[1] * low[0], low[0] * band[1] + low[1] * low[1],
                                    low[0] * band[2] + low[1] * low[2] + low[2]};
        // Both new rows need both old ones, so nothing is overwritten before this point.
        std::copy_n(next_band, 3, band);
        std::copy_n(next_low, 3, low);
    }
}

} // namespace

const tonix_cutoff_curve &tonix_cutoff_curve_6581()
{
    // Built on the first call and kept until the program ends, so a filter may hold a pointer to
    // it.
    static const tonix_cutoff_curve curve = tonix_interpolate_points(points_6581);
    return curve;
}

const tonix_cutoff_curve &tonix_cutoff_curve_8580()
{
    static const tonix_cutoff_curve curve = tonix_interpolate_points(points_8580);
    return curve;
}

// The cutoff indexes the curve unchecked and must stay below 2048. For example, 4600 Hz gives a
// coefficient of 30306; resonance 0 gives a damping of 1448, and 15 gives 599.
void tonix_filter_update_coefficients(tonix_filter &filter)
{
    // The last factor is 2^20 over the million cycles of a second.
    filter.coefficient = static_cast<int32_t>(2 * std::numbers::pi * (*filter.curve)[filter.cutoff] * 1.048576);
    filter.damping = static_cast<int32_t>(1024 / (0.707 + filter.resonance / 15.0));
    compute_spans(filter);
}

void tonix_filter_reset(tonix_filter &filter)
{
    filter = {.enabled = filter.enabled, .mixer_dc = filter.mixer_dc, .curve = filter.curve};
    // The assignment has zeroed the coefficients and spans too, and even cutoff 0 needs its own:
    // it is 220 Hz on the 6581.
    tonix_filter_update_coefficients(filter);
}

void tonix_filter_write_register(tonix_filter &filter, int reg, uint8_t value)
{
    switch (reg) {
    // Each write replaces its own part of the 11 bits and keeps the other: low 0x05, then high
    // 0x80, gives 0x405.
    case sid_cutoff_low: filter.cutoff = (filter.cutoff & 0x7f8) | (value & 0x07); break;
    case sid_cutoff_high: filter.cutoff = unsigned{value} << 3 | (filter.cutoff & 0x07); break;
    case sid_resonance_routing:
        filter.resonance = value >> 4;
        filter.routing = value & 0x0f;
        break;
    // Every other register number lands here. Mode and volume enter no coefficient, so the costly
    // update is skipped.
    default: filter.mode_volume = value; return;
    }
    tonix_filter_update_coefficients(filter);
}
