// The SID's registers and their bits.
#pragma once

#include "core/types.h"

#include <array>

constexpr int sid_register_count = 32;
constexpr int sid_voice_count = 3;

using sid_registers = std::array<uint8_t, sid_register_count>;

// Each voice has these seven, one voice after the other.
enum sid_voice_register {
    sid_frequency_low,
    sid_frequency_high,
    sid_pulse_width_low,
    sid_pulse_width_high,
    sid_control,
    sid_attack_decay,
    sid_sustain_release,
    sid_registers_per_voice,
};

enum sid_chip_register {
    sid_cutoff_low = 0x15,
    sid_cutoff_high = 0x16,
    sid_resonance_routing = 0x17,
    sid_mode_volume = 0x18,
    sid_pot_x = 0x19,
    sid_pot_y = 0x1a,
    sid_osc3 = 0x1b,
    sid_env3 = 0x1c,
};

// The control register's low nibble.
constexpr uint8_t sid_gate = 0x01;
constexpr uint8_t sid_sync = 0x02;
constexpr uint8_t sid_ring = 0x04;
constexpr uint8_t sid_test = 0x08;

// Its high nibble, shifted down.
constexpr unsigned sid_triangle = 1;
constexpr unsigned sid_sawtooth = 2;
constexpr unsigned sid_pulse = 4;
constexpr unsigned sid_noise = 8;

// The routing nibble.
constexpr uint8_t sid_route_voice3 = 0x04;

// The mode and volume register.
constexpr uint8_t sid_volume_mask = 0x0f;
constexpr uint8_t sid_low_pass = 0x10;
constexpr uint8_t sid_band_pass = 0x20;
constexpr uint8_t sid_high_pass = 0x40;
constexpr uint8_t sid_voice3_off = 0x80;

// What the test bit leaves in the noise shift register.
constexpr uint32_t sid_noise_seed = 0x7ffff8;

// The noise waveform: bits 22, 20, 16, 13, 11, 7, 4 and 2 of the shift register.
constexpr uint8_t sid_noise_output(uint32_t bits)
{
    return static_cast<uint8_t>((bits >> 15 & 0x80) | (bits >> 14 & 0x40) | (bits >> 11 & 0x20) | (bits >> 9 & 0x10) |
                                (bits >> 8 & 0x08) | (bits >> 5 & 0x04) | (bits >> 3 & 0x02) | (bits >> 2 & 0x01));
}

// The voices form a ring, in which each syncs and modulates the next.
constexpr int sid_source_of(int voice)
{
    return (voice + sid_voice_count - 1) % sid_voice_count;
}

constexpr int sid_destination_of(int voice)
{
    return (voice + 1) % sid_voice_count;
}
