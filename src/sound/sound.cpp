/*
 * Turns the cycles that the CPU has run into samples and hands them to a playback device and an
 * optional recorder. Register accesses and the flush that ends a frame first call sound_run, which
 * opens the device when needed and generates samples up to maincpu_clock. sound_flush then
 * averages oversampled frames, paces a real-time device by its fill and writes the result. Setting
 * changes raise flags that finish_frame acts on. sound_error closes both connections and empties
 * the chip list, so a caller must not use a device or chip after it.
 */
#include "sound/sound.h"

#include "core/control/vsync.h"
#include "core/heap.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/translate.h"
#include "core/ui.h"
#include "sound/chip.h"
#include "sound/connection.h"
#include "sound/sample_buffer.h"
#include "sound/settings.h"
#include "sound/sid.h"

#include <bit>
#include <chrono>
#include <optional>
#include <vector>

namespace
{

// The sample clock counts 1/1024 cycles, and speed factors have as many fractional bits.
constexpr int fraction_bits = 10;
constexpr uint32_t unity = 1 << fraction_bits;

// cycles_per_frame is a divisor in wanted_format, so sound_set_machine_timing must have run before
// sound opens.
struct machine_pace {
    int cycles_per_second = 0;
    int cycles_per_frame = 0;
    int relative_speed = 0; // percent; 0 for no limit
    bool warp = false;
} machine;

struct sample_timing {
    bool cycle_based = false;
    int oversampling_exponent = 0;
    uint32_t nominal_cycles_per_sample = 0;
    uint32_t cycles_per_sample = 0;
    uint32_t speed_factor = unity;
    uint32_t sample_clock = 0;     // of the next sample, for an engine that is not cycle-based
    cpu_clock generated_until = 0; // for one that is
    cpu_clock last_write_clock = 0;
} timing;

// Keeps the buffer of a real-time device from running dry or over.
struct fill_control {
    int previous_fill = 0;
    bool just_refilled = false;
    std::optional<int64_t> last_drain_second;
    std::optional<int64_t> pause_start_second; // sound pauses for "SoundSuspendTime" when the host cannot keep up
} control;

sound_connection playback{"device"};
sound_connection recording{"recording device"};
// A reference, so it follows what the playback device granted, including the drop to one channel
// in open_playback.
const sound_format &format = playback.granted;
// One chip per channel, and none while sound is closed. Pointers into the list end with
// close_chips.
std::vector<sound_chip> chips;
sound_sample_buffer buffer;
std::array<int16_t, sound_max_channels> last_output;
bool suspended;
// These two flags are raised at any moment but acted on in finish_frame, so a setting does not
// replace the device or chips in the middle of a register access.
bool reopen_requested;
bool timing_update_requested;

int64_t current_second()
{
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t scaled(uint32_t value, uint32_t factor)
{
    return static_cast<uint32_t>(uint64_t{value} * factor >> fraction_bits);
}

// A read is made one cycle ahead of the CPU's clock, so the access after it may lie behind what was generated.
uint32_t elapsed(uint32_t from, uint32_t to)
{
    // The signed difference also works across a wrap of the counter, as long as the two lie less
    // than 2^31 apart. From 101 to 100 gives 0 instead of 4294967295.
    return static_cast<uint32_t>(std::max(static_cast<int32_t>(to - from), 0));
}

int device_buffer_frames()
{
    return format.fragment_size * format.fragment_count;
}

bool is_paused()
{
    return sound_settings.suspend_seconds > 0 && control.pause_start_second;
}

void pause_sound(const char *reason)
{
    // This just marks the pause. The next finish_frame releases the device, and sound_run and
    // sound_open refuse until the time is over.
    control.pause_start_second = current_second();
    log_warning(sound_log, "suspend, disabling sound for %d secs (%s)", sound_settings.suspend_seconds, reason);
    reopen_requested = true;
}

// Switches sound off. The result is what the operation that failed returns. A device whose file failed says which and
// why.
bool sound_error(text_id text, const char *device_name = "", const sound_device *failed = nullptr)
{
    const std::string message = heap_format_string(translate_text(text), device_name);
    const std::string failure = sound_file_failure(failed);
    for (sound_connection *connection : {&playback, &recording})
        connection->told = connection->told || (!failure.empty() && connection->device == failed);
    sound_close();
    // Written past the setter, so sid.cpp keeps asking the sound core and falls back on its silent
    // answers when sound_read returns -1.
    sound_settings.enabled = 0;
    if (!failure.empty())
        sound_report_lost_file("Sound: " + message, failure);
    else if (melo_mode)
        log_message(sound_log, "%s", message.c_str());
    else
        ui_error("Sound: %s", message.c_str());
    return false;
}

bool write_to(const sound_connection &connection, std::span<const int16_t> samples)
{
    const sound_device *device = connection.device;
    return !device || !device->write || device->write(samples) == 0 ||
           sound_error(text_id::sound_write_failed, "", device);
}

enum class ramp { fade_out, hold, fade_in };

// Leads from the last sample to silence or back, so that neither is heard as a click.
bool sound_write_ramp(int frames, ramp direction)
{
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * chips.size());
    for (int i = 0; i < frames; ++i) {
        // With 4 frames the levels are 4, 3, 2, 1 for fading out, 0, 1, 2, 3 for fading in, and 4
        // throughout for holding.
        const int level = direction == ramp::hold ? frames : direction == ramp::fade_in ? i : frames - i;
        for (size_t channel = 0; channel < chips.size(); ++channel)
            samples.push_back(static_cast<int16_t>(int64_t{last_output[channel]} * level / frames));
    }
    return write_to(playback, samples);
}

// A fragment holds about one frame of the machine.
sound_format wanted_format()
{
    const auto within = [](int value, int lowest, int highest, int fallback) {
        return value >= lowest && value <= highest ? value : fallback;
    };
    const int rate = within(sound_settings.sample_rate, sound_lowest_rate, sound_highest_rate, sound_default_rate);
    const int milliseconds = within(sound_settings.buffer_milliseconds, 1, sound_longest_buffer_milliseconds,
                                    sound_default_buffer_milliseconds);
    const unsigned frames_per_second = std::max(machine.cycles_per_second / machine.cycles_per_frame, 1);
    // At 22050 Hz and 50 machine frames per second, 441 samples are rounded up to a fragment of
    // 512. 400 ms are 8820 frames, which makes 18 fragments, or 9216 frames.
    const auto fragment_size = static_cast<int>(std::bit_ceil(std::max(rate / frames_per_second, 2U)));
    const int fragment_count = (rate * milliseconds / 1000 + fragment_size - 1) / fragment_size;
    return {rate, fragment_size, std::max(fragment_count, 3), sound_chip_channels()};
}

bool open_playback(const sound_device &device)
{
    const sound_format wanted = wanted_format();
    if (!sound_connection_open(playback, device, sound_settings.playback.argument, wanted))
        return sound_error(text_id::sound_device_init_failed, device.name, &device);
    if (format.channels != wanted.channels) {
        log_warning(sound_log, "sound device lacks stereo capability");
        // The rest of the core reads format, so one chip is opened and run from here on.
        playback.granted.channels = 1;
    }

    suspended = false;
    last_output = {};
    buffer.start(format.channels);
    log_message(sound_log, "Opened device `%s', speed %dHz, fragment size %dms, buffer size %dms%s", device.name,
                format.rate, format.fragment_size * 1000 / format.rate, device_buffer_frames() * 1000 / format.rate,
                format.channels > 1 ? ", stereo" : "");
    // Assigned directly, because the setter would request a reopen of the device just opened.
    sound_settings.sample_rate = format.rate;
    return true;
}

void refuse_recorder(text_id reason, const sound_device &device)
{
    sound_connection_close(recording);
    const std::string failure = sound_file_failure(&device);
    if (!failure.empty())
        sound_report_lost_file(heap_format_string(translate_text(reason), device.name), failure);
    else
        ui_error(translate_text(reason), device.name);
    resources_set_string("SoundRecordDeviceName", "");
}

// Whatever goes wrong here, playback goes on.
void open_recorder()
{
    const sound_device_choice &choice = sound_settings.recording;
    const sound_device *device = sound_find_device(choice.name);
    if (!device) {
        if (!choice.name.empty())
            ui_error(translate_text(text_id::recording_device_missing), choice.name.c_str());
        return;
    }
    if (device == playback.device)
        return refuse_recorder(text_id::recording_device_same, *device);
    if (device->bufferspace)
        ui_error(translate_text(text_id::recording_device_realtime), device->name);
    if (!device->init)
        return;

    // Both devices are given the same samples, so the recorder must grant exactly the playback
    // format.
    if (!sound_connection_open(recording, *device, choice.argument, format))
        refuse_recorder(text_id::sound_device_init_failed, *device);
    else if (recording.granted != format)
        refuse_recorder(text_id::recording_device_parameters, *device);
    else
        log_message(sound_log, "Opened recording device device `%s'", device->name);
}

// A cycle-based engine meets another speed with another rate; for the other the flush stretches the sample clock.
bool init_chips()
{
    timing.cycle_based = sid_engine_is_cycle_exact();
    timing.oversampling_exponent = timing.cycle_based ? 0 : sound_settings.oversampling_exponent;
    int engine_rate = format.rate << timing.oversampling_exponent;
    // At 200 percent a device rate of 44100 gives 22050 samples per emulated second, and two such
    // seconds pass in one real one. Without a speed limit the rate stays as it is.
    if (timing.cycle_based && machine.relative_speed > 0)
        engine_rate = std::max(format.rate * 100 / machine.relative_speed, 1);
    for (sound_chip &chip : chips) {
        if (!sound_chip_init(chip, engine_rate, machine.cycles_per_second))
            return sound_error(text_id::cannot_init_sid_engine);
    }

    if (timing.oversampling_exponent > 0)
        log_message(sound_log, "Using %dx oversampling", 1 << timing.oversampling_exponent);
    // With 985248 cycles per second and 22050 Hz this is 45754, or about 44.7 cycles; oversampling
    // by 2 halves it to 22877. The product has 32 bits, so the cycles per second must stay below
    // 4194304.
    timing.nominal_cycles_per_sample = machine.cycles_per_second * unity / format.rate >> timing.oversampling_exponent;
    timing.cycles_per_sample = timing.nominal_cycles_per_sample;
    timing.speed_factor = unity;
    sound_resync_clock();
    timing_update_requested = false;
    return true;
}

// Runs every chip with the same budget. Returns the cycles that found no room.
int generate(int room, int cycles)
{
    int frames = 0;
    int cycles_left = 0;
    for (int channel = 0; channel < format.channels; ++channel) {
        // The budget is restored for each channel so that the chips cover the same span. The frame
        // count and the rest are taken from the last one.
        cycles_left = cycles;
        frames = sound_chip_calculate_samples(chips[channel], buffer.target(channel, room), cycles_left);
    }
    // Counts the frames after the last channel is done, since target() places samples by the
    // number counted so far.
    buffer.add(frames, sound_settings.volume);
    return cycles_left;
}

// Generates the samples up to the CPU's clock. Returns whether sound is running.
bool sound_run()
{
    if (!sound_settings.enabled || is_paused())
        return false;
    // Sound opens here on demand. init_chips sets the clocks to now, so the first run has nothing
    // to generate.
    if (!playback.device && !sound_open())
        return false;

    if (timing.cycle_based) {
        const uint32_t cycles = elapsed(timing.generated_until, maincpu_clock);
        timing.generated_until += cycles;
        if (generate(buffer.room(), static_cast<int>(cycles)) > 0)
            return sound_error(text_id::sound_overflow_cycle_based);
    } else if (const auto frames = static_cast<int>(sound_samples_pending())) {
        if (frames > buffer.room())
            return sound_error(text_id::sound_overflow);
        generate(frames, 0);
        // The clock moves by whole samples and the remainder waits for the next call: 100000
        // elapsed at 45754 per sample makes 2 frames and leaves 8492.
        timing.sample_clock += frames * timing.cycles_per_sample;
    }
    return true;
}

void sound_clock_overflow(cpu_clock amount, void *)
{
    // The marks move back by the same amount as the CPU's clock, which keeps the distances between
    // them.
    timing.generated_until -= amount;
    timing.last_write_clock -= amount;
    timing.sample_clock -= amount * unity;
    for (sound_chip &chip : chips)
        sound_chip_clock_overflow(chip, amount);
}

// Acts on the settings that changed during the frame, and generates its last samples.
bool finish_frame()
{
    if (!sound_settings.enabled) {
        // A device set aside for reopening has to be closed too when sound is switched off in the
        // meantime.
        if (playback.device || playback.set_aside)
            sound_close();
        return false;
    }
    if (reopen_requested && playback.device)
        sound_close_for_reopen();
    reopen_requested = false;
    if (control.pause_start_second && current_second() - *control.pause_start_second >= sound_settings.suspend_seconds)
        control.pause_start_second.reset();
    // Samples due so far are generated with the old timing before the chips are set up again. If
    // sound_run has just opened the device, the request is already cleared and the chips are not
    // set up twice.
    return sound_run() && (!timing_update_requested || init_chips());
}

bool pass_engine_state_to(const sound_connection &connection)
{
    const sound_device *device = connection.device;
    return !device || !device->flush || device->flush(sound_chip_dump_state(chips[0])) == 0 ||
           sound_error(text_id::sound_cannot_flush, "", device);
}

void refill_drained_device()
{
    if (sound_settings.suspend_seconds > 0) {
        const int64_t now = current_second();
        if (control.last_drain_second == now)
            return pause_sound("buffer overruns");
        control.last_drain_second = now;
    }
    if (!sound_write_ramp(device_buffer_frames() - format.fragment_size, ramp::hold))
        return;
    control.just_refilled = true;
    log_warning(sound_log, "Buffer drained");
    vsync_restart_period_adjustment();
}

// A fuller device buffer makes the samples lie further apart, so that fewer are made.
void adjust_speed(int speed, int fill, int frames)
{
    // In 1/1024 these are about 0.9 and 0.12. Counting the frames about to be written, an empty
    // device scales the distance between samples by 921, for about a tenth more samples, and a
    // full one by 1043, for about 2 percent fewer.
    constexpr int ninety_percent = 921;
    constexpr int twelve_percent = 122;
    const int mode = timing.cycle_based ? sound_adjust_exact : sound_settings.speed_adjustment;
    uint32_t &factor = timing.speed_factor;

    if (mode == sound_adjust_adjusting) {
        const int growth = control.just_refilled ? 0 : fill - control.previous_fill;
        // If a device of 8192 frames gained 512 since the last call, 512 * 921 / 8192 = 57 is
        // added to 1024, and samples lie about 5.6 percent further apart. In this mode the factor
        // carries over from call to call.
        factor = scaled(factor, unity + growth * ninety_percent / device_buffer_frames());
    } else if (speed > 0) {
        factor = speed * unity / 100;
    }
    control.just_refilled = false;
    control.previous_fill = fill;

    // A recording must keep its tempo.
    if (mode != sound_adjust_exact && !recording.device)
        factor = scaled(factor, ninety_percent + (fill + frames) * twelve_percent / device_buffer_frames());
    timing.cycles_per_sample = std::max(scaled(timing.nominal_cycles_per_sample, factor), 1U);
}

// Returns how many of the frames a real-time device is to get now, or nothing when the flush must end.
std::optional<int> pace_device(int speed, int frames)
{
    const int size = device_buffer_frames();
    const int space = playback.device->bufferspace();
    if (space < 0 || space > size) {
        log_warning(sound_log, "fragment problems %d %d", space, size);
        sound_error(text_id::sound_fragment_problems);
        return std::nullopt;
    }
    const int fill = size - space;
    // A fill of one fragment or less counts as drained. The refill ends this flush, and the new
    // frames stay in the buffer for the next.
    if (fill <= format.fragment_size) {
        refill_drained_device();
        return std::nullopt;
    }

    adjust_speed(speed, fill, frames);
    // Worked out after adjust_speed, which sets the divisor. 19656 cycles at 45754 per sample make
    // 439 samples.
    const uint32_t samples_per_machine_frame = machine.cycles_per_frame * unity / timing.cycles_per_sample;
    if (samples_per_machine_frame >= static_cast<uint32_t>(size)) {
        if (sound_settings.suspend_seconds > 0)
            pause_sound("running too slow");
        else
            sound_error(text_id::sound_too_slow);
        return std::nullopt;
    }
    // When the frames do not fit but the device still holds more than their number, just the part
    // that fits is sent, which may be 0. Otherwise the full number is sent, even past the free
    // space.
    return space < frames && fill > frames ? space : frames;
}

bool write_frames(int frames)
{
    const std::span<const int16_t> samples = buffer.front(frames);
    if (!write_to(playback, samples) || !write_to(recording, samples))
        return false;
    // The span is empty for 0 frames, and last() on it would be undefined. The copy must also
    // precede remove_front, which moves the samples.
    if (frames > 0)
        std::ranges::copy(samples.last(chips.size()), last_output.begin());
    buffer.remove_front(frames);
    return true;
}

void close_chips()
{
    chips.clear();
    control.previous_fill = 0;
    control.just_refilled = false;
    reopen_requested = false;
    vsync_resync();
}

} // namespace

