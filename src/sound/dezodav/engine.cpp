// DezoDAV, the fast SID engine. It computes one sample at a time, and register writes take effect at the next.
#include "sound/engine.h"

#include "core/heap.h"
#include "core/machine_state.h"
#include "sound/dezodav/envelope.h"
#include "sound/dezodav/filter.h"
#include "sound/dezodav/oscillator.h"
#include "sound/sound.h"

#include <cstdio>

namespace
{

constexpr cpu_clock cycles_per_fading_bit = 13;

struct dezodav_voice {
    dezodav_oscillator oscillator;
    dezodav_envelope envelope;
    dezodav_filter_state filter;
    bool update_pending = false;
    // Stays set until the voice is set up, so a gate that was switched off and on again between
    // two samples still counts as changed.
    bool gate_changed = false;
};

struct dezodav_state : sid_engine_state {
    std::array<dezodav_voice, sid_voice_count> voices;
    sid_registers registers{};
    uint32_t step_scale = 0; // cycles per sample, times 256
    bool is_8580 = false;
    bool filters = false;

    bool filter_update_pending = false;
    int volume = 0;
    bool voice3_audible = false;
    unsigned routing = 0;
    dezodav_filter_setting filter;
    dezodav_filter_tables filter_tables;
    std::array<int8_t, 256> amplitude{}; // a voice's upper 8 bits as a signed sample, with headroom for the filter

