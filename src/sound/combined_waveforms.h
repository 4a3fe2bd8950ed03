// What a SID puts out when several waveforms are selected at once, modelled for both engines.
#pragma once

#include "core/types.h"

#include <array>

// The upper 8 output bits for each value of the upper 12 accumulator bits, with the pulse high.
using combined_waveform = std::array<uint8_t, 4096>;

struct combined_waveforms {
    combined_waveform triangle_sawtooth;
    combined_waveform pulse_triangle;
    combined_waveform pulse_sawtooth;
    combined_waveform pulse_triangle_sawtooth;
};

const combined_waveforms &combined_waveforms_6581();
const combined_waveforms &combined_waveforms_8580();