void sound_init(int cycles_per_second, int cycles_per_frame)
{
    sound_log = log_open("Sound");
    sound_set_machine_timing(cycles_per_second, cycles_per_frame);
    reopen_requested = timing_update_requested = false;
    clock_guard_add_callback(maincpu_clock_guard, sound_clock_overflow);

    sound_dart_register();
    sound_recorders_register();
    std::string names;
    for (int i = 0; i < sound_device_count(); ++i)
        names += std::string(" ") + sound_device_name(i);
    log_message(sound_log, "Available sound devices:%s", heap_shown_text(names).c_str());
}

bool sound_open()
{
    if (is_paused())
        return false;
    vsync_resync();

    const std::string &name = sound_settings.playback.name;
    const sound_device *device = sound_find_device(name.empty() ? sound_device_name(0) : name.c_str());
    if (!device)
        return sound_error(text_id::sound_device_not_found, name.c_str());

    // A device serves one connection at a time, and may just have changed sides.
    const sound_device *recorder = sound_find_device(sound_settings.recording.name);
    sound_connection_expect(recording, recorder != device ? recorder : nullptr, sound_settings.recording.argument);
    if (!open_playback(*device))
        return false;

    for (int channel = 0; channel < format.channels; ++channel)
        chips.push_back(sound_chip_open(channel));
    if (!init_chips())
        return false;

    if (device->bufferspace) {
        // Fills the device but for one free fragment, so that the first pacing does not find it
        // drained. last_output is zero here, which makes this silence. Free space of 8192 with
        // fragments of 512 gives 15.
        const int spare_fragments = device->bufferspace() / format.fragment_size - 1;
        if (spare_fragments > 0 && !sound_write_ramp(spare_fragments * format.fragment_size, ramp::hold))
            return false;
    }
    reopen_requested = false;
    open_recorder();
    return playback.device != nullptr;
}

