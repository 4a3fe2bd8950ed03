// Runs a Tonix chip for a budget of cycles and takes samples of its output, by one of four methods.
#pragma once

#include "core/types.h"
#include "sound/engine.h"
#include "sound/tonix/chip.h"
#include "sound/tonix/fir.h"

#include <memory>
#include <vector>

// In the order of "SidTonixSampling".
enum class tonix_sampling {
    fast,            // the output at the nearest cycle
    interpolating,   // linear between two cycles
    resampling,      // band-limited, interpolating between the rows of a small table
    fast_resampling, // band-limited, with the nearest row of a large table
};

struct tonix_sampler {
    tonix_sampling method = tonix_sampling::fast;
    int64_t cycles_per_sample = 0; // in 1/65536 cycles
    int64_t offset = 0;            // of the last sample point from the current cycle, likewise
    int16_t previous = 0;          // the output one cycle ago

    // The output of the last cycles, stored twice over so that every window into it is contiguous.
    std::vector<int16_t> ring;
    unsigned ring_index = 0;
    std::shared_ptr<const tonix_fir> fir;
};

// A negative passband asks for the widest sensible one. Parameters that are refused change nothing.
[[nodiscard]] bool tonix_sid_set_sampling_parameters(tonix_sampler &sampler, double clock_frequency,
                                                     tonix_sampling method, double sample_rate, double passband,
                                                     double scale);

// Returns the samples made. Cycles are left in the budget only when the target ran out of room.
int tonix_sid_clock_samples(tonix_sid &sid, tonix_sampler &sampler, sample_target target, int &cycle_budget);
