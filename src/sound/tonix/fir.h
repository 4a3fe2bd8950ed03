// The resampler's low-pass filter: a Kaiser-windowed sinc, tabulated for a number of positions between two cycles.
#pragma once

#include "core/types.h"

#include <memory>
#include <vector>

struct tonix_fir_parameters {
    double clock_frequency;
    double sample_rate;
    double passband;
    double scale;
    double positions_per_sample; // at least this many rows for the time of one output sample

    bool operator==(const tonix_fir_parameters &) const = default;
};

// Leaves what it makes uninitialised, so that the threads that fill a large table also bring its pages in.
template <typename T>
struct tonix_fir_allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = tonix_fir_allocator<U>;
    };
    template <typename U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
};

struct tonix_fir {
    tonix_fir_parameters parameters{};
    int length = 0;     // taps in a row; odd
    int resolution = 0; // rows; a power of two
    std::vector<int16_t, tonix_fir_allocator<int16_t>> taps;
    std::vector<uint32_t> row_sums; // of each row's taps, modulo 2^32
};

// Computes a table, sharing its rows among as many threads; the table is the same for any number.
tonix_fir tonix_fir_design(const tonix_fir_parameters &parameters, unsigned threads);

// A table can take megabytes and a noticeable time to compute, so the last one is kept for whoever asks next.
std::shared_ptr<const tonix_fir> tonix_fir_get(const tonix_fir_parameters &parameters);

// The product of a row with `length` samples; 32768 stands for 1. A row of the later half is read as the earlier row
// that it mirrors, so that only half the table has to stay in the cache.
// Meanwhile, an upcoming row (if not negative) is brought into the cache.
int32_t tonix_fir_apply(const tonix_fir &fir, int row, const int16_t *window, int upcoming_row = -1);

// The same product for a window in which every sample is the same.
inline int32_t tonix_fir_apply_constant(const tonix_fir &fir, int row, int16_t sample)
{
    return static_cast<int32_t>(fir.row_sums[row] * static_cast<uint32_t>(sample));
}

// Sums of products of 16-bit values, taken modulo 2^32 so that every order of adding gives the same bits. The second
// walks the window backwards from its last sample. Meanwhile `count` taps from `upcoming` are brought into the cache.
struct tonix_fir_kernel {
    int32_t (*forward)(const int16_t *taps, const int16_t *window, int count, const int16_t *upcoming);
    int32_t (*backward)(const int16_t *taps, const int16_t *window_last, int count, const int16_t *upcoming);
};

// In plain code, and with wider vector instructions where this processor has them (null where it has not).
const tonix_fir_kernel &tonix_fir_plain_kernel();
const tonix_fir_kernel *tonix_fir_vector_kernel();
// The one that the chosen vector form runs (core/vector_forms.h), which the resampler takes at each product.
const tonix_fir_kernel &tonix_fir_chosen_kernel();
