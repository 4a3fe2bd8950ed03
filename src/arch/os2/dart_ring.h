// The ring of equal buffers between the emulation, which writes samples, and the audio thread, which plays them.
// Neither ever waits for the other longer than one copy: a writer that is late leaves silence, and one that is early
// overwrites.
#pragma once

#include "core/types.h"

#include <mutex>

struct dart_ring {
    std::mutex mutex;
    std::vector<int16_t> samples;
    size_t buffer_samples = 0;
    size_t buffer_count = 0;

    // The buffers from the play index up to the write index wait to be played; the rest, up to the handed one, are
    // free.
    size_t write_index = 0;
    size_t write_offset = 0; // within that buffer
    size_t handed_index = 0; // the buffer that is playing
    size_t play_index = 0;
};

// The ring starts full of silence but for one buffer. It needs at least three.
void dart_ring_start(dart_ring &ring, size_t buffer_samples, size_t buffer_count);

void dart_ring_write(dart_ring &ring, std::span<const int16_t> samples);

// In whole buffers.
size_t dart_ring_free_samples(dart_ring &ring);

// Copies the next buffer into the block. After an underrun two are skipped, to get ahead of the device again.
void dart_ring_play(dart_ring &ring, std::span<int16_t> block, bool underrun);
