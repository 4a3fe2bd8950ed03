#include "drive/rotation.h"

#include "drive/image.h"

#include <algorithm>
#include <bit>

namespace
{

// Bits per million drive cycles, by speed zone, at 1 and at 2 MHz.
constexpr uint32_t bit_rates[2][4] = {{250000, 266667, 285714, 307692}, {125000, 133333, 142857, 153846}};
constexpr unsigned fraction_bits = 16;
constexpr cpu_clock longest_step = 4095;

constexpr int sync_bits = 10;

constexpr int first_half_track = 2;
constexpr int half_tracks_per_side = 70;

// When disks are swapped, the sensor is dark while the old one slides out, lit while the slot is empty, and dark again
// until the new one is in. A DOS learns of the swap from nothing else.
constexpr cpu_clock detach_delay = 600'000;
constexpr cpu_clock reattach_delay = 1'200'000;

// In 16.16 fixed point.
uint64_t bits_passing(const drive_rotation &rotation, cpu_clock cycles)
{
    const uint64_t rate = bit_rates[rotation.fast_clock][rotation.zone];
    const auto bits_in = [rate](cpu_clock step) { return (rate * step << fraction_bits) / 1'000'000; };
    if (cycles <= longest_step) [[likely]]
        return bits_in(cycles);
    return cycles / longest_step * bits_in(longest_step) + bits_in(cycles % longest_step);
}

void advance_head(drive_state &state, uint32_t bytes)
{
    state.head_offset += bytes;
    if (state.head_offset >= state.track.size())
        state.head_offset %= state.track.size();
}

// Of several bytes that pass unattended only the last can be read, and all are written with the same value.
void pass_bytes(drive_state &state, uint32_t count)
{
    if (state.track.empty()) {
        state.read_byte = 0;
    } else if (state.rotation.reading) {
        advance_head(state, count);
        state.read_byte = state.track[state.head_offset];
    } else {
        state.track_dirty = true;
        const uint32_t written = std::min<size_t>(count, state.track.size());
        for (uint32_t i = 0; i < written; i++) {
            state.track[state.head_offset] = state.write_byte;
            advance_head(state, 1);
        }
        advance_head(state, count - written);
    }
}

} // namespace

void drive_rotation_init(drive_state &state)
{
    state.rotation = {.fast_clock = state.rotation.fast_clock, .last_clock = state.clock};
}

void drive_rotation_set_frequency(bool fast_clock, drive_state &state)
{
    state.rotation.fast_clock = fast_clock;
    state.rotation.bit_count = 0;
    state.rotation.bit_fraction = 0;
}

void drive_rotation_advance(drive_state &state)
{
    drive_rotation &rotation = state.rotation;
    const uint64_t passed = bits_passing(rotation, state.clock - rotation.last_clock) + rotation.bit_fraction;
    const uint32_t bits = rotation.bit_count + (passed >> fraction_bits);
    rotation.bit_fraction = passed % (1 << fraction_bits);
    rotation.bit_count_copy = bits % 8;

    // Short of a byte, the same cycles are counted again next time.
    uint32_t bytes = bits / 8;
    if (bytes == 0)
        return;
    rotation.bit_count = bits % 8;
    rotation.last_clock = state.clock;

    // The byte that was under way is finished in the old mode.
    if (rotation.mode_change_pending) {
        pass_bytes(state, 1);
        bytes--;
        rotation.mode_change_pending = false;
        rotation.reading = state.read_mode;
    }
    pass_bytes(state, bytes);

    if (!drive_rotation_sync_found(state))
        state.byte_ready_level = state.byte_ready_edge = true;
}

bool drive_rotation_sync_found(const drive_state &state)
{
    const std::span<const uint8_t> track = state.track;
    if (!state.rotation.reading || state.attach_clock != 0 || track.empty())
        return false;

    const uint32_t offset = state.head_offset;
    const uint8_t current = track[offset];
    const uint8_t previous = offset > 0 ? track[offset - 1] : track.back();
    const int ones_at_start = std::countr_one(previous) + std::countl_one(current);
    if (ones_at_start >= sync_bits)
        return true;

    const uint8_t next = offset + 1 < track.size() ? track[offset + 1] : track.front();
    const int ones_at_end = current == 0xff ? ones_at_start : std::countr_one(current);
    return ones_at_end + std::min<uint32_t>(std::countl_one(next), state.rotation.bit_count_copy) >= sync_bits;
}

bool drive_delay_is_running(cpu_clock &since, cpu_clock duration, cpu_clock now)
{
    if (now - since >= duration)
        since = 0;
    return since != 0;
}

void drive_sensor_let_time_pass(drive_state &state, cpu_clock cycles)
{
    const auto age = [&](cpu_clock &since, cpu_clock duration) {
        if (since == 0)
            return;
        // A disk that went in while the drive was off did so at a clock ahead of the drive's own.
        if (cpu_clock(state.clock + cycles - since) >= duration)
            since = 0;
        else if ((since -= cycles) == 0)
            since = cpu_clock(-1); // 0 would say that nothing is on its way; a cycle early does no harm
    };
    age(state.attach_clock, drive_attach_delay);
    age(state.detach_clock, detach_delay);
    age(state.reattach_clock, reattach_delay);
}

void drive_rotation_update_read_byte(drive_state &state)
{
    if (state.attach_clock != 0) {
        if (drive_delay_is_running(state.attach_clock, drive_attach_delay, state.clock))
            state.read_byte = 0;
    } else if (state.reattach_clock != 0) {
        if (drive_delay_is_running(state.reattach_clock, reattach_delay, state.clock))
            state.read_byte = 0;
    } else {
        drive_rotate_disk(state);
    }
}

bool drive_writeprotect_sense(drive_state &state)
{
    if (drive_delay_is_running(state.detach_clock, detach_delay, state.clock))
        return true;
    if (drive_delay_is_running(state.reattach_clock, reattach_delay, state.clock))
        return false;
    if (drive_delay_is_running(state.attach_clock, drive_attach_delay, state.clock))
        return true;
    return state.gcr_loaded && state.read_only;
}

void drive_set_half_track(int half_track, drive_state &state)
{
    state.half_track = std::clamp(half_track, first_half_track, state.model->last_half_track);

    // Between two tracks the head reads the lower one.
    const unsigned track = state.half_track / 2;
    const size_t old_size = state.track.size();
    state.track = track <= gcr_max_tracks ? gcr_image_track(*state.gcr, track) : std::span<uint8_t>{};
    state.head_offset = old_size != 0 ? state.head_offset * state.track.size() / old_size : 0;
}

void drive_seek(int half_track, drive_state &state)
{
    drive_gcr_data_writeback(state);
    drive_set_half_track(half_track, state);
}

void drive_move_head(int step, drive_state &state)
{
    // The numbers of the second side follow those of the first, but no step leads there.
    const int target = state.half_track + step;
    const bool blocked = state.model->media == drive_media::gcr_double_sided && target == half_tracks_per_side + 1;
    drive_seek(blocked ? state.half_track : target, state);
}

void drive_set_side(int side, drive_state &state)
{
    drive_rotate_disk(state);
    const int on_side = state.half_track - (state.half_track > half_tracks_per_side ? half_tracks_per_side : 0);
    drive_seek(on_side + side * half_tracks_per_side, state);
}
