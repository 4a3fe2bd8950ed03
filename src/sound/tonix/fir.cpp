#include "sound/tonix/fir.h"

#include "core/vector_forms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// What every tap is computed from.
struct filter_shape {
    int length;
    int resolution;
    double cutoff;
    double cycles_per_sample;
    double beta;
    double gain;
};

filter_shape shape_of(const tonix_fir_parameters &parameters)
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
    const double gain = 32768 * parameters.scale / cycles_per_sample * cutoff / pi / bessel_i0(beta);
    return {length, resolution, cutoff, cycles_per_sample, beta, gain};
}

int16_t tap_at(const filter_shape &shape, double x)
{
    const double t = x / (shape.length / 2);
    if (std::abs(t) > 1)
        return 0;
    const double angle = shape.cutoff * x / shape.cycles_per_sample;
    const double sinc = std::abs(angle) >= 1e-6 ? std::sin(angle) / angle : 1;
    const double tap = shape.gain * sinc * bessel_i0(shape.beta * std::sqrt(1 - t * t));
    return static_cast<int16_t>(static_cast<int32_t>(tap + 0.5));
}

// Each tap depends on its row and place alone, so rows can be computed in any order and on any thread. The response is
// even, so each row of the later half is one of these backwards, moved by one tap, and is made with it.
void compute_row(const filter_shape &shape, tonix_fir &fir, int row)
{
    const int length = shape.length;
    const int resolution = shape.resolution;
    const int half = length / 2;
    int16_t *const first = &fir.taps[static_cast<size_t>(row) * length];
    uint32_t sum = 0;
    for (int j = -half; j <= half; ++j) {
        first[half + j] = tap_at(shape, j - static_cast<double>(row) / resolution);
        sum += static_cast<uint32_t>(first[half + j]);
    }
    fir.row_sums[row] = sum;

    if (row == 0 || resolution - row <= resolution / 2)
        return;
    int16_t *const mirrored = &fir.taps[static_cast<size_t>(resolution - row) * length];
    mirrored[0] = 0;
    std::reverse_copy(first + 1, first + length, mirrored + 1);
    fir.row_sums[resolution - row] = sum - static_cast<uint32_t>(first[0]);
}

// Rows that a thread takes at once: about a millisecond of work.
constexpr int rows_per_turn = 8;

// Each thread takes the next rows until none are left, so that one that other work slows down does fewer.
void compute_rows(const filter_shape &shape, tonix_fir &fir, std::atomic<int> &next_row)
{
    const int computed = shape.resolution / 2 + 1;
    for (int first = next_row.fetch_add(rows_per_turn); first < computed; first = next_row.fetch_add(rows_per_turn)) {
        for (int row = first; row < std::min(first + rows_per_turn, computed); ++row)
            compute_row(shape, fir, row);
    }
}

// Blocks of a fixed size compile to packed multiply-adds. Partial sums may wrap; the total fits.
constexpr int plain_block = 64;
constexpr int cache_line_taps = 32;

void prefetch_block(const int16_t *taps)
{
    for (int line = 0; line < plain_block; line += cache_line_taps)
        __builtin_prefetch(taps + line);
}

// The window is read forwards, or backwards from its last sample.
enum class direction { forward = 1, backward = -1 };

template <direction way>
int32_t plain_product(const int16_t *taps, const int16_t *window, int count, const int16_t *upcoming)
{
    constexpr int step = static_cast<int>(way);
    uint32_t sum = 0;
    int done = 0;
    for (; done + plain_block <= count; done += plain_block) {
        prefetch_block(upcoming + done);
#pragma GCC unroll 8
        for (int i = 0; i < plain_block; ++i)
            sum += static_cast<uint32_t>(taps[done + i] * window[step * (done + i)]);
    }
    for (; done < count; ++done)
        sum += static_cast<uint32_t>(taps[done] * window[step * done]);
    return static_cast<int32_t>(sum);
}

#if defined(__x86_64__) || defined(__i386__)

// Sixteen products at a time, added in pairs into eight 32-bit sums; two of these make a cache line. The one pair that
// can overflow (both products -32768 × -32768) wraps to the same bits as the plain sum.
constexpr int lanes = cache_line_taps / 2;

[[gnu::target("avx2")]] int32_t avx2_total(__m256i sums)
{
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
}

[[gnu::target("avx2")]] __m256i avx2_load(const int16_t *from)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
}

// The sixteen samples that end at `last`, from the last one back.
[[gnu::target("avx2")]] __m256i avx2_load_backwards(const int16_t *last)
{
    const __m256i words_reversed = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12,
                                                    13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    const __m256i halves_reversed = _mm256_shuffle_epi8(avx2_load(last - (lanes - 1)), words_reversed);
    return _mm256_permute4x64_epi64(halves_reversed, _MM_SHUFFLE(1, 0, 3, 2));
}