void sound_close()
{
    sound_connection_close(playback);
    sound_connection_close(recording);
    close_chips();
}

void sound_close_for_reopen()
{
    sound_connection_release(playback);
    sound_connection_release(recording);
    close_chips();
}

int sound_read(int reg, int channel)
{
    // sound_run comes before the lookup, because it may open or close sound and so change the chip
    // list. -1 lies outside a register's values and tells the caller to make up an answer.
    sound_chip *chip = sound_run() ? sound_get_chip_state(channel) : nullptr;
    return chip ? sound_chip_read(*chip, reg) : -1;
}

void sound_store(int reg, uint8_t value, int channel)
{
    sound_chip *chip = sound_run() ? sound_get_chip_state(channel) : nullptr;
    if (!chip)
        return;
    // The samples up to now have already been generated with the old value.
    sound_chip_store(*chip, reg, value);

    const cpu_clock cycles = elapsed(timing.last_write_clock, maincpu_clock);
    timing.last_write_clock = maincpu_clock;
    for (const sound_connection *connection : {&playback, &recording}) {
        const sound_device *device = connection->device;
        if (device && device->dump && device->dump(reg, value, cycles) != 0)
            sound_error(text_id::sound_store_failed, "", device);
    }
}

double sound_flush(int speed)
{
    if (!finish_frame())
        return 0;
    const bool real_time = playback.device->bufferspace != nullptr;
    // In warp mode samples for a real-time device are dropped, unless a recording needs them.
    if (machine.warp && real_time && !recording.device) {
        buffer.clear();
        return 0;
    }
    // Resuming may write a ramp and fail, which closes sound, so the device is checked again
    // below.
    sound_resume();
    if (!playback.device || !pass_engine_state_to(playback) || !pass_engine_state_to(recording))
        return 0;

    const int whole_fragments = buffer.average(timing.oversampling_exponent) / format.fragment_size;
    if (whole_fragments == 0)
        return 0;
    std::optional<int> frames = whole_fragments * format.fragment_size;
    if (real_time)
        frames = pace_device(speed, *frames);
    if (!frames || !write_frames(*frames))
        return 0;

    if (!real_time || !(timing.cycle_based || sound_settings.speed_adjustment == sound_adjust_exact))
        return 0;
    // In seconds: 1024 free frames, less a fragment of 512 and 100 frames still waiting, give 412
    // / 22050, about 0.019. The result is negative when the free space is smaller than those two
    // together.
    return static_cast<double>(playback.device->bufferspace() - format.fragment_size - buffer.frames()) / format.rate;
}

