// The samples that the chips have made and the device has not yet taken, interleaved by channel.
#pragma once

#include "core/types.h"
#include "sound/engine.h"

#include <algorithm>
#include <array>
#include <span>

constexpr int sound_max_channels = 2;

class sound_sample_buffer
{
public:
    static constexpr int capacity = 32768; // in frames

    void clear() { frames_ = finished_ = 0; }

    void start(int channels)
    {
        channels_ = channels;
        clear();
    }

    int frames() const { return frames_; }
    int room() const { return capacity - frames_; }

    // Where a channel's next samples go. They count once add() has been called.
    sample_target target(int channel, int frames)
    {
        return {&samples_[frames_ * channels_ + channel], frames, channels_};
    }

    void add(int frames, int volume_percent)
    {
        if (volume_percent < 100) {
            for (int16_t &sample : std::span{samples_}.subspan(frames_ * channels_, frames * channels_))
                sample = static_cast<int16_t>(sample * volume_percent / 100);
        }
        frames_ += frames;
    }

    // Replaces each complete group of 2^exponent new frames with its mean. Returns the frames that are finished.
    int average(int exponent)
    {
        if (exponent == 0)
            return finished_ = frames_;

        const int factor = 1 << exponent;
        int next = finished_;
        for (; next + factor <= frames_; next += factor, ++finished_) {
            for (int channel = 0; channel < channels_; ++channel) {
                int sum = 0;
                for (int i = 0; i < factor; ++i)
                    sum += samples_[(next + i) * channels_ + channel];
                samples_[finished_ * channels_ + channel] = static_cast<int16_t>(sum >> exponent);
            }
        }
        erase(finished_, next - finished_);
        return finished_;
    }

    // The oldest frames, which must be finished.
    std::span<const int16_t> front(int frames) const { return std::span{samples_}.first(frames * channels_); }

    void remove_front(int frames)
    {
        erase(0, frames);
        finished_ -= frames;
    }

private:
    void erase(int first, int frames)
    {
        std::shift_left(samples_.begin() + first * channels_, samples_.begin() + frames_ * channels_,
                        frames * channels_);
        frames_ -= frames;
    }

    // One frame more, so that a full buffer still has a place to point a target at.
    std::array<int16_t, (capacity + 1) * sound_max_channels> samples_{};
    int channels_ = 0;
    int frames_ = 0;
    int finished_ = 0;
};
