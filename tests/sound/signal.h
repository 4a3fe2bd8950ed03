// Measurements on recorded sound.
#pragma once

#include "core/byte_reader.h"

#include <cmath>
#include <numbers>
#include <numeric>

using sample_list = std::vector<int16_t>;

// One channel of little-endian 16-bit frames.
inline sample_list channel_samples(byte_view bytes, int channel = 0, int channels = 1)
{
    sample_list samples;
    byte_reader in{bytes};
    for (int i = 0; in.remaining() >= 2; ++i) {
        const auto sample = static_cast<int16_t>(in.le16());
        if (i % channels == channel)
            samples.push_back(sample);
    }
    return samples;
}

inline double mean_of(std::span<const int16_t> samples)
{
    return std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size();
}

// The indexes at which the signal rises through its mean; ripple of less than a third of its level is ignored.
inline std::vector<size_t> rising_edges(std::span<const int16_t> samples)
{
    const double mean = mean_of(samples);
    double deviation = 0;
    for (const int16_t sample : samples)
        deviation += std::abs(sample - mean) / samples.size();

    std::vector<size_t> edges;
    bool low = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (low && samples[i] > mean + deviation / 3) {
            edges.push_back(i);
            low = false;
        }
        low = low || samples[i] < mean - deviation / 3;
    }
    return edges;
}

inline double pitch_of(std::span<const int16_t> samples, int rate)
{
    const std::vector<size_t> edges = rising_edges(samples);
    return edges.size() < 2 ? 0 : (edges.size() - 1.0) * rate / (edges.back() - edges.front());
}

// The amplitude of one frequency, through a Hann window.
inline double amplitude_at(std::span<const int16_t> samples, double hertz, int rate)
{
    constexpr double turn = 2 * std::numbers::pi;
    double real = 0;
    double imaginary = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double value = samples[i] * (1 - std::cos(turn * i / samples.size()));
        real += value * std::cos(turn * hertz * i / rate);
        imaginary += value * std::sin(turn * hertz * i / rate);
    }
    return 2 * std::hypot(real, imaginary) / samples.size();
}