    // The last byte written fades from the data bus, lowest bit first.
    uint8_t last_written = 0;
    // How many bits have yet to fade, from 8 after a write down to 0.
    int last_written_bits = 0;
    cpu_clock last_written_clock = 0;
};

dezodav_state &chip_of(sid_engine_state &state)
{
    return static_cast<dezodav_state &>(state);
}

dezodav_voice_registers registers_of(const dezodav_state &chip, int voice)
{
    return dezodav_voice_registers{&chip.registers[voice * sid_registers_per_voice], sid_registers_per_voice};
}

const dezodav_oscillator &ring_source_of(const dezodav_state &chip, int voice)
{
    return chip.voices[sid_source_of(voice)].oscillator;
}

void update_filter(dezodav_state &chip)
{
    const uint8_t mode_volume = chip.registers[sid_mode_volume];
    const uint8_t resonance_routing = chip.registers[sid_resonance_routing];
    // Volume and the audibility of voice 3 are needed without filters too, so they are settled
    // before the early return.
    chip.filter_update_pending = false;
    chip.volume = mode_volume & sid_volume_mask;
    // The switch silences voice 3 only while it bypasses the filter.
    chip.voice3_audible = !(mode_volume & sid_voice3_off) || (resonance_routing & sid_route_voice3);
    if (!chip.filters)
        return;

    const uint8_t type = mode_volume & (sid_low_pass | sid_band_pass | sid_high_pass);
    // What the voices' filters have stored belongs to the old type, so a change of type starts
    // them from zero.
    if (type != chip.filter.type) {
        for (dezodav_voice &voice : chip.voices)
            voice.filter = {};
    }
    // Eleven bits, the lowest three from the low register: 0x80 and 0x05 give 0x405.
    const unsigned cutoff = chip.registers[sid_cutoff_high] << 3 | (chip.registers[sid_cutoff_low] & 0x07);
    chip.routing = resonance_routing & 0x07;
    chip.filter = dezodav_filter_select(chip.filter_tables, type, cutoff, resonance_routing >> 4);
}

// Derives the voice's steps and rates from its registers. It needs step_scale and the model, so
// dezodav_init() sets those first.
void set_up_voice(dezodav_state &chip, int number)
{
    dezodav_voice &voice = chip.voices[number];
    const dezodav_voice_registers registers = registers_of(chip, number);
    dezodav_oscillator_set_up(voice.oscillator, registers, chip.step_scale, chip.is_8580);
    dezodav_envelope_set_rates(voice.envelope, registers[sid_attack_decay], registers[sid_sustain_release],
                               chip.step_scale);
    dezodav_envelope_set_gate(voice.envelope, registers[sid_control] & sid_gate, voice.gate_changed);
    voice.update_pending = false;
    voice.gate_changed = false;
}

void apply_register_writes(dezodav_state &chip)
{
    if (chip.filter_update_pending)
        update_filter(chip);
    for (int i = 0; i < sid_voice_count; ++i) {
        if (chip.voices[i].update_pending)
            set_up_voice(chip, i);
    }
}

int16_t dezodav_compute_sample(dezodav_state &chip)
{
    // All oscillators advance before any is synchronised, so the result does not depend on the
    // order of the voices.
    std::array<bool, sid_voice_count> wrapped{};
    for (int i = 0; i < sid_voice_count; ++i)
        wrapped[i] = dezodav_oscillator_advance(chip.voices[i].oscillator, chip.voices[i].oscillator.phase_step);
    for (int i = 0; i < sid_voice_count; ++i) {
        if (chip.voices[i].oscillator.sync && wrapped[sid_source_of(i)])
            dezodav_oscillator_sync(chip.voices[i].oscillator);
    }

    // Each voice gives 30 bits.
    uint32_t sum = 0;
    for (int i = 0; i < sid_voice_count; ++i) {
        dezodav_voice &voice = chip.voices[i];
        // The envelope runs on even when voice 3 is silenced, since its level can still be read
        // from a register.
        dezodav_envelope_advance(voice.envelope);
        uint32_t output = 0;
        if (i != 2 || chip.voice3_audible)
            output =
                (voice.envelope.level >> 16) * dezodav_oscillator_output(voice.oscillator, ring_source_of(chip, i));
        if (chip.filters) {
            // The upper 8 of the 30 bits select a signed sample, and adding 128 below brings it
            // back to the unsigned scale. Voices that are not routed through the filter take this
            // way too, so that all have the same headroom.
            int8_t sample = chip.amplitude[output >> 22];
            if (chip.routing >> i & 1)
                sample = dezodav_filter_sample(voice.filter, chip.filter, sample);
            output = static_cast<uint32_t>(sample + 128) << 22;
        }
        sum += output;
    }
    // After the shift each voice has 10 bits, with its middle at 512, so three voices centre on
    // 1536. The difference lies between -1536 and 1535, and at the full volume of 15 the result is
    // at least -23040 and fits in 16 bits.
    constexpr int midpoint = sid_voice_count * 512;
    return static_cast<int16_t>(chip.volume * (static_cast<int>(sum >> 20) - midpoint));
}

uint8_t read_osc3(const dezodav_state &chip)
{
    // Samples are computed in blocks, so the oscillator lags behind the CPU. A copy is moved on by
    // the samples still pending, and the voice itself stays where the next block expects it.
    dezodav_oscillator now = chip.voices[2].oscillator;
    dezodav_oscillator_advance(now, sound_samples_pending() * now.phase_step);
    return static_cast<uint8_t>(dezodav_oscillator_output(now, ring_source_of(chip, 2)) >> 7);
}

uint8_t read_fading_bus(dezodav_state &chip)
{
    // The fading is worked out only when the bus is read. After 0xff is written at clock 1000, a
    // read at 1014 gives 0xfe and one at 1027 gives 0xfc.
    while (chip.last_written_bits > 0 && maincpu_clock > chip.last_written_clock + cycles_per_fading_bit) {
        chip.last_written_clock += cycles_per_fading_bit;
        // The only 0 in the low byte of the shifted mask moves up as the count falls: a shift by 8
        // clears bit 0, by 7 bit 1, and by 1 bit 7.
        chip.last_written &= 0xfeff >> chip.last_written_bits--;
    }
    return chip.last_written;
}

std::unique_ptr<sid_engine_state> dezodav_open(const sid_registers &registers)
{
    auto chip = std::make_unique<dezodav_state>();
    // Only the registers are taken over here. The voices are set up from them in dezodav_init(),
    // once the rate is known.
    chip->registers = registers;
    return chip;
}

bool dezodav_init(sid_engine_state &state, const sid_engine_settings &settings, int rate, int cycles_per_second)
{
    dezodav_state &chip = chip_of(state);
    // At 1000000 cycles per second and a rate of 44100 this is 5804, or about 22.7 cycles per
    // sample. The product is an int, so the clock must stay below 8388608 cycles per second.
    chip.step_scale = cycles_per_second * 256 / rate;
    chip.filters = settings.filters != 0;
    chip.is_8580 = settings.model == sid_model_8580 || settings.model == sid_model_8580_digi_boost;
    dezodav_build_tables(chip.filter_tables, rate);
    // Scales -128 to 127 down to -89 to 88.
    for (int i = 0; i < 256; ++i)
        chip.amplitude[i] = static_cast<int8_t>((i - 128) * 7 / 10);

    // Uses the filter tables and the settings stored above, so it has to follow them.
    update_filter(chip);
    for (int i = 0; i < sid_voice_count; ++i) {
        chip.voices[i].oscillator.noise_reg = sid_noise_seed;
        chip.voices[i].filter = {};
        set_up_voice(chip, i);
    }
    return true;
}

uint8_t dezodav_read(sid_engine_state &state, int reg)
{
    dezodav_state &chip = chip_of(state);
    switch (reg) {
    case sid_pot_x:
    case sid_pot_y: return 0xff;
    case sid_osc3: return read_osc3(chip);
    case sid_env3: return static_cast<uint8_t>(chip.voices[2].envelope.level >> 23);
    default: return read_fading_bus(chip);
    }
}

void dezodav_store(sid_engine_state &state, int reg, uint8_t value)
{
    dezodav_state &chip = chip_of(state);
    // With seven registers to a voice, register 11 is register 4 of the second voice.
    if (reg < sid_cutoff_low) {
        dezodav_voice &voice = chip.voices[reg / sid_registers_per_voice];
        voice.update_pending = true;
        // Compares with the old value, so this must come before the register is overwritten below.
        if (reg % sid_registers_per_voice == sid_control && ((chip.registers[reg] ^ value) & sid_gate))
            voice.gate_changed = true;
    } else {
        chip.filter_update_pending = true;
    }
    chip.registers[reg] = value;
    chip.last_written = value;
    chip.last_written_bits = 8;
    chip.last_written_clock = maincpu_clock;
}

// Writes zeros as the CPU would, so the voices and the filter are marked and follow at the next
// sample. Each store stamps the current clock, which is why the given one is set afterwards.
void dezodav_reset(sid_engine_state &state, cpu_clock clock)
{
    for (int reg = 0; reg < sid_register_count; ++reg)
        dezodav_store(state, reg, 0);
    chip_of(state).last_written_clock = clock;
}

// Fills all the room and leaves the cycle budget alone. Register writes are applied once, before
// the first sample, so all those made since the last block take effect together.
int dezodav_generate_samples(sid_engine_state &state, sample_target target, int &)
{
    dezodav_state &chip = chip_of(state);
    apply_register_writes(chip);
    for (int i = 0; i < target.room; ++i)
        target.samples[i * target.stride] = dezodav_compute_sample(chip);
    return target.room;
}

// A write from before the clock's new origin has long faded.
void dezodav_clock_overflow(sid_engine_state &state, cpu_clock amount)
{
    cpu_clock &clock = chip_of(state).last_written_clock;
    // A write at clock 900 becomes 0 when 1000 is taken off, instead of going below zero.
    clock = clock > amount ? clock - amount : 0;
}

std::string dezodav_dump_state(const sid_engine_state &state)
{
    const auto &chip = static_cast<const dezodav_state &>(state);
    std::string text =
        heap_format_string("#SID: clk=%ld v=%d s3=%d\n", long{maincpu_clock}, chip.volume, chip.voice3_audible);
    for (int i = 0; i < sid_voice_count; ++i) {
        const dezodav_voice &voice = chip.voices[i];
        const dezodav_voice_registers registers = registers_of(chip, i);
        char line[128];
        // The envelope's mode is an index into the letters, so their order must match that of its
        // enumeration. The pulse width has 12 bits, and dividing by 40.95 makes 4095 read as 100%.
        std::snprintf(line, sizeof line, "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%\n", i,
                      voice.envelope.level * 100.0 / INT32_MAX, "ADSRI"[static_cast<int>(voice.envelope.mode)],
                      voice.oscillator.phase_step / (chip.step_scale * 16.0),
                      "0123456789abcdef"[registers[sid_control] >> 4], voice.oscillator.phase * 100.0 / UINT32_MAX,
                      dezodav_pulse_width(registers) / 40.95);
        text += line;
    }
    return text;
}

} // namespace

const sid_engine dezodav_engine{
    .open = dezodav_open,
    .init = dezodav_init,
    .read = dezodav_read,
    .store = dezodav_store,
    .reset = dezodav_reset,
    .generate_samples = dezodav_generate_samples,
    .clock_overflow = dezodav_clock_overflow,
    .dump_state = dezodav_dump_state,
};
