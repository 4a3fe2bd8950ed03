// The fast engine's filter: one small state-variable filter for each voice, in 20.12 fixed point on 8-bit samples.
#pragma once

#include "core/types.h"

#include <array>

struct dezodav_filter_tables {
    std::array<int32_t, 2048> low_pass{}; // the coefficient for each cutoff value
    std::array<int32_t, 2048> band_pass{};
    std::array<int32_t, 16> resonance{};
};

// What the registers select, the same for all voices.
struct dezodav_filter_setting {
    uint8_t type = 0; // the three mode bits in their places
    int32_t cutoff_coeff = 0;
    int32_t res_coeff = 0;
};

struct dezodav_filter_state {
    int32_t filter_low = 0;
    int32_t filter_ref = 0;
};

void dezodav_build_tables(dezodav_filter_tables &tables, int rate);

dezodav_filter_setting dezodav_filter_select(const dezodav_filter_tables &tables, uint8_t type, unsigned cutoff,
                                             unsigned resonance);

int8_t dezodav_filter_sample(dezodav_filter_state &state, const dezodav_filter_setting &setting, int8_t input);
