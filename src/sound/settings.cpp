#include "sound/settings.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "sound/device.h"
#include "sound/sid.h"
#include "sound/sound.h"

#include <algorithm>
#include <climits>

sound_setting_values sound_settings;
sid_setting_values sid_settings;
int sid_stereo_address_start = 0xde00;

namespace
{

constexpr int highest_oversampling_exponent = 3;
constexpr int sid_model_of_machine = 99;

// A setting that is clamped to a range, and whose change the sound core must hear of.
resource_int_declaration setting(const char *name, int factory_value, int &variable, void (*notify)(),
                                 int lowest = INT_MIN, int highest = INT_MAX)
{
    return {name, factory_value, &variable, [=, &variable](int value) {
                variable = std::clamp(value, lowest, highest);
                if (notify)
                    notify();
                return 0;
            }};
}

resource_string_declaration device_setting(const char *name, std::string &variable)
{
    return {name, "", &variable, [&variable](const std::string &value) {
                variable = value;
                sound_request_reopen();
                return 0;
            }};
}

int set_sound_enabled(int value)
{
    sound_settings.enabled = value;
    sid_set_sound_enabled(value != 0);
    return 0;
}

int set_oversampling(int exponent)
{
    if (exponent < 0 || exponent > highest_oversampling_exponent) {
        log_warning(sound_log, "Invalid oversampling factor %d.  Forcing 3.", exponent);
        exponent = highest_oversampling_exponent;
    }
    sound_settings.oversampling_exponent = exponent;
    sound_request_reopen();
    return 0;
}

int set_sid_engine(int engine)
{
    if (engine != sid_engine_fast && engine != sid_engine_tonix)
        return -1;
    sid_settings.engine = engine;
    sound_request_reopen();
    return 0;
}

int set_sid_model(int model)
{
    sid_settings.chip.model = model == sid_model_of_machine ? sid_model_6581 : model;

    // Only Tonix knows the DTV.
    if (model == sid_model_dtv && sid_settings.engine != sid_engine_tonix)
        return resources_set_int("SidEngine", sid_engine_tonix);
    sound_request_timing_update();
    return 0;
}

// The window must lie among the first SID's mirrors or in the expansion area.
bool sid_check_stereo_address(int address)
{
    return (address >= 0xd420 && address <= 0xd7e0) || (address >= 0xde00 && address <= 0xdfe0);
}

} // namespace

int sound_resources_init()
{
    const int result = resources_register_string_table({
        device_setting("SoundDeviceName", sound_settings.playback.name),
        device_setting("SoundDeviceArg", sound_settings.playback.argument),
        device_setting("SoundRecordDeviceName", sound_settings.recording.name),
        device_setting("SoundRecordDeviceArg", sound_settings.recording.argument),
    });
    if (result < 0)
        return result;
    return resources_register_int_table({
        {"Sound", 1, &sound_settings.enabled, set_sound_enabled},
        setting("SoundSampleRate", sound_default_rate, sound_settings.sample_rate, sound_request_reopen),
        setting("SoundBufferSize", sound_default_buffer_milliseconds, sound_settings.buffer_milliseconds,
                sound_request_reopen),
        setting("SoundSuspendTime", 0, sound_settings.suspend_seconds, sound_request_reopen, 0),
        {"SoundSpeedAdjustment", sound_adjust_flexible, &sound_settings.speed_adjustment},
        {"SoundOversample", 0, &sound_settings.oversampling_exponent, set_oversampling},
        setting("SoundVolume", 100, sound_settings.volume, nullptr, 0, 100),
    });
}

int sound_cmdline_options_init()
{
    using enum text_id;
    return cmdline_register_options({
        option_set("-sound", "Sound", 1, help_sound_on),
        option_set("+sound", "Sound", 0, help_sound_off),
        option_value("-soundrate", "SoundSampleRate", param_value, help_sound_rate),
        option_value("-soundbufsize", "SoundBufferSize", param_value, help_sound_buffer_size),
        option_value("-sounddev", "SoundDeviceName", param_name, help_sound_device),
        option_value("-soundarg", "SoundDeviceArg", param_args, help_sound_device_args),
        option_value("-soundrecdev", "SoundRecordDeviceName", param_name, help_recording_device),
        option_value("-soundrecarg", "SoundRecordDeviceArg", param_args, help_recording_device_args),
        option_value("-soundsync", "SoundSpeedAdjustment", param_sync, help_sound_sync),
    });
}

int sid_resources_init()
{
    sid_engine_settings &chip = sid_settings.chip;
    return resources_register_int_table({
        {"SidEngine", sid_engine_tonix, &sid_settings.engine, set_sid_engine},
        setting("SidTonixSampling", 0, chip.sampling, sound_request_timing_update),
        setting("SidTonixPassband", 90, chip.passband_percent, sound_request_timing_update, 0, 90),
        setting("SidTonixGain", 97, chip.gain_percent, sound_request_timing_update, 90, 100),
        setting("SidFilters", 1, chip.filters, sound_request_timing_update),
        {"SidModel", sid_model_of_machine, &chip.model, set_sid_model},
        setting("SidStereo", 0, sid_settings.stereo, sound_request_reopen),
    });
}

int sid_cmdline_options_init()
{
    using enum text_id;
    return cmdline_register_options({
        option_value("-sidengine", "SidEngine", param_engine, help_sid_engine),
        option_value("-tonixsamp", "SidTonixSampling", param_method, help_tonix_sampling),
        option_value("-tonixpass", "SidTonixPassband", param_percent, help_tonix_passband),
        option_value("-tonixgain", "SidTonixGain", param_percent, help_tonix_gain),
        option_set("-sidstereo", "SidStereo", 1, help_sid_stereo),
        option_value("-sidstereoaddress", "SidStereoAddressStart", param_base_address, help_sid_stereo_address),
        option_value("-sidmodel", "SidModel", param_model, help_sid_model),
        option_set("-sidfilters", "SidFilters", 1, help_sid_filters_on),
        option_set("+sidfilters", "SidFilters", 0, help_sid_filters_off),
    });
}

int sid_set_stereo_address(int address)
{
    if (!sid_check_stereo_address(address))
        return -1;
    sid_stereo_address_start = address;
    return 0;
}
