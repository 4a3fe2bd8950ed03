/*
 * Runs the work at each frame's end and feeds the pacer with real ticks, the user's settings and
 * the sound's delay. Changes of speed, warp mode or machine timing recompute the period and set
 * `resync_due`, which the next `vsync_frame_end` serves by starting both the pacing and the speed
 * measurement anew. A temporary hold to real time overrides the settings without changing them.
 * The speed display measures the main clock against host ticks over at least two seconds.
 */
#include "core/control/vsync.h"

#include "core/cmdline.h"
#include "core/control/pacer.h"
#include "core/resources.h"
#include "sound/sound.h"

namespace
{

constexpr uint32_t seconds_per_speed_display = 2;

struct speed_measurement {
    uint32_t start_ticks = 0;
    cpu_clock start_clock = 0;
    int frames = 0;
    int skipped_frames = 0;
};

int speed_setting = 0;
int refresh_setting = 0;
int warp_setting = 0;

double machine_refresh_rate = 0;
unsigned machine_cycles_per_second = 0;
void (*machine_frame_hook)() = nullptr;

frame_pacer pacer;
speed_measurement measurement;
uint32_t last_frame_ticks = 0;
// Set when the old target and measurement no longer mean anything; cleared only at a frame's end,
// where fresh ticks are at hand.
bool resync_due = true;

constexpr int real_speed = 100;
// What the caller wants, while `real_time_held` is what the pacer currently runs by. They differ
// when the settings are no faster than real speed, or until the next frame's end.
bool real_time_asked = false;
bool real_time_held = false; // warp mode or a speed above the real one is held back for now

int paced_speed()
{
    return real_time_held ? real_speed : speed_setting;
}

void recompute_period()
{
    // The pacer needs the tick rate before `pacer_set_speed`, which divides it into periods.
    pacer.ticks_per_second = vsync_os2_ticks_per_second();
    pacer_set_speed(pacer, machine_refresh_rate, paced_speed());
    resync_due = true;
}

// Only warp mode and speeds above the real one change, and their pacing starts again from this frame.
void hold_to_real_time_as_asked(uint32_t now)
{
    // Speeds of 200 or 0 (no limit) are held at 100, while 50 stays 50 unless warp mode is on. The
    // settings are examined anew at each frame's end, so a change during the hold is noticed.
    const bool hold = real_time_asked && (warp_setting || speed_setting <= 0 || speed_setting > real_speed);
    if (hold == real_time_held)
        return;
    real_time_held = hold;
    pacer_set_speed(pacer, machine_refresh_rate, paced_speed());
    pacer_restart(pacer, now);
}

int set_speed(int percent)
{
    speed_setting = percent;
    sound_set_relative_speed(percent);
    recompute_period();
    return 0;
}

int set_refresh_rate(int frames)
{
    refresh_setting = frames;
    return 0;
}

int set_warp_mode(int on)
{
    warp_setting = on;
    sound_set_warp_mode(on);
    recompute_period();
    return 0;
}

void vsync_clock_overflow_callback(cpu_clock amount, void *)
{
    // Moves the start back along with the main clock; otherwise the cycles counted since then
    // would come out wrong.
    measurement.start_clock -= amount;
}

void display_speed_when_due()
{
    // The unsigned difference stays right when the ticks wrap.
    const uint32_t elapsed = last_frame_ticks - measurement.start_ticks;
    if (resync_due || elapsed < seconds_per_speed_display * pacer.ticks_per_second)
        return;

    // What the sound's feedback takes off or adds to the period does not show as a change of speed.
    const double correction = pacer.nominal_period > 0 ? double(pacer.period) / double(pacer.nominal_period) : 1;
    // With a period corrected from 20000 to 20200 the factor is 1.01, so 2.02 elapsed seconds
    // count as 2.
    const double seconds = double(elapsed) / pacer.ticks_per_second / correction;
    // For a machine of 1000000 cycles per second, 2000000 cycles in 2 seconds give 100 percent.
    const double percent = 100.0 * (maincpu_clock - measurement.start_clock) / (machine_cycles_per_second * seconds);
    vsync_os2_display_speed(percent, (measurement.frames - measurement.skipped_frames) / seconds, warp_setting);
    // The members not named here, both frame counts, start again at 0.
    measurement = {last_frame_ticks, maincpu_clock};
}

} // namespace

int vsync_resources_init()
{
    return resources_register_int_table({
        {"Speed", 100, &speed_setting, resource_any_number("a percentage; 0 or less for no limit"), set_speed},
        {"RefreshRate",
         0,
         &refresh_setting,
         // Beyond 11 the frames skipped in a row reach their limit of 10, so that one frame in eleven is drawn.
         {"0 (automatic) or more", [](int frames) { return frames >= 0; }},
         set_refresh_rate},
        {"WarpMode", 0, &warp_setting, resource_switch(), set_warp_mode},
    });
}

int vsync_cmdline_options_init()
{
    using enum text_id;
    return cmdline_register_options({
        option_value("-speed", "Speed", param_percent, help_speed),
        option_value("-refresh", "RefreshRate", param_value, help_refresh),
        option_set("-warp", "WarpMode", 1, help_warp_on),
        option_set("+warp", "WarpMode", 0, help_warp_off),
    });
}

void vsync_init(void (*frame_hook)())
{
    machine_frame_hook = frame_hook;
    vsync_resync();
    clock_guard_add_callback(maincpu_clock_guard, vsync_clock_overflow_callback);
    vsync_os2_init();
}

void vsync_set_machine_timing(double refresh_rate, unsigned cycles_per_second)
{
    machine_refresh_rate = refresh_rate;
    machine_cycles_per_second = cycles_per_second;
    recompute_period();
}

void vsync_resync()
{
    // The sound stops now, but the pacing restarts only at the next frame's end.
    sound_suspend();
    resync_due = true;
    pacer.restart_adjustment = true;
}

void vsync_hold_to_real_time(bool hold)
{
    // Only notes the wish; `hold_to_real_time_as_asked` acts on it at the end of the frame.
    real_time_asked = hold;
}

void vsync_restart_period_adjustment()
{
    pacer.restart_adjustment = true;
}

bool vsync_frame_end(bool frame_was_skipped)
{
    vsync_os2_check_shutdown();
    machine_frame_hook();

    measurement.frames++;
    display_speed_when_due();
    measurement.skipped_frames += frame_was_skipped;

    const double sound_delay = sound_flush(warp_setting ? 0 : speed_setting);
    // Read after the sound is flushed, so that the time spent there counts towards this frame's
    // lateness.
    const uint32_t now = last_frame_ticks = vsync_os2_ticks();
    hold_to_real_time_as_asked(now);
    if (resync_due) {
        resync_due = false;
        measurement = {now, maincpu_clock};
        // Sets the target to `now`, which makes the lateness below 0: the frame neither sleeps nor
        // counts as late.
        pacer_restart(pacer, now);
    }

    // A hold suspends warp mode for sleeping and skipping, though the setting stays on.
    const bool warp = warp_setting && !real_time_held;
    const int32_t lateness = pacer_begin_frame_end(pacer, now);
    if (!warp && pacer.speed_limit > 0 && lateness < 0)
        vsync_os2_sleep(0 - uint32_t(lateness));
    const bool skip = pacer_skips_next_frame(pacer, lateness, refresh_setting, warp);
    // Takes the `now` from before the sleep, to match the lateness computed from it.
    pacer_finish_frame_end(pacer, now, lateness, sound_delay);

    vsync_os2_frame_end();
    return skip;
}
