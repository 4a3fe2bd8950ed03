/*
 * Drives the envelope as a chain of straight pieces, each a mode, a step per sample and a limit.
 * The header's advance function adds the step, and calls the end-of-piece function once the level
 * drops below the limit, which picks the next piece. Rates are read only when a piece starts, so
 * new ones take effect with the next gate call or piece.
 */
#include "sound/dezodav/envelope.h"

#include <algorithm>

namespace
{

using enum dezodav_envelope_mode;

// The length of an attack for each rate nibble, in units of 2 ms.
constexpr std::array<uint32_t, 16> attack_times{1, 4, 8, 12, 19, 28, 34, 40, 50, 125, 250, 400, 500, 1500, 2500, 4000};

// Below each of these levels the fall is half as steep.
constexpr std::array<int32_t, 6> exponential_thresholds{0x30000000, 0x1c000000, 0x0e000000, 0x08000000, 0x04000000, 0};

// Fifteen of these make 0x7ffffff8, the highest sustain level that still fits in 31 bits.
constexpr int32_t sustain_level_per_step = 0x8888888;

void start_piece(dezodav_envelope &envelope, dezodav_envelope_mode mode, int32_t step, int32_t limit)
{
    envelope.mode = mode;
    envelope.step = step;
    envelope.limit = limit;
}

void start_fall(dezodav_envelope &envelope, dezodav_envelope_mode mode, int32_t rate, int32_t floor)
{
    // The level must not be negative, as the final threshold of 0 is what ends the search. A level
    // of 0x20000000 gives piece 1: half the rate, down to 0x1c000000 or the floor if that is
    // higher.
    int piece = 0;
    while (exponential_thresholds[piece] > envelope.level)
        ++piece;
    start_piece(envelope, mode, -rate >> piece, std::max(floor, exponential_thresholds[piece]));
}

// Enters a mode, or the one that follows it when its goal is already reached.
void dezodav_envelope_step(dezodav_envelope &envelope, dezodav_envelope_mode mode)
{
    switch (mode) {
    case attack: start_piece(envelope, attack, envelope.attack_rate, 0); break;
    case decay:
    case sustain:
        // The level never climbs to a raised sustain level; it holds where it is.
        if (envelope.level > envelope.sustain_level)
            start_fall(envelope, decay, envelope.decay_rate, envelope.sustain_level);
        else
            start_piece(envelope, sustain, 0, 0);
        break;
    case release:
    case idle:
        if (envelope.level > 0)
            start_fall(envelope, release, envelope.release_rate, 0);
        else
            start_piece(envelope, idle, 0, 0);
        break;
    }
}

} // namespace

void dezodav_envelope_set_rates(dezodav_envelope &envelope, uint8_t attack_decay, uint8_t sustain_release,
                                uint32_t step_scale)
{
    const auto rate = [step_scale](int nibble) {
        // At one cycle per sample the scale is 256, so nibble 0 gives 1024000 and the 31-bit range
        // is crossed in about 2097 samples.
        return static_cast<int32_t>(4000 * step_scale / attack_times[nibble]);
    };
    envelope.attack_rate = rate(attack_decay >> 4);
    envelope.decay_rate = rate(attack_decay & 0x0f);
    envelope.sustain_level = (sustain_release >> 4) * sustain_level_per_step;
    envelope.release_rate = rate(sustain_release & 0x0f);
}

void dezodav_envelope_set_gate(dezodav_envelope &envelope, bool gate, bool gate_changed)
{
    const bool released = envelope.mode == release || envelope.mode == idle;
    if (!gate)
        dezodav_envelope_step(envelope, release);
    else
        dezodav_envelope_step(envelope, released || gate_changed ? attack : envelope.mode);
}

void dezodav_envelope_end_piece(dezodav_envelope &envelope)
{
    if (envelope.mode == attack) {
        envelope.level = INT32_MAX;
        dezodav_envelope_step(envelope, decay);
    } else {
        // The last step can overshoot 0. A negative level would lie below the limit of 0 that idle
        // and sustain use, and end their piece again at each sample.
        envelope.level = std::max(envelope.level, 0);
        dezodav_envelope_step(envelope, envelope.mode);
    }
}
