/*
 * Emulates one SID: register writes land in the oscillators, the envelopes or the filter, and
 * clocking carries their state through to the external filter's output. A block of cycles first
 * ages the bus value and runs the envelopes, then runs the oscillators in steps that stop at sync
 * edges, and last feeds the voices to the two filters. Snapshots hold a register image plus the
 * counters behind it, and restoring writes the image first and the counters over it.
 */
#include "sound/tonix/chip.h"

namespace
{

constexpr int32_t bus_value_cycles = 0x4000;

// The DTV has two more registers.
constexpr int dtv_voice1_phase = 0x1e;
constexpr int dtv_voice2_envelope = 0x1f;

// The chip keeps the addresses of the tables that the two functions return, so the tables must
// live as long as the chips that use them.
struct analog_traits {
    int32_t wave_zero;
    // Added whatever the envelope is. With the counter at 0xff, a 6581 voice at waveform 0 gives
    // (0 - 0x380) * 255 + 522240 = 293760; with the counter at 0 it still gives 522240.
    int32_t voice_dc;
    int32_t mixer_dc;
    int32_t output_dc; // the highest that the chip puts out, which is taken off when the external filter is not there
    const combined_waveforms &(*waveforms)();
    const tonix_cutoff_curve &(*cutoff_curve)();
};

// The 6581's DC offsets are what makes writes to its volume register audible.
constexpr analog_traits traits_6581{
    0x380, 0x800 * 0xff, -454, 280065, combined_waveforms_6581, tonix_cutoff_curve_6581};
constexpr analog_traits traits_8580{0x800, 0, 0, 0, combined_waveforms_8580, tonix_cutoff_curve_8580};

// Resets the envelope as well as the oscillator. The selected waveform is carried over, and so is
// the table pointer, which tonix_sid_set_chip_model put there and a reset does not set again.
void tonix_wave_reset(tonix_voice &voice)
{
    voice = {.wave = {.waveform = voice.wave.waveform, .combined = voice.wave.combined}, .envelope = {}};
}

// Takes a register number within the voice; one without a case of its own counts as sustain and
// release. Writing half of a two-byte value keeps the other half: 0x56 to the high byte of
// frequency 0x1234 gives 0x5634.
void write_voice_register(tonix_voice &voice, int reg, uint8_t value)
{
    tonix_wave_generator &wave = voice.wave;
    switch (reg) {
    case sid_frequency_low: wave.frequency = (wave.frequency & 0xff00) | value; break;
    case sid_frequency_high: wave.frequency = uint32_t{value} << 8 | (wave.frequency & 0xff); break;
    case sid_pulse_width_low: wave.pulse_width = (wave.pulse_width & 0xf00) | value; break;
    case sid_pulse_width_high: wave.pulse_width = (value & 0x0fU) << 8 | (wave.pulse_width & 0xff); break;
    case sid_control:
        tonix_wave_write_control(wave, value);
        tonix_envelope_set_gate(voice.envelope, value & sid_gate);
        break;
    case sid_attack_decay: tonix_envelope_write_attack_decay(voice.envelope, value); break;
    default: tonix_envelope_write_sustain_release(voice.envelope, value); break;
    }
}

unsigned written_voice_register(const tonix_voice &voice, int reg)
{
    const auto &[wave, envelope] = voice;
    switch (reg) {
    case sid_frequency_low: return wave.frequency;
    case sid_frequency_high: return wave.frequency >> 8;
    case sid_pulse_width_low: return wave.pulse_width;
    case sid_pulse_width_high: return wave.pulse_width >> 8;
    case sid_control:
        return wave.waveform << 4 | (wave.test ? sid_test : 0) | (wave.ring ? sid_ring : 0) |
               (wave.sync ? sid_sync : 0) | (envelope.gate ? sid_gate : 0);
    case sid_attack_decay: return envelope.attack << 4 | envelope.decay;
    default: return envelope.sustain << 4 | envelope.release;
    }
}

// In its low byte, what a register holds, write-only or not.
unsigned register_contents(const tonix_sid &sid, int reg)
{
    switch (reg) {
    case sid_cutoff_low: return sid.filter.cutoff & 0x07;
    case sid_cutoff_high: return sid.filter.cutoff >> 3;
    case sid_resonance_routing: return sid.filter.resonance << 4 | sid.filter.routing;
    case sid_mode_volume: return sid.filter.mode_volume;
    default:
        if (reg < sid_cutoff_low)
            return written_voice_register(sid.voices[reg / sid_registers_per_voice], reg % sid_registers_per_voice);
        return reg <= sid_env3 ? tonix_sid_read_register(sid, reg) : 0;
    }
}

// How far the oscillators may run at once before the top bit of one that syncs another changes.
unsigned cycles_to_next_sync_edge(const tonix_sid &sid, unsigned limit)
{
    for (int voice = 0; voice < sid_voice_count; ++voice) {
        const tonix_wave_generator &wave = sid.voices[voice].wave;
        // An edge that no voice listens to need not cut the run short, and a frequency of 0 would
        // divide by zero below.
        if (!sid.voices[sid_destination_of(voice)].wave.sync || wave.frequency == 0)
            continue;
        // The distance is at least 1, and so is the rounded-up quotient, which keeps the loop in
        // tonix_sid_clock moving. With 0x25 left and a frequency of 0x10, (0x25 + 0x0f) / 0x10
        // gives 3 cycles.
        const uint32_t distance = tonix_accumulator_msb - wave.accumulator % tonix_accumulator_msb;
        limit = std::min(limit, (distance + wave.frequency - 1) / wave.frequency);
    }
    return limit;
}

} // namespace

