// The SID's two-integrator state-variable filter with its mixer, and the RC stages that follow the chip on the board.
#pragma once

#include "core/types.h"
#include "sound/registers.h"

#include <algorithm>
#include <array>

// The cutoff frequency in Hz for each value of the 11-bit register.
using tonix_cutoff_curve = std::array<int, 2048>;

const tonix_cutoff_curve &tonix_cutoff_curve_6581();
const tonix_cutoff_curve &tonix_cutoff_curve_8580();

// The three voices and the external input, in the order of the routing bits.
using tonix_filter_inputs = std::array<int32_t, 4>;

// The external filter stays stable over this many cycles at once.
constexpr int tonix_filter_max_step = 8;

// What 2^level cycles of the filter with one input do to the band-pass and the low-pass: each becomes a sum of both
// and of the input, with factors times 2^30.
struct tonix_filter_span {
    int64_t band_from_band, band_from_low, band_from_input;
    int64_t low_from_band, low_from_low, low_from_input;
};
constexpr int tonix_filter_span_bits = 30;
constexpr int tonix_filter_span_levels = 8;

struct tonix_filter {
    bool enabled = true;
    unsigned cutoff = 0;
    uint8_t resonance = 0;
    uint8_t routing = 0;
    uint8_t mode_volume = 0;
    int32_t mixer_dc = 0;

    // 64 bits wide, because their products with the coefficients need more than 32.
    int64_t high_pass = 0;
    int64_t band_pass = 0;
    int64_t low_pass = 0;
    int64_t unfiltered = 0;

    int32_t coefficient = 0; // the angular cutoff frequency per cycle, times 2^20
    int32_t damping = 0;     // 1024 / Q
    std::array<tonix_filter_span, tonix_filter_span_levels> spans{};
    const tonix_cutoff_curve *curve = &tonix_cutoff_curve_6581();
};

struct tonix_external_filter {
    bool enabled = true;
    int32_t mixer_dc = 0;
    int64_t low_pass = 0;
    int64_t high_pass = 0;
    int64_t output = 0;
};

void tonix_filter_reset(tonix_filter &filter);
void tonix_filter_write_register(tonix_filter &filter, int reg, uint8_t value);

// To be called after the curve was changed.
void tonix_filter_update_coefficients(tonix_filter &filter);

struct tonix_filter_split {
    int32_t filtered;
    int32_t unfiltered;
};

// Splits the inputs between the filter and the way around it.
[[gnu::always_inline]] inline tonix_filter_split tonix_filter_split_inputs(const tonix_filter &filter,
                                                                           tonix_filter_inputs inputs)
{
    // Voice 3's switch only cuts the direct path.
    if ((filter.mode_volume & sid_voice3_off) && !(filter.routing & sid_route_voice3))
        inputs[2] = 0;

    const unsigned routing = filter.enabled ? filter.routing : 0;
    int32_t total = 0;
    int32_t filtered = 0;
#pragma GCC unroll 4
    for (unsigned i = 0; i < inputs.size(); ++i) {
        total += inputs[i] >> 7;
        filtered += routing >> i & 1 ? inputs[i] >> 7 : 0;
    }
    return {filtered, total - filtered};
}

// Returns the sum that goes into the filter.
[[gnu::always_inline]] inline int32_t tonix_filter_route(tonix_filter &filter, const tonix_filter_inputs &inputs)
{
    const tonix_filter_split split = tonix_filter_split_inputs(filter, inputs);
    filter.unfiltered = split.unfiltered;
    if (!filter.enabled)
        filter.high_pass = filter.band_pass = filter.low_pass = 0;
    return split.filtered;
}

inline void tonix_filter_integrate(tonix_filter &filter, int32_t input, int32_t coefficient, int shift)
{
    filter.low_pass -= coefficient * filter.band_pass >> shift;
    filter.band_pass -= coefficient * filter.high_pass >> shift;
    filter.high_pass = (filter.band_pass * filter.damping >> 10) - filter.low_pass - input;
}

[[gnu::always_inline]] inline void tonix_filter_clock_one(tonix_filter &filter, const tonix_filter_inputs &inputs)
{
    const int32_t input = tonix_filter_route(filter, inputs);
    if (filter.enabled)
        tonix_filter_integrate(filter, input, filter.coefficient, 20);
}

