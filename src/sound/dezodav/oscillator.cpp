#include "sound/dezodav/oscillator.h"

#include "sound/combined_waveforms.h"

#include <array>

namespace
{

constexpr uint32_t period = 4096;
constexpr uint16_t full_scale = 0x7fff;

// Every table has a period of zeros and then a period of its waveform. The pulse width decides how far before the
// waveform a pulse begins to read.
using wave_table = std::array<uint16_t, 2 * period>;
using wave_tables = std::array<wave_table, sid_noise>;

void build_wave_tables(wave_tables &tables, bool is_8580)
{
    const combined_waveforms &of_6581 = combined_waveforms_6581();
    const combined_waveforms &of_8580 = combined_waveforms_8580();
    for (uint32_t j = 0; j < period; ++j) {
        const auto set = [&](unsigned waveform, uint32_t value) {
            tables[waveform][period + j] = static_cast<uint16_t>(value);
        };
        set(sid_triangle, j < period / 2 ? 16 * j : 0xffff - 16 * j);
        set(sid_sawtooth, 8 * j);
        set(sid_triangle | sid_sawtooth, of_6581.triangle_sawtooth[j] << 7);
        set(sid_pulse, full_scale);
        if (is_8580) {
            set(sid_pulse | sid_triangle, of_8580.pulse_triangle[j] << 7);
            set(sid_pulse | sid_sawtooth, of_8580.pulse_sawtooth[j] << 7);
            set(sid_pulse | sid_triangle | sid_sawtooth, of_8580.pulse_triangle_sawtooth[j] << 7);
        } else {
            // The 6581's other two mixes with the pulse are so faint that this engine leaves them silent.
            set(sid_pulse | sid_triangle, of_6581.pulse_triangle[j / 8 * 8] << 7);
        }
    }
}

const wave_tables &wave_tables_of(bool is_8580)
{
    static std::array<wave_tables, 2> tables;
    static std::array<bool, 2> built;
    if (!built[is_8580]) {
        build_wave_tables(tables[is_8580], is_8580);
        built[is_8580] = true;
    }
    return tables[is_8580];
}

} // namespace

void dezodav_oscillator_set_up(dezodav_oscillator &oscillator, dezodav_voice_registers registers, uint32_t step_scale,
                               bool is_8580)
{
    const uint8_t control = registers[sid_control];
    oscillator.sync = control & sid_sync;
    oscillator.phase_step = (registers[sid_frequency_high] << 8 | registers[sid_frequency_low]) * step_scale;
    if (control & sid_test) {
        oscillator.phase_step = 0;
        oscillator.phase = 0;
        oscillator.noise_reg = sid_noise_seed;
    }

    unsigned waveform = control >> 4;
    if (waveform == sid_noise) {
        oscillator.wave_table = nullptr;
        return;
    }
    if (waveform > sid_noise) {
        // Another waveform pulls the noise register's bits to 0, where they stay until the test bit is set.
        oscillator.noise_reg = 0;
        waveform = 0;
    }

    const bool pulse_held_high = waveform == sid_pulse && (control & sid_test);
    const uint32_t start = period - ((waveform & sid_pulse) && !pulse_held_high ? dezodav_pulse_width(registers) : 0);
    oscillator.wave_table = &wave_tables_of(is_8580)[waveform][start];
    oscillator.wave_offset = waveform > sid_pulse ? start << 20 : 0;

    const bool has_triangle =
        (waveform & sid_triangle) && (is_8580 || waveform != (sid_pulse | sid_triangle | sid_sawtooth));
    oscillator.ring_mask = has_triangle && (control & sid_ring) ? full_scale : 0;
}
