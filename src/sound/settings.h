// The settings of the sound core and of the SID.
#pragma once

#include "sound/engine.h"

#include <string>

// The values of "SoundSpeedAdjustment": how the sample stream is kept in step with the sound card.
constexpr int sound_adjust_flexible = 0;  // the samples per frame follow the fill of the device's buffer
constexpr int sound_adjust_adjusting = 1; // and the speed that the emulation really reaches
constexpr int sound_adjust_exact = 2;     // their number is fixed, and the emulation follows the sound card

constexpr int sound_default_rate = 22050;
constexpr int sound_lowest_rate = 8000;
constexpr int sound_highest_rate = 96000;
constexpr int sound_default_buffer_milliseconds = 400;
constexpr int sound_longest_buffer_milliseconds = 1000;

struct sound_device_choice {
    std::string name;
    std::string argument;
};

struct sound_setting_values {
    int enabled = 0;
    int sample_rate = 0;
    int buffer_milliseconds = 0;
    int suspend_seconds = 0;
    int speed_adjustment = sound_adjust_flexible;
    int oversampling_exponent = 0;
    int volume = 100;
    sound_device_choice playback;
    sound_device_choice recording;
};

struct sid_setting_values {
    int engine = sid_engine_tonix;
    int stereo = 0;
    sid_engine_settings chip;
};

extern sound_setting_values sound_settings;
extern sid_setting_values sid_settings;