void sound_suspend()
{
    const sound_device *device = playback.device;
    if (!device || suspended)
        return;
    if (device->fades && !sound_write_ramp(format.fragment_size, ramp::fade_out))
        return;
    // A device without a suspend function counts as suspended, so that sound_resume can still fade
    // it in.
    suspended = !device->suspend || device->suspend() == 0;
}

void sound_resume()
{
    const sound_device *device = playback.device;
    if (!device || !suspended)
        return;
    // A failed resume leaves suspended set, and the next flush that gets this far tries again.
    suspended = device->resume && device->resume() != 0;
    if (!suspended && device->fades)
        sound_write_ramp(format.fragment_size, ramp::fade_in);
}

void sound_set_warp_mode(bool on)
{
    machine.warp = on;
    if (on)
        sound_suspend();
    else
        sound_resume();
}

void sound_set_relative_speed(int percent)
{
    // Setting up the chips moves the clocks and resets the speed factor, so an unchanged speed
    // must not cause it.
    if (percent != machine.relative_speed)
        timing_update_requested = true;
    machine.relative_speed = percent;
}

void sound_set_machine_timing(int cycles_per_second, int cycles_per_frame)
{
    machine.cycles_per_second = cycles_per_second;
    machine.cycles_per_frame = cycles_per_frame;
    timing_update_requested = true;
}

void sound_reset()
{
    sound_resync_clock();
    buffer.clear();
    for (sound_chip &chip : chips)
        sound_chip_reset(chip, maincpu_clock);
}

void sound_catch_up()
{
    sound_run();
}

void sound_resync_clock()
{
    timing.generated_until = maincpu_clock;
    timing.last_write_clock = maincpu_clock;
    timing.sample_clock = maincpu_clock * unity;
}

void sound_request_reopen()
{
    reopen_requested = true;
}

void sound_request_timing_update()
{
    timing_update_requested = true;
}

uint32_t sound_samples_pending()
{
    if (timing.cycles_per_sample == 0)
        return 0;
    return elapsed(timing.sample_clock, maincpu_clock * unity) / timing.cycles_per_sample;
}

sound_chip *sound_get_chip_state(int channel)
{
    // Null also for channel 1 on a mono device, so reads of a second SID then get the silent
    // answers.
    return channel >= 0 && channel < std::ssize(chips) ? &chips[channel] : nullptr;
}
