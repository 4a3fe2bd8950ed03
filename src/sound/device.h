// Sound devices, which play the samples or write them to a file, and the list that they are chosen from.
#pragma once

#include "core/log.h"
#include "core/types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The log of the sound core and its list of devices.
extern log_source sound_log;

// What the core asks for. A device may change any of it to what it can do.
struct sound_format {
    int rate = 0;
    int fragment_size = 0; // in frames
    int fragment_count = 0;
    int channels = 0;

    bool operator==(const sound_format &) const = default;
};

// Any slot may be empty. The results are 0 for success, but for that of bufferspace.
struct sound_device {
    const char *name = nullptr;
    int (*init)(const std::string &argument, sound_format &format) = nullptr;
    int (*write)(std::span<const int16_t> samples) = nullptr;                   // interleaved by channel
    int (*dump)(int reg, uint8_t value, cpu_clock cycles_since_last) = nullptr; // sees every register write
    int (*flush)(const std::string &engine_state) = nullptr;                    // once per frame
    int (*bufferspace)() = nullptr; // free frames; only a real-time device has it
    int (*close)() = nullptr;
    int (*suspend)() = nullptr;
    int (*resume)() = nullptr;
    bool fades = false; // the level is ramped down before a suspension and up after it
    // A device that writes a file: after a step that failed, which file, and why, as a sentence; else nothing.
    std::string (*failure)() = nullptr;
};

// The record must outlive the list. The first device registered is the default for playback.
void sound_register_device(const sound_device &device);

int sound_device_count();
const char *sound_device_name(int index);

// Ignores case; null when there is no such device.
const sound_device *sound_find_device(std::string_view name);

// Registers the devices that write files or discard the samples.
void sound_recorders_register();

// Registers the host's playback device. The platform layer defines it, and its name.
void sound_dart_register();
extern const char sound_dart_name[];
