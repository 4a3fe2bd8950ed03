/*
 * Plays the emulation's samples through the host's audio output. dart_write2 puts them into the
 * ring, and dart_mixer_event takes them out on the audio thread and scales them by the volume. The
 * volume and the mute flag are atomic because that thread reads them without a mutex. dart_init
 * has to run before samples are written, since it gives the ring its size.
 */
#include "arch/os2/dart.h"

#include "arch/os2/dart_ring.h"
#include "core/log.h"
#include "host/audio.h"
#include "sound/device.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{

struct dart_state {
    log_source log = log_default;
    dart_ring ring;
    int channels = 1;
    std::atomic<int> volume = 50;
    std::atomic<bool> muted = false;

    // Keeps opening, closing and the volume control apart. The audio thread never takes it.
    std::mutex open_close_mutex;
    host_audio_output output; // last, so that the audio thread ends before what it uses
} dart;

// Runs on the audio thread. The buffers keep cycling while the device is muted.
void dart_mixer_event(std::span<int16_t> block, bool underrun)
{
    if (underrun)
        log_error(dart.log, "Device underrun.");
    dart_ring_play(dart.ring, block, underrun);
    // The percentage is at most 100, so a scaled sample still fits 16 bits: 20000 at 50 percent
    // becomes 10000.
    const int percent = dart.muted ? 0 : dart.volume.load();
    for (int16_t &sample : block)
        sample = static_cast<int16_t>(sample * percent / 100);
}

// The callers hold open_close_mutex, because this looks at the output.
void log_volume()
{
    if (dart.output)
        log_message(dart.log, "Setting volume to %d%%", dart.volume.load());
}

void mute(bool muted)
{
    const std::lock_guard lock{dart.open_close_mutex};
    dart.muted = muted;
    if (!muted)
        log_volume();
}

int dart_init(const std::string &, sound_format &format)
{
    // While another thread holds the mutex, opening fails at once instead of waiting.
    std::unique_lock lock{dart.open_close_mutex, std::try_to_lock};
    if (!lock)
        return 1;

    dart.channels = format.channels;
    // The ring has to be ready before the output opens, as the audio thread may ask for a block
    // from then on.
    dart_ring_start(dart.ring, static_cast<size_t>(format.fragment_size) * format.channels, format.fragment_count);
    std::string error;
    dart.output = host_audio_open(format.rate, format.channels, format.fragment_size, dart_mixer_event, error);
    if (!dart.output) {
        log_error(dart.log, "Opening DART (MCI_OPEN).");
        log_error(dart.log, "%s", error.c_str());
        return 1;
    }
    // mute locks the same mutex, so it must be free by then.
    lock.unlock();
    mute(false);
    return 0;
}

int dart_write2(std::span<const int16_t> samples)
{
    dart_ring_write(dart.ring, samples);
    return 0;
}

int dart_bufferspace()
{
    // The ring counts single samples, the caller one per channel: 4096 in stereo are 2048.
    return static_cast<int>(dart_ring_free_samples(dart.ring)) / dart.channels;
}

int dart_close()
{
    // This takes the mutex itself and so comes before the lock.
    mute(true);
    const std::lock_guard lock{dart.open_close_mutex};
    dart.output.reset();
    log_message(dart.log, "Sound closed.");
    return 0;
}

int dart_suspend()
{
    mute(true);
    log_message(dart.log, "Sound output suspended.");
    return 0;
}

int dart_resume()
{
    mute(false);
    log_message(dart.log, "Sound output resumed.");
    return 0;
}

constexpr sound_device dart_device{
    .name = sound_dart_name,
    .init = dart_init,
    .write = dart_write2,
    .bufferspace = dart_bufferspace,
    .close = dart_close,
    .suspend = dart_suspend,
    .resume = dart_resume,
    .fades = true,
};

} // namespace

const char sound_dart_name[] = "dart";

void sound_dart_register()
{
    dart.log = log_open("Dart");
    sound_register_device(dart_device);
}

void set_volume(int percent)
{
    const std::lock_guard lock{dart.open_close_mutex};
    dart.volume = std::clamp(percent, 0, 100);
    log_volume();
}

int dart_get_volume()
{
    return dart.volume;
}
