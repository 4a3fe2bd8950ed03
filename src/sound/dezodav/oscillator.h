// The fast engine's oscillator: a 32-bit phase that advances once per sample and looks its waveform up in a table.
#pragma once

#include "core/types.h"
#include "sound/registers.h"

#include <span>

struct dezodav_oscillator {
    uint32_t phase = 0;
    uint32_t phase_step = 0;
    bool sync = false;

    // The noise register is brought up to date only when the phase wraps or is reset.
    uint32_t noise_reg = sid_noise_seed;

    const uint16_t *wave_table = nullptr; // null for noise
    uint32_t wave_offset = 0;
    uint16_t ring_mask = 0; // inverts the output during the second half of the ring source's period
};

using dezodav_voice_registers = std::span<const uint8_t, sid_registers_per_voice>;

// The scale is the number of cycles per sample, times 256.
void dezodav_oscillator_set_up(dezodav_oscillator &oscillator, dezodav_voice_registers registers, uint32_t step_scale,
                               bool is_8580);

inline uint32_t dezodav_pulse_width(dezodav_voice_registers registers)
{
    return (registers[sid_pulse_width_high] & 0x0fU) << 8 | registers[sid_pulse_width_low];
}

// Up to 16 steps at once.
inline uint32_t dezodav_shift_noise(uint32_t noise, unsigned steps)
{
    return noise << steps | ((noise >> (18 - steps) ^ noise >> (23 - steps)) & ((1U << steps) - 1));
}

// Returns whether the phase wrapped. The noise is shifted 16 times in a period.
inline bool dezodav_oscillator_advance(dezodav_oscillator &oscillator, uint32_t distance)
{
    oscillator.phase += distance;
    const bool wrapped = oscillator.phase < distance;
    if (wrapped)
        oscillator.noise_reg = dezodav_shift_noise(oscillator.noise_reg, 16);
    return wrapped;
}

inline uint32_t dezodav_current_noise(const dezodav_oscillator &oscillator)
{
    return dezodav_shift_noise(oscillator.noise_reg, oscillator.phase >> 28);
}

inline void dezodav_oscillator_sync(dezodav_oscillator &oscillator)
{
    oscillator.noise_reg = dezodav_current_noise(oscillator);
    oscillator.phase = 0;
}

// 15 bits.
inline uint32_t dezodav_oscillator_output(const dezodav_oscillator &oscillator, const dezodav_oscillator &ring_source)
{
    if (!oscillator.wave_table)
        return uint32_t{sid_noise_output(dezodav_current_noise(oscillator))} << 7;
    const uint16_t value = oscillator.wave_table[(oscillator.wave_offset + oscillator.phase) >> 20];
    return ring_source.phase >> 31 ? value ^ oscillator.ring_mask : value;
}
