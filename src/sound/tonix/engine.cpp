// Tonix behind the table of engine operations.
#include "sound/engine.h"

#include "core/heap.h"
#include "core/log.h"
#include "sound/tonix/chip.h"
#include "sound/tonix/sampler.h"

#include <algorithm>

namespace
{

struct tonix_channel : sid_engine_state {
    tonix_sid sid;
    tonix_sampler sampler;
};

// Two settings can share a chip and differ in the external input, as the 8580 with and without
// digi boost do.
struct model_choice {
    int setting;
    tonix_chip_model chip;
    int16_t external_input;
    const char *text;
};

// The 8580 has no DC offset to make volume writes audible; the "digi boost" adds one through the audio input.
constexpr model_choice models[] = {
    {sid_model_6581, tonix_chip_model::mos6581, 0, "MOS6581"},
    {sid_model_8580, tonix_chip_model::mos8580, 0, "MOS8580"},
    {sid_model_8580_digi_boost, tonix_chip_model::mos8580, INT16_MIN, "MOS8580 + digi boost"},
    {sid_model_dtv, tonix_chip_model::dtv, 0, "DTVSID"},
};

// The cast is unchecked: it holds for states made by tonix_engine_open, and another engine's state
// would give undefined behaviour.
tonix_channel &channel_of(sid_engine_state &state)
{
    return static_cast<tonix_channel &>(state);
}

const model_choice &model_for(int setting)
{
    // An unknown setting falls back to the first entry, the 6581, so the table's order matters.
    const model_choice *found = std::ranges::find(models, setting, &model_choice::setting);
    return found != std::end(models) ? *found : models[0];
}

tonix_sampling sampling_for(int setting)
{
    // Relies on fast_resampling having the highest number of the methods; a setting below 0 or
    // above it becomes fast.
    const bool known = setting >= 0 && tonix_sampling{setting} <= tonix_sampling::fast_resampling;
    return known ? tonix_sampling{setting} : tonix_sampling::fast;
}

std::string sampling_text(tonix_sampling method, double passband)
{
    if (method == tonix_sampling::fast)
        return "fast";
    if (method == tonix_sampling::interpolating)
        return "interpolating";
    return heap_format_string("resampling, pass to %dHz", static_cast<int>(passband));
}

std::unique_ptr<sid_engine_state> tonix_engine_open(const sid_registers &registers)
{
    auto channel = std::make_unique<tonix_channel>();
    // Replays the registers into a new chip, which is a 6581 until tonix_engine_init picks the
    // model. The two extra DTV registers lie above this range and are not replayed.
    for (int reg = 0; reg <= sid_mode_volume; ++reg)
        tonix_sid_write_register(channel->sid, reg, registers[reg]);
    return channel;
}

// Registers and voices keep their contents, so a running channel can be initialised again. If the
// sampler refuses its parameters, the chip has already taken the new model and filter switches.
bool tonix_engine_init(sid_engine_state &state, const sid_engine_settings &settings, int rate, int cycles_per_second)
{
    tonix_channel &channel = channel_of(state);
    const model_choice &model = model_for(settings.model);
    // The DTV runs without filters whatever the setting says.
    const bool filters = settings.filters != 0 && model.chip != tonix_chip_model::dtv;
    tonix_sid_set_chip_model(channel.sid, model.chip);
    tonix_sid_set_external_input(channel.sid, model.external_input);
    channel.sid.filter.enabled = filters;
    channel.sid.external_filter.enabled = filters;

    const tonix_sampling method = sampling_for(settings.sampling);
    // The setting is a percentage of half the sampling rate, hence the 200: 90 percent at 44100 Hz
    // gives 19845 Hz.
    const double passband = static_cast<double>(rate) * settings.passband_percent / 200.0;
    if (!tonix_sid_set_sampling_parameters(channel.sampler, cycles_per_second, method, rate, passband,
                                           settings.gain_percent / 100.0)) {
        log_warning(log_default, "Tonix: Out of spec, increase sampling rate or decrease maximum speed");
        return false;
    }
    log_message(log_default, "Tonix: %s, filter %s, sampling rate %dHz - %s", model.text, filters ? "on" : "off", rate,
                sampling_text(method, passband).c_str());
    return true;
}

uint8_t tonix_engine_read(sid_engine_state &state, int reg)
{
    return tonix_sid_read_register(channel_of(state).sid, reg);
}

void tonix_engine_store(sid_engine_state &state, int reg, uint8_t value)
{
    tonix_sid_write_register(channel_of(state).sid, reg, value);
}

// The clock goes unused, as the chip counts relative cycles and holds no absolute time. The
// sampler is not reset along with the chip.
void tonix_engine_reset(sid_engine_state &state, cpu_clock)
{
    tonix_sid_reset(channel_of(state).sid);
}

int tonix_engine_generate_samples(sid_engine_state &state, sample_target target, int &cycle_budget)
{
    tonix_channel &channel = channel_of(state);
    return tonix_sid_clock_samples(channel.sid, channel.sampler, target, cycle_budget);
}

void tonix_engine_state_read(const sid_engine_state &state, sid_snapshot_state &record)
{
    tonix_sid_read_state(static_cast<const tonix_channel &>(state).sid, record);
}

// The sampler has no part in the record and keeps the state it had.
void tonix_engine_state_write(sid_engine_state &state, const sid_snapshot_state &record)
{
    tonix_sid_write_state(channel_of(state).sid, record);
}

} // namespace

// Designated initialisers must follow the order in which sid_engine declares its members.
const sid_engine tonix_engine{
    .open = tonix_engine_open,
    .init = tonix_engine_init,
    .read = tonix_engine_read,
    .store = tonix_engine_store,
    .reset = tonix_engine_reset,
    .generate_samples = tonix_engine_generate_samples,
    .state_read = tonix_engine_state_read,
    .state_write = tonix_engine_state_write,
};
