/*
 * Opens an SDL device whose callback passes each block to the source, with a flag for a suspected
 * stall. The host_audio object is the callback's user data, so it must outlive the device.
 */
#include "host/audio.h"

#include <SDL.h>

#include <chrono>
#include <optional>

struct host_audio {
    SDL_AudioDeviceID device = 0;
    host_audio_source source = nullptr;
    std::optional<std::chrono::steady_clock::time_point> last_request;
};

namespace
{

// SDL reports no underruns. Sound servers ask in bursts, but none leaves this much time between two requests.
constexpr std::chrono::milliseconds longest_regular_gap{500};

void fill_block(void *data, Uint8 *bytes, int size)
{
    host_audio &audio = *static_cast<host_audio *>(data);
    const auto now = std::chrono::steady_clock::now();
    // The first request has no predecessor and never counts; later, a gap of 620 ms does and
    // exactly 500 ms does not.
    const bool underrun = audio.last_request && now - *audio.last_request > longest_regular_gap;
    audio.last_request = now;
    // SDL gives the size in bytes: 4096 bytes make 2048 samples over all channels together.
    audio.source({reinterpret_cast<int16_t *>(bytes), size / sizeof(int16_t)}, underrun);
}

} // namespace

void host_audio_closer::operator()(host_audio *audio) const
{
    // The device is still 0 when opening it failed, but the subsystem was started and must be
    // quit.
    if (audio->device != 0)
        SDL_CloseAudioDevice(audio->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete audio;
}

host_audio_output host_audio_open(int rate, int channels, int block_frames, host_audio_source source,
                                  std::string &error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    host_audio_output audio{new host_audio{.source = source}};

    // No change is allowed: SDL converts to whatever the card needs.
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = static_cast<Uint16>(block_frames);
    wanted.callback = fill_block;
    wanted.userdata = audio.get();
    audio->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (audio->device == 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // SDL opens devices paused, so no block is requested before this.
    SDL_PauseAudioDevice(audio->device, 0);
    return audio;
}
