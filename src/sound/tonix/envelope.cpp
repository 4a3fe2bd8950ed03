/*
 * Moves a voice's envelope counter through attack, decay, sustain and release. Gate changes and
 * register writes choose the state and the rate period, and each step then moves the counter by at
 * most one, slowed outside the attack by a divider that bends the fall into a roughly exponential
 * curve.
 */
#include "sound/tonix/envelope.h"

namespace
{

// Repeats the sustain nibble in both halves of the byte: 10 * 0x11 = 0xaa.
constexpr uint8_t sustain_level_per_step = 0x11;

// The exponential divider changes only as the counter passes these values, whichever way it is going.
constexpr std::array<uint8_t, 256> exponential_period_at = [] {
    // A 0 leaves the period as it is, so on the way down 2 holds from 0x5d to 0x37.
    std::array<uint8_t, 256> periods{};
    periods[0xff] = 1;
    periods[0x5d] = 2;
    periods[0x36] = 4;
    periods[0x1a] = 8;
    periods[0x0e] = 16;
    periods[0x06] = 30;
    periods[0x00] = 1;
    return periods;
}();

// The rate counter is not restarted, so the first step in the new state need not be a full period
// away.
void enter(tonix_envelope_generator &envelope, tonix_envelope_state state, uint8_t rate)
{
    envelope.state = state;
    envelope.rate_period = tonix_rate_periods[rate];
}

} // namespace

void tonix_envelope_set_gate(tonix_envelope_generator &envelope, bool gate)
{
    // Acts on a change of the gate alone. The counter is left as it is, so a new attack climbs
    // from the level reached.
    if (gate && !envelope.gate) {
        enter(envelope, tonix_envelope_state::attack, envelope.attack);
        envelope.hold_zero = false;
    } else if (!gate && envelope.gate) {
        enter(envelope, tonix_envelope_state::release, envelope.release);
    }
    envelope.gate = gate;
}

void tonix_envelope_write_attack_decay(tonix_envelope_generator &envelope, uint8_t value)
{
    envelope.attack = value >> 4;
    envelope.decay = value & 0x0f;
    if (envelope.state == tonix_envelope_state::attack)
        envelope.rate_period = tonix_rate_periods[envelope.attack];
    else if (envelope.state == tonix_envelope_state::decay_sustain)
        envelope.rate_period = tonix_rate_periods[envelope.decay];
}

void tonix_envelope_write_sustain_release(tonix_envelope_generator &envelope, uint8_t value)
{
    envelope.sustain = value >> 4;
    envelope.release = value & 0x0f;
    if (envelope.state == tonix_envelope_state::release)
        envelope.rate_period = tonix_rate_periods[envelope.release];
}

void tonix_envelope_step(tonix_envelope_generator &envelope)
{
    if (envelope.state != tonix_envelope_state::attack && ++envelope.exponential_counter != envelope.exponential_period)
        return;
    envelope.exponential_counter = 0;
    if (envelope.hold_zero)
        return;

    switch (envelope.state) {
    case tonix_envelope_state::attack:
        if (++envelope.counter == 0xff)
            enter(envelope, tonix_envelope_state::decay_sustain, envelope.decay);
        break;
    case tonix_envelope_state::decay_sustain:
        // Tests for equality: if sustain goes from 5 to 8 while the counter rests at 0x55, the new
        // level 0x88 lies above it and the counter falls on towards 0.
        if (envelope.counter != envelope.sustain * sustain_level_per_step)
            --envelope.counter;
        break;
    case tonix_envelope_state::release: --envelope.counter; break;
    }

    if (const uint8_t period = exponential_period_at[envelope.counter])
        envelope.exponential_period = period;
    // Keeps the next step down from wrapping the counter to 0xff; the gate going on lifts the
    // hold.
    if (envelope.counter == 0)
        envelope.hold_zero = true;
}