tonix_sid::tonix_sid()
{
    tonix_sid_set_chip_model(*this, tonix_chip_model::mos6581);
}

// The model, its voice offsets and the external input outlast a reset.
void tonix_sid_reset(tonix_sid &sid)
{
    for (tonix_voice &voice : sid.voices)
        tonix_wave_reset(voice);
    tonix_filter_reset(sid.filter);
    // Cleared one by one, since the enabled flag and the mixer offset in the same struct must
    // stay.
    sid.external_filter.low_pass = sid.external_filter.high_pass = sid.external_filter.output = 0;
    sid.bus_value = 0;
    sid.bus_value_lifetime = 0;
}

void tonix_sid_set_chip_model(tonix_sid &sid, tonix_chip_model model)
{
    // The DTV's chip shares the 6581's analog values and is told apart by the flag set at the end.
    const analog_traits &traits = model == tonix_chip_model::mos8580 ? traits_8580 : traits_6581;
    for (tonix_voice &voice : sid.voices)
        voice.wave.combined = &traits.waveforms();
    sid.wave_zero = traits.wave_zero;
    sid.voice_dc = traits.voice_dc;
    sid.filter.mixer_dc = traits.mixer_dc;
    sid.filter.curve = &traits.cutoff_curve();
    tonix_filter_update_coefficients(sid.filter);
    sid.external_filter.mixer_dc = traits.output_dc;
    sid.is_dtv = model == tonix_chip_model::dtv;
}

// The input is a steady level that holds until the next call: INT16_MIN becomes -32768 * 48 =
// -1572864.
void tonix_sid_set_external_input(tonix_sid &sid, int16_t sample)
{
    // Full scale is as loud as three voices of 20 bits.
    sid.external_input = sample * 16 * sid_voice_count;
}

void tonix_sid_write_register(tonix_sid &sid, int reg, uint8_t value)
{
    sid.bus_value = value;
    sid.bus_value_lifetime = bus_value_cycles;

    if (reg < sid_cutoff_low)
        write_voice_register(sid.voices[reg / sid_registers_per_voice], reg % sid_registers_per_voice, value);
    else if (reg <= sid_mode_volume)
        tonix_filter_write_register(sid.filter, reg, value);
    else if (reg == dtv_voice1_phase && sid.is_dtv)
        sid.voices[0].wave.accumulator = uint32_t{value} << 16 | (sid.voices[0].wave.accumulator & 0xffff);
    else if (reg == dtv_voice2_envelope && sid.is_dtv)
        sid.voices[1].envelope.counter = value;
}

uint8_t tonix_sid_read_register(const tonix_sid &sid, int reg)
{
    switch (reg) {
    case sid_pot_x:
    case sid_pot_y: return sid.is_dtv ? 0 : 0xff;
    case sid_osc3: return tonix_wave_output_osc3(sid.voices[2].wave, sid.voices[sid_source_of(2)].wave);
    case sid_env3: return sid.voices[2].envelope.counter;
    default: return sid.bus_value;
    }
}

