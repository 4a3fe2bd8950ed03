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

struct tonix_fir {
    tonix_fir_parameters parameters{};
    int length = 0;     // taps in a row; odd
    int resolution = 0; // rows; a power of two
    std::vector<int16_t> taps;
};

// A table can take megabytes and a noticeable time to compute, so the last one is kept for whoever asks next.
std::shared_ptr<const tonix_fir> tonix_fir_get(const tonix_fir_parameters &parameters);

// The product of a row with `length` samples; 32768 stands for 1.
int32_t tonix_fir_apply(const tonix_fir &fir, int row, const int16_t *window);
