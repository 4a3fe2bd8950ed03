// A voice's envelope generator: an 8-bit counter, stepped by a 15-bit rate counter and, on its way down, by a second
// divider that bends the slope into an exponential.
#pragma once

#include "core/types.h"

#include <array>

enum class tonix_envelope_state : uint8_t { attack, decay_sustain, release };

// Cycles per step, for each value of a rate nibble.
constexpr std::array<uint16_t, 16> tonix_rate_periods{9,   32,  63,   95,   149,  220,   267,   313,
                                                      392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

constexpr unsigned tonix_rate_counter_mask = 0x7fff;

struct tonix_envelope_generator {
    unsigned rate_counter = 0;
    unsigned rate_period = tonix_rate_periods[0];
    uint16_t exponential_counter = 0;
    uint16_t exponential_period = 1;
    uint8_t counter = 0;
    bool hold_zero = true;
    uint8_t attack = 0;
    uint8_t decay = 0;
    uint8_t sustain = 0;
    uint8_t release = 0;
    bool gate = false;
    tonix_envelope_state state = tonix_envelope_state::release;
};

void tonix_envelope_set_gate(tonix_envelope_generator &envelope, bool gate);
void tonix_envelope_write_attack_decay(tonix_envelope_generator &envelope, uint8_t value);
void tonix_envelope_write_sustain_release(tonix_envelope_generator &envelope, uint8_t value);

// What happens each time the rate counter meets its period.
void tonix_envelope_step(tonix_envelope_generator &envelope);

// The rate counter is only compared for equality: a period set below it is met after a wrap, which skips 0.
inline void tonix_envelope_count(tonix_envelope_generator &envelope, unsigned cycles)
{
    envelope.rate_counter += cycles;
    if (envelope.rate_counter > tonix_rate_counter_mask)
        envelope.rate_counter = (envelope.rate_counter + 1) & tonix_rate_counter_mask;
}

inline void tonix_envelope_clock_one(tonix_envelope_generator &envelope)
{
    tonix_envelope_count(envelope, 1);
    if (envelope.rate_counter == envelope.rate_period) {
        envelope.rate_counter = 0;
        tonix_envelope_step(envelope);
    }
}

inline unsigned tonix_envelope_cycles_to_step(const tonix_envelope_generator &envelope)
{
    unsigned until_step = envelope.rate_period - envelope.rate_counter;
    if (envelope.rate_period <= envelope.rate_counter)
        until_step += tonix_rate_counter_mask;
    return until_step;
}

inline void tonix_envelope_clock(tonix_envelope_generator &envelope, unsigned cycles)
{
    unsigned until_step = tonix_envelope_cycles_to_step(envelope);
    while (cycles >= until_step) {
        cycles -= until_step;
        envelope.rate_counter = 0;
        tonix_envelope_step(envelope);
        until_step = envelope.rate_period;
    }
    tonix_envelope_count(envelope, cycles);
}

// Held at zero outside the attack, a step only counts the exponential divider round, so any number of them can be
// reckoned at once.
inline bool tonix_envelope_is_held(const tonix_envelope_generator &envelope)
{
    return envelope.hold_zero && envelope.state != tonix_envelope_state::attack;
}

// For an envelope that is held: what tonix_envelope_clock does, without a step at a time.
inline void tonix_envelope_clock_held(tonix_envelope_generator &envelope, unsigned cycles)
{
    const unsigned until_step = tonix_envelope_cycles_to_step(envelope);
    if (cycles < until_step) {
        tonix_envelope_count(envelope, cycles);
        return;
    }
    cycles -= until_step;
    // The few steps between two samples are counted faster than divided.
    unsigned steps = 1;
    for (; cycles >= envelope.rate_period && steps < 4; ++steps)
        cycles -= envelope.rate_period;
    if (cycles >= envelope.rate_period) {
        steps += cycles / envelope.rate_period;
        cycles %= envelope.rate_period;
    }
    envelope.rate_counter = cycles;

    // A divider left above its period, as a snapshot may leave it, meets it only after its 16 bits wrap to 0.
    unsigned counter = envelope.exponential_counter;
    if (counter >= envelope.exponential_period) {
        const unsigned to_wrap = 0x10000 - counter;
        if (steps < to_wrap) {
            envelope.exponential_counter = static_cast<uint16_t>(counter + steps);
            return;
        }
        steps -= to_wrap;
        counter = 0;
    }
    // At the end of the fall the divider is 1 and stays at 0.
    if (envelope.exponential_period > 1)
        envelope.exponential_counter = static_cast<uint16_t>((counter + steps) % envelope.exponential_period);
    else
        envelope.exponential_counter = 0;
}