template <direction way>
[[gnu::target("avx2")]] __m256i avx2_load_window(const int16_t *window, int done)
{
    if constexpr (way == direction::forward)
        return avx2_load(window + done);
    else
        return avx2_load_backwards(window - done);
}

template <direction way>
[[gnu::target("avx2")]] int32_t avx2_product(const int16_t *taps, const int16_t *window, int count,
                                             const int16_t *upcoming)
{
    constexpr int step = static_cast<int>(way);
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
    int done = 0;
    for (; done + 2 * lanes <= count; done += 2 * lanes) {
        __builtin_prefetch(upcoming + done);
        even = _mm256_add_epi32(even, _mm256_madd_epi16(avx2_load(taps + done), avx2_load_window<way>(window, done)));
        odd = _mm256_add_epi32(
            odd, _mm256_madd_epi16(avx2_load(taps + done + lanes), avx2_load_window<way>(window, done + lanes)));
    }
    auto sum = static_cast<uint32_t>(avx2_total(_mm256_add_epi32(even, odd)));
    for (; done < count; ++done)
        sum += static_cast<uint32_t>(taps[done] * window[step * done]);
    return static_cast<int32_t>(sum);
}

#endif

// Where a row of the later half is read from: it is its mirror backwards, moved by one tap.
bool is_mirrored(const tonix_fir &fir, int row)
{
    return row > fir.resolution / 2;
}

const int16_t *stored_row(const tonix_fir &fir, int row)
{
    return &fir.taps[static_cast<size_t>(is_mirrored(fir, row) ? fir.resolution - row : row) * fir.length];
}

} // namespace

tonix_fir tonix_fir_design(const tonix_fir_parameters &parameters, unsigned threads)
{
    const filter_shape shape = shape_of(parameters);
    const int length = shape.length;
    const int resolution = shape.resolution;
    tonix_fir fir{parameters, length, resolution};
    fir.taps.resize(static_cast<size_t>(resolution) * length);
    fir.row_sums.resize(resolution);

    // The large table takes a good part of a second on one core, so the cores share its rows.
    const int turns = (resolution / 2 + rows_per_turn) / rows_per_turn;
    const unsigned parts = std::clamp<unsigned>(threads, 1, turns);
    std::atomic<int> next_row = 0;
    {
        // Each helper is joined as it goes out of scope, before the table is used.
        std::vector<std::jthread> helpers;
        helpers.reserve(parts - 1);
        for (unsigned part = 1; part < parts; ++part) {
            try {
                helpers.emplace_back(compute_rows, std::cref(shape), std::ref(fir), std::ref(next_row));
            } catch (const std::system_error &) {
                // Fewer threads share the rows.
                break;
            }
        }
        compute_rows(shape, fir, next_row);
    }

    return fir;
}

std::shared_ptr<const tonix_fir> tonix_fir_get(const tonix_fir_parameters &parameters)
{
    static std::shared_ptr<const tonix_fir> last;
    if (!last || last->parameters != parameters)
        last = std::make_shared<const tonix_fir>(tonix_fir_design(parameters, std::thread::hardware_concurrency()));
    return last;
}

const tonix_fir_kernel &tonix_fir_plain_kernel()
{
    static constexpr tonix_fir_kernel kernel{plain_product<direction::forward>, plain_product<direction::backward>};
    return kernel;
}

const tonix_fir_kernel *tonix_fir_vector_kernel()
{
#if defined(__x86_64__) || defined(__i386__)
    static constexpr tonix_fir_kernel kernel{avx2_product<direction::forward>, avx2_product<direction::backward>};
    return vector_form_supported(vector_form::avx2) ? &kernel : nullptr;
#else
    return nullptr;
#endif
}

const tonix_fir_kernel &tonix_fir_chosen_kernel()
{
    const tonix_fir_kernel *vector = vector_form_chosen() >= vector_form::avx2 ? tonix_fir_vector_kernel() : nullptr;
    return vector ? *vector : tonix_fir_plain_kernel();
}

int32_t tonix_fir_apply(const tonix_fir &fir, int row, const int16_t *window, int upcoming_row)
{
    const tonix_fir_kernel &kernel = tonix_fir_chosen_kernel();

    const int16_t *taps = stored_row(fir, row);
    const int16_t *upcoming = stored_row(fir, upcoming_row < 0 ? row : upcoming_row);
    if (!is_mirrored(fir, row))
        return kernel.forward(taps, window, fir.length, upcoming);
    // The row's first tap is 0, and the others are those of its mirror from the last one back to the second.
    return kernel.backward(taps + 1, window + fir.length - 1, fir.length - 1, upcoming);
}
