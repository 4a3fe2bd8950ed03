/*
 * Registers the sound and SID settings, and the command-line options that set them. The values
 * land in global variables that the sound core and the SID read directly. Where the running sound
 * must follow a change, the setter stores the value and then raises a request flag. At the end of
 * a frame sound_flush sees the flag and reopens the device or sets the chips up again.
 */
#include "sound/settings.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/util.h"
#include "sound/device.h"
#include "sound/sid.h"
#include "sound/sound.h"

#include <algorithm>
#include <climits>

// Also written outside the setters: opening playback stores the rate that the device granted, and
// a sound error sets enabled to 0.
sound_setting_values sound_settings;
sid_setting_values sid_settings;
int sid_stereo_address_start = 0xde00;

namespace
{

// Exponent 3 means 2^3 = 8 chip samples averaged into one output frame.
constexpr int highest_oversampling_exponent = 3;
constexpr int sid_model_of_machine = 99;

// A setting whose change the sound core must hear of.
resource_int_declaration setting(const char *name, int factory_value, int &variable, resource_int_domain takes,
                                 void (*notify)())
{
    // The returned function outlives this call. It copies notify but refers to variable, which
    // must therefore be a global or part of one.
    return {name, factory_value, &variable, std::move(takes), [=, &variable](int value) {
                variable = value;
                // SoundVolume passes null: the volume is read anew whenever samples are added to
                // the buffer, so nothing has to be reopened.
                if (notify)
                    notify();
                return 0;
            }};
}

resource_string_declaration device_setting(const char *name, std::string &variable, resource_string_domain takes)
{
    // The factory value is empty. For playback that selects the first device in the list, for
    // recording it selects none.
    return {name, "", &variable, std::move(takes), [&variable](const std::string &value) {
                variable = value;
                sound_request_reopen();
                return 0;
            }};
}

int set_sound_enabled(int value)
{
    // No reopen is requested: with 0 the next sound_flush closes the device, and with 1 the next
    // register access or flush opens it. sid.cpp keeps a flag of its own, which has to change
    // together with this one.
    sound_settings.enabled = value;
    sid_set_sound_enabled(value != 0);
    return 0;
}

int set_oversampling(int exponent)
{
    // Negative values are forced to 3 as well, not to 0. The limit also bounds the shifts by this
    // exponent in sound.cpp.
    if (exponent < 0 || exponent > highest_oversampling_exponent) {
        log_warning(sound_log, "Invalid oversampling factor %d.  Forcing 3.", exponent);
        exponent = highest_oversampling_exponent;
    }
    sound_settings.oversampling_exponent = exponent;
    // The chips' rate and the sample clock depend on the exponent and are worked out when sound
    // opens.
    sound_request_reopen();
    return 0;
}

int set_sid_engine(int engine)
{
    // The old engine runs on until the end of the frame, when the device is reopened with new
    // chips.
    sid_settings.engine = engine;
    sound_request_reopen();
    return 0;
}

int set_sid_model(int model)
{
    // 99 is replaced before it is stored, so reading the setting back gives the 6581.
    sid_settings.chip.model = model == sid_model_of_machine ? sid_model_6581 : model;

    // Only Tonix knows the DTV.
    if (model == sid_model_dtv && sid_settings.engine != sid_engine_tonix)
        return resources_set_int("SidEngine", sid_engine_tonix);
    // The chips are set up again at the end of the frame without closing the device. The switch to
    // Tonix above requests a reopen instead, which sets them up too.
    sound_request_timing_update();
    return 0;
}

} // namespace

int sound_resources_init()
{
    // Any name is kept, as a file saved elsewhere may hold one: a name that no device has fails when sound opens.
    const resource_string_domain devices = resource_any_text("the name of a sound device");
    const int result = resources_register_string_table({
        device_setting("SoundDeviceName", sound_settings.playback.name, devices),
        device_setting("SoundDeviceArg", sound_settings.playback.argument, resource_any_text("any text")),
        device_setting("SoundRecordDeviceName", sound_settings.recording.name, devices),
        device_setting("SoundRecordDeviceArg", sound_settings.recording.argument, resource_any_text("any text")),
    });
    if (result < 0)
        return result;
    // A suspension shorter than nothing is none.
    const resource_int_domain seconds{"0 or more", {}, [](int value) { return std::max(value, 0); }};
    return resources_register_int_table({
        {"Sound", 1, &sound_settings.enabled, resource_switch(), set_sound_enabled},
        // Sound opens at the default rate and length for a value out of their range.
        setting("SoundSampleRate", sound_default_rate, sound_settings.sample_rate,
                resource_any_number("8000 to 96000 (Hz); any other number opens at 22050"), sound_request_reopen),
        setting("SoundBufferSize", sound_default_buffer_milliseconds, sound_settings.buffer_milliseconds,
                resource_any_number("1 to 1000 (ms); any other number plays 400"), sound_request_reopen),
        setting("SoundSuspendTime", 0, sound_settings.suspend_seconds, seconds, sound_request_reopen),
        {"SoundSpeedAdjustment", sound_adjust_flexible, &sound_settings.speed_adjustment,
         resource_any_number("0 (flexible), 1 (adjusting) or 2 (exact); any other number is flexible")},
        {"SoundOversample", 0, &sound_settings.oversampling_exponent,
         resource_any_number("0 to 3; any other number is taken as 3"), set_oversampling},
        setting("SoundVolume", 100, sound_settings.volume, resource_nearest(0, 100), nullptr),
    });
}

int sound_cmdline_options_init()
{
    using enum text_id;
    // An option refers to its setting by name, so a setting renamed in sound_resources_init must
    // be renamed here too.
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
        {"SidEngine", sid_engine_tonix, &sid_settings.engine, resource_range(sid_engine_fast, sid_engine_tonix),
         set_sid_engine},
        setting("SidTonixSampling", 0, chip.sampling,
                resource_any_number("0 (fast), 1 (interpolating), 2 (resampling) or 3 (fast resampling); any other "
                                    "number is fast"),
                sound_request_timing_update),
        setting("SidTonixPassband", 90, chip.passband_percent, resource_nearest(0, 90), sound_request_timing_update),
        setting("SidTonixGain", 97, chip.gain_percent, resource_nearest(90, 100), sound_request_timing_update),
        setting("SidFilters", 1, chip.filters, resource_switch(), sound_request_timing_update),
        {"SidModel", sid_model_of_machine, &chip.model,
         resource_any_number("0 (6581), 1 (8580), 2 (8580 with digi boost), 4 (DTV) or 99 (the machine's own); any "
                             "other number is a 6581"),
         set_sid_model},
        setting("SidStereo", 0, sid_settings.stereo, resource_switch(), sound_request_reopen),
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

namespace
{

// The window must lie among the first SID's mirrors or in the expansion area.
bool sid_check_stereo_address(int address)
{
    // Both upper limits are the last start that leaves 32 addresses in the area: $D7E0 + $20 =
    // $D800 and $DFE0 + $20 = $E000. Between the two ranges lie the colour RAM and the CIAs.
    return (address >= 0xd420 && address <= 0xd7e0) || (address >= 0xde00 && address <= 0xdfe0);
}

} // namespace

resource_int_domain sid_stereo_addresses()
{
    return {"$D420 to $D7E0 or $DE00 to $DFE0 (54304 to 55264 or 56832 to 57312)", sid_check_stereo_address};
}

int sid_set_stereo_address(int address)
{
    // The address is not checked here; that is the domain's part. It applies from the next
    // register access, as sid_second_responds_to reads the variable anew.
    sid_stereo_address_start = address;
    return 0;
}
