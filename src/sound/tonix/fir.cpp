#include "sound/tonix/fir.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr double pi = std::numbers::pi;

// The modified Bessel function of order 0.
double bessel_i0(double x)
{
    const double quarter_square = x * x / 4;
    double sum = 1;
    double term = 1;
    for (int k = 1; term >= 1e-6 * sum; ++k) {
        term *= quarter_square / (k * k);
        sum += term;
    }
    return sum;
}

tonix_fir design(const tonix_fir_parameters &parameters)
{
    // Kaiser's formulas, for a stop band that lies below the last of 16 bits.
    const double attenuation = -20 * std::log10(1.0 / 65536);
    const double pass_share = 2 * parameters.passband / parameters.sample_rate;
    const double transition_width = (1 - pass_share) * pi;
    const double cutoff = (pass_share + 1) * pi / 2;
    const double beta = 0.1102 * (attenuation - 8.7);
    int order = static_cast<int>((attenuation - 7.95) / (2.285 * transition_width) + 0.5);
    order += order & 1;

    const double cycles_per_sample = parameters.clock_frequency / parameters.sample_rate;
    const int length = std::max((static_cast<int>(order * cycles_per_sample) + 1) | 1, 3);
    const double row_bits = std::ceil(std::log2(parameters.positions_per_sample / cycles_per_sample));
    const int resolution = 1 << std::max(static_cast<int>(row_bits), 0);

    const int half = length / 2;
    const double gain = 32768 * parameters.scale / cycles_per_sample * cutoff / pi / bessel_i0(beta);
    const auto tap_at = [&](double x) -> int16_t {
        const double t = x / half;
        if (std::abs(t) > 1)
            return 0;
        const double angle = cutoff * x / cycles_per_sample;
        const double sinc = std::abs(angle) >= 1e-6 ? std::sin(angle) / angle : 1;
        const double tap = gain * sinc * bessel_i0(beta * std::sqrt(1 - t * t));
        return static_cast<int16_t>(static_cast<int32_t>(tap + 0.5));
    };

    // The response is even, so the later rows are the earlier ones backwards, moved by one tap.
    std::vector<int16_t> taps(static_cast<size_t>(resolution) * length);
    for (int row = 0; row < resolution; ++row) {
        const auto first = taps.begin() + row * length;
        if (row > resolution / 2) {
            const auto mirror = taps.begin() + (resolution - row) * length;
            std::reverse_copy(mirror + 1, mirror + length, first + 1);
            continue;
        }
        for (int j = -half; j <= half; ++j)
            first[half + j] = tap_at(j - static_cast<double>(row) / resolution);
    }
    return {parameters, length, resolution, std::move(taps)};
}

} // namespace

std::shared_ptr<const tonix_fir> tonix_fir_get(const tonix_fir_parameters &parameters)
{
    static std::shared_ptr<const tonix_fir> last;
    if (!last || last->parameters != parameters)
        last = std::make_shared<const tonix_fir>(design(parameters));
    return last;
}

int32_t tonix_fir_apply(const tonix_fir &fir, int row, const int16_t *window)
{
    // Blocks of a fixed size compile to packed multiply-adds. Partial sums may wrap; the total fits.
    constexpr int block = 64;
    const int16_t *taps = &fir.taps[static_cast<size_t>(row) * fir.length];
    uint32_t sum = 0;
    int done = 0;
    for (; done + block <= fir.length; done += block) {
#pragma GCC unroll 8
        for (int i = 0; i < block; ++i)
            sum += static_cast<uint32_t>(taps[done + i] * window[done + i]);
    }
    for (; done < fir.length; ++done)
        sum += static_cast<uint32_t>(taps[done] * window[done]);
    return static_cast<int32_t>(sum);
}