void tonix_sid_clock(tonix_sid &sid, int cycles)
{
    // A negative count would become a huge unsigned one in the loop below.
    if (cycles <= 0)
        return;
    tonix_sid_age_bus_value(sid, cycles);
    // The envelopes do not affect each other, so each can run all the cycles in one go; the
    // oscillators are tied together by sync and cannot.
    for (tonix_voice &voice : sid.voices) {
        if (tonix_sid_takes_shortcuts(sid) && tonix_envelope_is_held(voice.envelope))
            tonix_envelope_clock_held(voice.envelope, cycles);
        else
            tonix_envelope_clock(voice.envelope, cycles);
    }

    for (unsigned left = cycles; left > 0;) {
        // All voices must reach the edge before they are synchronized, because that compares their
        // rising top bits. If 100 cycles are due and an edge comes after 40, the first step is 40
        // and the next at most 60.
        const unsigned step = cycles_to_next_sync_edge(sid, left);
        for (tonix_voice &voice : sid.voices)
            tonix_wave_clock(voice.wave, step);
        tonix_sid_synchronize(sid);
        left -= step;
    }

    const int32_t input = tonix_filter_route(sid.filter, tonix_sid_filter_inputs(sid));
    if (!tonix_sid_takes_shortcuts(sid) || !tonix_filter_is_at_rest(sid.filter, input))
        tonix_filter_run(sid.filter, input, cycles);
    const int64_t output = tonix_filter_output(sid.filter);
    if (!tonix_sid_takes_shortcuts(sid) || !tonix_external_filter_is_settled(sid.external_filter, output))
        tonix_external_filter_clock(sid.external_filter, output, cycles);
}

void tonix_sid_read_state(const tonix_sid &sid, sid_snapshot_state &state)
{
    for (int reg = 0; reg < sid_register_count; ++reg)
        state.registers[reg] = static_cast<uint8_t>(register_contents(sid, reg));
    state.bus_value = sid.bus_value;
    state.bus_value_lifetime = sid.bus_value_lifetime;

    for (int i = 0; i < sid_voice_count; ++i) {
        const auto &[wave, envelope] = sid.voices[i];
        state.accumulator[i] = wave.accumulator;
        state.shift_register[i] = wave.shift_register;
        state.rate_counter[i] = static_cast<uint16_t>(envelope.rate_counter);
        state.rate_period[i] = static_cast<uint16_t>(envelope.rate_period);
        state.exponential_counter[i] = envelope.exponential_counter;
        state.exponential_period[i] = envelope.exponential_period;
        state.envelope_counter[i] = envelope.counter;
        state.envelope_state[i] = static_cast<uint8_t>(envelope.state);
        state.hold_zero[i] = envelope.hold_zero;
    }
}

// The state comes from a file, so every value is cut to the width that it has in the chip.
void tonix_sid_write_state(tonix_sid &sid, const sid_snapshot_state &state)
{
    // Goes through the ordinary write path, which also sets what is derived from the registers.
    // That path disturbs the bus value, and a gate that changes moves the envelope to another
    // state and rate, so the saved values below must come after it.
    for (int reg = 0; reg <= sid_mode_volume; ++reg)
        tonix_sid_write_register(sid, reg, state.registers[reg]);
    sid.bus_value = state.bus_value;
    // Compared as unsigned, so that 0xffffffff is cut to 0x4000 and does not turn into a negative
    // lifetime.
    sid.bus_value_lifetime = static_cast<int32_t>(std::min<uint32_t>(state.bus_value_lifetime, bus_value_cycles));

    for (int i = 0; i < sid_voice_count; ++i) {
        auto &[wave, envelope] = sid.voices[i];
        const unsigned rate_period = state.rate_period[i] & tonix_rate_counter_mask;
        wave.accumulator = state.accumulator[i] & tonix_accumulator_mask;
        wave.shift_register = state.shift_register[i] & tonix_shift_register_mask;
        envelope.rate_counter = state.rate_counter[i] & tonix_rate_counter_mask;
        envelope.rate_period = rate_period != 0 ? rate_period : tonix_rate_periods[0];
        envelope.exponential_counter = state.exponential_counter[i];
        // tonix_envelope_step counts up before it compares, so 1 is the smallest period that a
        // counter restarted at 0 can meet.
        envelope.exponential_period = std::max<uint16_t>(state.exponential_period[i], 1);
        envelope.counter = state.envelope_counter[i];
        envelope.state = std::min(tonix_envelope_state{state.envelope_state[i]}, tonix_envelope_state::release);
        envelope.hold_zero = state.hold_zero[i] != 0;
    }
}
