/*
 * Passes samples through a circle of equal buffers, with the indices and the data under one mutex.
 * dart_ring_write fills buffers from the write index on, while dart_ring_play moves the handed and
 * play indices on and copies a buffer out. dart_ring_start has to come first, because indices wrap
 * by buffer_count; from then on the play index stays one after the handed one.
 */
#include "arch/os2/dart_ring.h"

#include <algorithm>

namespace
{

std::span<int16_t> buffer_at(dart_ring &ring, size_t index)
{
    return std::span{ring.samples}.subspan(index * ring.buffer_samples, ring.buffer_samples);
}

size_t index_after(const dart_ring &ring, size_t index)
{
    return (index + 1) % ring.buffer_count;
}

// The buffer that has been played is cleared, so that it is never heard twice.
void hand_over_next(dart_ring &ring)
{
    std::ranges::fill(buffer_at(ring, ring.handed_index), 0);
    ring.handed_index = ring.play_index;
    ring.play_index = index_after(ring, ring.play_index);
}

} // namespace

void dart_ring_start(dart_ring &ring, size_t buffer_samples, size_t buffer_count)
{
    const std::lock_guard lock{ring.mutex};
    ring.samples.assign(buffer_samples * buffer_count, 0);
    ring.buffer_samples = buffer_samples;
    ring.buffer_count = buffer_count;
    ring.write_index = 0;
    ring.write_offset = 0;
    ring.handed_index = 1;
    ring.play_index = 2;
}

void dart_ring_write(dart_ring &ring, std::span<const int16_t> samples)
{
    while (!samples.empty()) {
        const std::lock_guard lock{ring.mutex};
        // The write index stands on the buffer that is playing, so writing goes on in the next one
        // to be played. The offset is kept.
        if (index_after(ring, ring.write_index) == ring.play_index)
            ring.write_index = ring.play_index;

        const std::span<int16_t> room = buffer_at(ring, ring.write_index).subspan(ring.write_offset);
        const size_t count = std::min(samples.size(), room.size());
        std::ranges::copy(samples.first(count), room.begin());
        samples = samples.subspan(count);
        ring.write_offset += count;
        if (ring.write_offset == ring.buffer_samples) {
            ring.write_index = index_after(ring, ring.write_index);
            ring.write_offset = 0;
        }
    }
}

size_t dart_ring_free_samples(dart_ring &ring)
{
    const std::lock_guard lock{ring.mutex};
    // Adding buffer_count keeps the unsigned difference from wrapping: with 4 buffers, handed 0
    // and write 3, one is free. A partly filled buffer still counts as free.
    return (ring.handed_index + ring.buffer_count - ring.write_index) % ring.buffer_count * ring.buffer_samples;
}

void dart_ring_play(dart_ring &ring, std::span<int16_t> block, bool underrun)
{
    const std::lock_guard lock{ring.mutex};
    // Each step also silences the buffer it leaves, including the two that are skipped.
    for (int buffers = underrun ? 3 : 1; buffers > 0; --buffers)
        hand_over_next(ring);
    std::ranges::copy(buffer_at(ring, ring.handed_index).first(std::min(block.size(), ring.buffer_samples)),
                      block.begin());
}
