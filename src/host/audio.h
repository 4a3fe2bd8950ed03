// The host's sound output: signed 16-bit samples, which a thread of its own asks for a block at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Fills the block. `underrun` says that the output stood still for a while before it asked.
using host_audio_source = void (*)(std::span<int16_t> block, bool underrun);

struct host_audio;

// Stops the output, and returns only when the source is no longer running.
struct host_audio_closer {
    void operator()(host_audio *audio) const;
};
using host_audio_output = std::unique_ptr<host_audio, host_audio_closer>;

// Starts to play at once. Null on failure, with the reason in `error`.
host_audio_output host_audio_open(int rate, int channels, int block_frames, host_audio_source source,
                                  std::string &error);
