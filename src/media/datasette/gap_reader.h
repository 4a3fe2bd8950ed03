// Reads the gaps between the pulses of a TAP image, in either direction, as the datasette's head passes them.
#pragma once

#include "core/types.h"

struct tap;

enum class tape_direction : int8_t { backward = -1, none = 0, forward = 1 };

struct gap_reader {
    int zero_gap_delay = 0; // the cycles for a pause whose length the image does not give
    int speed_tuning = 0;   // added to every one-byte gap

    // A version 1 half-wave image has one value for both halves of a wave.
    bool half_wave_toggle = false;
    int64_t last_half_wave_gap = 0;
};

// The next gap in cycles, which moves the tape's position; 0 at either end of the tape.
int64_t datasette_read_gap(gap_reader &reader, tap &tape, tape_direction direction);
