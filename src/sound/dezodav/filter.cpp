/*
 * Filters 8-bit samples with two integrators per voice. The tables are built once for a sample
 * rate, a setting is then selected from them by register values, and each sample runs through that
 * setting and the voice's own state, which carries over between calls.
 */
#include "sound/dezodav/filter.h"

#include "sound/registers.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t one = 4096;

// The curves were fitted at this sample rate.
constexpr double reference_rate = 44100;

// The product, with its magnitude rounded.
int64_t dezodav_mul12(int64_t a, int64_t b)
{
    const int64_t product = a * b;
    // Halves round away from 0 for both signs: a product of 2048 gives 1 and one of -2048 gives
    // -1, so the feedback has no bias to one side.
    return (product + one / 2 - (product < 0)) >> 12;
}

// The integrators have 32 bits, and wrap if an extreme setting drives them that far.
void add(int32_t &integrator, int64_t amount)
{
    integrator = static_cast<int32_t>(integrator + amount);
}

} // namespace

void dezodav_build_tables(dezodav_filter_tables &tables, int rate)
{
    float band_frequency = 0.002F;
    for (size_t i = 0; i < tables.low_pass.size(); ++i) {
        const double low = (std::pow(400.0, i / 2048.0) / 60 + 0.05) * reference_rate / rate;
        // At 44100 Hz the coefficient starts at 273 and reaches its cap of 4096 at about two
        // thirds of the cutoff range.
        tables.low_pass[i] = static_cast<int32_t>(std::clamp(low, 0.01, 1.0) * one);
        tables.band_pass[i] = static_cast<int32_t>(reference_rate * band_frequency / rate * one);
        band_frequency += 0.00010644531F;
    }

    // The damping falls from 2 to 1.
    for (int i = 0; i < 16; ++i)
        tables.resonance[i] = one * (30 - i) / 15;
}

dezodav_filter_setting dezodav_filter_select(const dezodav_filter_tables &tables, uint8_t type, unsigned cutoff,
                                             unsigned resonance)
{
    // The cutoff must be below 2048 and the resonance below 16, as neither is checked. Only the
    // pure band-pass uses its own table; mixes with it use the low-pass one.
    const int32_t cutoff_coeff = type == sid_band_pass ? tables.band_pass[cutoff] : tables.low_pass[cutoff];
    // A higher cutoff lowers the damping, but not below 1.0. Resonance 8 gives 6007, so a
    // coefficient of 1000 leaves 5007, while 3000 ends at 4096.
    return {type, cutoff_coeff, std::max(tables.resonance[resonance] - cutoff_coeff, one)};
}

int8_t dezodav_filter_sample(dezodav_filter_state &state, const dezodav_filter_setting &setting, int8_t input)
{
    // With no mode selected the voice is silent and its state stays frozen.
    if (setting.type == 0)
        return 0;

    // The high-pass setting runs its low integrator at a tenth of the speed.
    const int64_t low_step = dezodav_mul12(setting.cutoff_coeff, state.filter_ref);
    add(state.filter_low, setting.type == sid_high_pass ? dezodav_mul12(low_step, one / 10) : low_step);
    // The order matters: this uses the low integrator just updated, and the band integrator is
    // then fed from the result.
    const int64_t high = int64_t{input} * one - state.filter_low;
    add(state.filter_ref,
        dezodav_mul12(setting.cutoff_coeff, high - dezodav_mul12(setting.res_coeff, state.filter_ref)));

    const int64_t band = state.filter_ref;
    switch (setting.type) {
    case sid_band_pass: return static_cast<int8_t>((band - state.filter_low / 4) >> 12);
    case sid_high_pass:
        return static_cast<int8_t>(std::clamp<int64_t>((band - input / 8 * one) >> 12, INT8_MIN, INT8_MAX));
    case sid_low_pass:
    case sid_low_pass | sid_band_pass: return static_cast<int8_t>(state.filter_low >> 12);
    case sid_high_pass | sid_band_pass: return static_cast<int8_t>(high >> 12);
    // Low-pass with high-pass, with or without band-pass, subtracts half of the high part from the
    // input.
    default: return static_cast<int8_t>(input - (high >> 13));
    }
}
