// The fast engine's envelope: a 31-bit level that moves by a fixed step per sample, along straight pieces that
// approximate the chip's exponential.
#pragma once

#include "core/types.h"

#include <array>

enum class dezodav_envelope_mode { attack, decay, sustain, release, idle };

struct dezodav_envelope {
    int32_t level = 0;
    int32_t step = 0;
    int32_t limit = 0; // the piece ends when the level falls below this; an attack gets there by wrapping
    dezodav_envelope_mode mode = dezodav_envelope_mode::attack;
    int32_t attack_rate = 0;
    int32_t decay_rate = 0;
    int32_t release_rate = 0;
    int32_t sustain_level = 0;
};

// The scale is the number of cycles per sample, times 256.
void dezodav_envelope_set_rates(dezodav_envelope &envelope, uint8_t attack_decay, uint8_t sustain_release,
                                uint32_t step_scale);
void dezodav_envelope_set_gate(dezodav_envelope &envelope, bool gate, bool gate_changed);
void dezodav_envelope_end_piece(dezodav_envelope &envelope);

inline void dezodav_envelope_advance(dezodav_envelope &envelope)
{
    envelope.level = static_cast<int32_t>(int64_t{envelope.level} + envelope.step);
    if (envelope.level < envelope.limit)
        dezodav_envelope_end_piece(envelope);
}
