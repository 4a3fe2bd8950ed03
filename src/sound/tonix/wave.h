// A voice's oscillator: a 24-bit phase accumulator, a 23-bit noise shift register and the waveform selector.
#pragma once

#include "core/types.h"
#include "sound/combined_waveforms.h"
#include "sound/registers.h"

constexpr uint32_t tonix_accumulator_mask = 0xffffff;
constexpr uint32_t tonix_accumulator_msb = 0x800000;
constexpr uint32_t tonix_noise_clock_bit = 0x080000;
constexpr uint32_t tonix_shift_register_mask = 0x7fffff;

// The bits of the shift register that drive the noise output: 22, 20, 16, 13, 11, 7, 4 and 2.
constexpr uint32_t tonix_noise_output_bits = 0x512894;
static_assert(sid_noise_output(tonix_noise_output_bits) == 0xff && sid_noise_output(~tonix_noise_output_bits) == 0);

struct tonix_wave_generator {
    bool msb_rising = false; // in the last step
    uint32_t accumulator = 0;
    uint32_t shift_register = sid_noise_seed;
    uint32_t frequency = 0;
    uint32_t pulse_width = 0;
    uint8_t waveform = 0;
    bool test = false;
    bool ring = false;
    bool sync = false;
    const combined_waveforms *combined = &combined_waveforms_6581();
};

inline void tonix_wave_write_control(tonix_wave_generator &wave, uint8_t value)
{
    wave.waveform = value >> 4;
    wave.ring = value & sid_ring;
    wave.sync = value & sid_sync;
    if (value & sid_test) {
        wave.accumulator = 0;
        wave.shift_register = 0;
    } else if (wave.test) {
        wave.shift_register = sid_noise_seed;
    }
    wave.test = value & sid_test;
}

inline void tonix_wave_shift_noise(tonix_wave_generator &wave)
{
    // Noise with another waveform pulls the output lines low, and the register takes them in as it shifts, so the
    // noise dies out until the test bit refills the register.
    if (wave.waveform > sid_noise)
        wave.shift_register &= ~tonix_noise_output_bits;
    const uint32_t feedback = (wave.shift_register >> 22 ^ wave.shift_register >> 17) & 1;
    wave.shift_register = (wave.shift_register << 1 & tonix_shift_register_mask) | feedback;
}

inline void tonix_wave_clock_one(tonix_wave_generator &wave)
{
    if (wave.test)
        return;
    const uint32_t before = wave.accumulator;
    wave.accumulator = (before + wave.frequency) & tonix_accumulator_mask;
    const uint32_t risen = ~before & wave.accumulator;
    wave.msb_rising = risen & tonix_accumulator_msb;
    if (risen & tonix_noise_clock_bit)
        tonix_wave_shift_noise(wave);
}

inline void tonix_wave_clock(tonix_wave_generator &wave, unsigned cycles)
{
    if (wave.test)
        return;
    const uint64_t before = wave.accumulator;
    const uint64_t after = before + uint64_t{cycles} * wave.frequency;
    wave.accumulator = after & tonix_accumulator_mask;
    wave.msb_rising = ~before & after & tonix_accumulator_msb;

    // The noise is shifted once for each rise of bit 19 on the way.
    const auto rises_up_to = [](uint64_t phase) { return (phase + tonix_noise_clock_bit) >> 20; };
    for (uint64_t rises = rises_up_to(after) - rises_up_to(before); rises > 0; --rises)
        tonix_wave_shift_noise(wave);
}

// The outputs below have 12 bits. The source is the voice that syncs and ring-modulates this one.

inline uint32_t tonix_wave_triangle(const tonix_wave_generator &wave, const tonix_wave_generator &source)
{
    const bool falling = (wave.ring ? wave.accumulator ^ source.accumulator : wave.accumulator) & tonix_accumulator_msb;
    return (falling ? ~wave.accumulator : wave.accumulator) >> 11 & 0xfff;
}

inline uint32_t tonix_wave_pulse(const tonix_wave_generator &wave)
{
    return wave.test || wave.accumulator >> 12 >= wave.pulse_width ? 0xfff : 0;
}

[[gnu::always_inline]] inline uint32_t tonix_wave_output(const tonix_wave_generator &wave,
                                                         const tonix_wave_generator &source)
{
    const uint32_t sawtooth = wave.accumulator >> 12;
    switch (wave.waveform) {
    case sid_triangle: return tonix_wave_triangle(wave, source);
    case sid_sawtooth: return sawtooth;
    case sid_triangle | sid_sawtooth: return uint32_t{wave.combined->triangle_sawtooth[sawtooth]} << 4;
    case sid_pulse: return tonix_wave_pulse(wave);
    case sid_pulse | sid_triangle:
        return uint32_t{wave.combined->pulse_triangle[tonix_wave_triangle(wave, source) >> 1]} << 4 &
               tonix_wave_pulse(wave);
    case sid_pulse | sid_sawtooth:
        return uint32_t{wave.combined->pulse_sawtooth[sawtooth]} << 4 & tonix_wave_pulse(wave);
    case sid_pulse | sid_triangle | sid_sawtooth:
        return uint32_t{wave.combined->pulse_triangle_sawtooth[sawtooth]} << 4 & tonix_wave_pulse(wave);
    case sid_noise: return uint32_t{sid_noise_output(wave.shift_register)} << 4;
    default: return 0;
    }
}

inline uint8_t tonix_wave_output_osc3(const tonix_wave_generator &wave, const tonix_wave_generator &source)
{
    return static_cast<uint8_t>(tonix_wave_output(wave, source) >> 4);
}
