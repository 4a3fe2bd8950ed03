// Tonix, the cycle-exact SID: three voices, the filters, and the registers as the data bus sees them.
#pragma once

#include "core/shortcuts.h"
#include "core/types.h"
#include "sound/engine.h"
#include "sound/tonix/envelope.h"
#include "sound/tonix/filter.h"
#include "sound/tonix/wave.h"

#include <algorithm>
#include <array>

enum class tonix_chip_model { mos6581, mos8580, dtv };

struct tonix_voice {
    tonix_wave_generator wave;
    tonix_envelope_generator envelope;
};

// A 6581 after a reset.
struct tonix_sid {
    tonix_sid();

    std::array<tonix_voice, sid_voice_count> voices;
    int32_t wave_zero = 0; // the waveform value that the envelope does not change
    int32_t voice_dc = 0;
    tonix_filter filter;
    tonix_external_filter external_filter;
    uint8_t bus_value = 0; // the last byte written, which the write-only registers read as until it fades
    int32_t bus_value_lifetime = 0;
    bool is_dtv = false;
    int32_t external_input = 0;
    // Off, an idle voice or filter is clocked the long way, which the shortcuts must match to the bit. The machine's
    // switch over all shortcuts turns them off as well.
    bool idle_shortcuts = true;
};

inline bool tonix_sid_takes_shortcuts(const tonix_sid &sid)
{
    return sid.idle_shortcuts && shortcuts_enabled();
}

void tonix_sid_reset(tonix_sid &sid);
void tonix_sid_set_chip_model(tonix_sid &sid, tonix_chip_model model);
void tonix_sid_set_external_input(tonix_sid &sid, int16_t sample);

void tonix_sid_write_register(tonix_sid &sid, int reg, uint8_t value);
uint8_t tonix_sid_read_register(const tonix_sid &sid, int reg);

void tonix_sid_read_state(const tonix_sid &sid, sid_snapshot_state &state);
void tonix_sid_write_state(tonix_sid &sid, const sid_snapshot_state &state);

// Many cycles at once. Oscillators and envelopes end up as after single cycles; the filters see only the last output.
void tonix_sid_clock(tonix_sid &sid, int cycles);

inline void tonix_sid_age_bus_value(tonix_sid &sid, int cycles)
{
    sid.bus_value_lifetime = std::max(sid.bus_value_lifetime - cycles, 0);
    if (sid.bus_value_lifetime == 0)
        sid.bus_value = 0;
}

[[gnu::always_inline]] inline void tonix_sid_synchronize(tonix_sid &sid)
{
#pragma GCC unroll 3
    for (int voice = 0; voice < sid_voice_count; ++voice) {
        const tonix_wave_generator &wave = sid.voices[voice].wave;
        tonix_wave_generator &destination = sid.voices[sid_destination_of(voice)].wave;

        // A voice that is reset in the very cycle in which its top bit rises does not pass the edge on.
        if (destination.sync && wave.msb_rising && !(wave.sync && sid.voices[sid_source_of(voice)].wave.msb_rising))
            destination.accumulator = 0;
    }
}

[[gnu::always_inline]] inline int32_t tonix_sid_voice_output(const tonix_sid &sid, int voice)
{
    const uint32_t wave = tonix_wave_output(sid.voices[voice].wave, sid.voices[sid_source_of(voice)].wave);
    return (static_cast<int32_t>(wave) - sid.wave_zero) * sid.voices[voice].envelope.counter + sid.voice_dc;
}

[[gnu::always_inline]] inline tonix_filter_inputs tonix_sid_filter_inputs(const tonix_sid &sid)
{
    return {tonix_sid_voice_output(sid, 0), tonix_sid_voice_output(sid, 1), tonix_sid_voice_output(sid, 2),
            sid.external_input};
}

[[gnu::always_inline]] inline void tonix_sid_clock_one(tonix_sid &sid)
{
    tonix_sid_age_bus_value(sid, 1);
#pragma GCC unroll 3
    for (tonix_voice &voice : sid.voices) {
        tonix_envelope_clock_one(voice.envelope);
        tonix_wave_clock_one(voice.wave);
    }
    tonix_sid_synchronize(sid);
    tonix_filter_clock_one(sid.filter, tonix_sid_filter_inputs(sid));
    tonix_external_filter_clock(sid.external_filter, tonix_filter_output(sid.filter), 1);
}

// Whether clocking would change nothing but the envelopes' rate counters and dividers and the age of the bus value, so
// that the output stays as it is and many clocks come to the same as one of all their cycles. A top bit that rose in
// the last cycle has already reset the voice it syncs: every clock works the edge out afresh, so it needs no look here.
inline bool tonix_sid_is_still(const tonix_sid &sid)
{
    if (!tonix_sid_takes_shortcuts(sid) || !sid.external_filter.enabled)
        return false;
    for (const tonix_voice &voice : sid.voices) {
        if ((voice.wave.frequency != 0 && !voice.wave.test) || !tonix_envelope_is_held(voice.envelope))
            return false;
    }
    const tonix_filter_split split = tonix_filter_split_inputs(sid.filter, tonix_sid_filter_inputs(sid));
    return split.unfiltered == sid.filter.unfiltered && tonix_filter_is_at_rest(sid.filter, split.filtered) &&
           tonix_external_filter_is_settled(sid.external_filter, tonix_filter_output(sid.filter));
}

inline int16_t tonix_sid_output(const tonix_sid &sid)
{
    // Three voices at full volume, with as much again for the filter's resonance, fill 16 bits.
    constexpr int output_divisor = 11;
    return static_cast<int16_t>(std::clamp<int64_t>(sid.external_filter.output / output_divisor, INT16_MIN, INT16_MAX));
}