inline void tonix_filter_apply_span(tonix_filter &filter, const tonix_filter_span &span, int64_t input)
{
    const int64_t band =
        span.band_from_band * filter.band_pass + span.band_from_low * filter.low_pass + span.band_from_input * input;
    const int64_t low =
        span.low_from_band * filter.band_pass + span.low_from_low * filter.low_pass + span.low_from_input * input;
    filter.band_pass = band >> tonix_filter_span_bits;
    filter.low_pass = low >> tonix_filter_span_bits;
}

// Does what as many single cycles would, so that the cutoff is the same however the chip is clocked. The first cycle
// still takes the high-pass of the previous input; the others repeat one linear map, 2^level cycles at a time. The
// input is what tonix_filter_route returned.
inline void tonix_filter_run(tonix_filter &filter, int32_t input, int cycles)
{
    if (!filter.enabled || cycles <= 0)
        return;
    tonix_filter_integrate(filter, input, filter.coefficient, 20);

    constexpr unsigned widest = 1U << (tonix_filter_span_levels - 1);
    unsigned rest = static_cast<unsigned>(cycles) - 1;
    for (; rest >= widest; rest -= widest)
        tonix_filter_apply_span(filter, filter.spans.back(), input);
    for (unsigned level = 0; rest > 0; ++level, rest >>= 1) {
        if (rest & 1)
            tonix_filter_apply_span(filter, filter.spans[level], input);
    }
    filter.high_pass = (filter.band_pass * filter.damping >> 10) - filter.low_pass - input;
}

// Empty and fed nothing, the integrators stay at 0 however long they run.
inline bool tonix_filter_is_at_rest(const tonix_filter &filter, int32_t input)
{
    return input == 0 && filter.high_pass == 0 && filter.band_pass == 0 && filter.low_pass == 0;
}

inline int64_t tonix_filter_output(const tonix_filter &filter)
{
    int64_t sum = filter.unfiltered + filter.mixer_dc;
    if (filter.enabled) {
        sum += filter.mode_volume & sid_low_pass ? filter.low_pass : 0;
        sum += filter.mode_volume & sid_band_pass ? filter.band_pass : 0;
        sum += filter.mode_volume & sid_high_pass ? filter.high_pass : 0;
    }
    return sum * (filter.mode_volume & sid_volume_mask);
}

// The board's low-pass at 16 kHz and high-pass at 16 Hz, as angular frequencies per cycle times 2^20.
constexpr int32_t tonix_external_low_pass_coefficient = 104858;
constexpr int32_t tonix_external_high_pass_coefficient = 105;

inline void tonix_external_filter_clock(tonix_external_filter &filter, int64_t input, int cycles)
{
    constexpr int32_t low_pass_coefficient = tonix_external_low_pass_coefficient;
    constexpr int32_t high_pass_coefficient = tonix_external_high_pass_coefficient;

    if (!filter.enabled) {
        filter.low_pass = filter.high_pass = 0;
        filter.output = input - filter.mixer_dc;
        return;
    }
    for (; cycles > 0; cycles -= tonix_filter_max_step) {
        const int step = std::min(cycles, tonix_filter_max_step);
        filter.output = filter.low_pass - filter.high_pass;
        filter.low_pass += (low_pass_coefficient * step >> 8) * (input - filter.low_pass) >> 12;
        filter.high_pass += high_pass_coefficient * step * filter.output >> 20;
    }
}

// Whether clocking the external filter with this input would change nothing: its output is already what its two stages
// give, and each stage's step, the widest included, rounds down to 0.
inline bool tonix_external_filter_is_settled(const tonix_external_filter &filter, int64_t input)
{
    constexpr int64_t widest_low_pass_factor = tonix_external_low_pass_coefficient * tonix_filter_max_step >> 8;
    constexpr int64_t widest_high_pass_factor = int64_t{tonix_external_high_pass_coefficient} * tonix_filter_max_step;
    const int64_t gap = input - filter.low_pass;
    const int64_t output = filter.low_pass - filter.high_pass;
    return filter.enabled && filter.output == output && gap >= 0 && gap <= ((1 << 12) - 1) / widest_low_pass_factor &&
           output >= 0 && output <= ((1 << 20) - 1) / widest_high_pass_factor;
}
