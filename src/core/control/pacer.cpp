/*
 * Computes when frames are due from tick values that the caller passes in, so it never reads a
 * clock itself. At each frame's end the caller takes the lateness from `pacer_begin_frame_end`,
 * asks whether to skip, then calls `pacer_finish_frame_end` with the same values. The
 * `frame_pacer` carries the target, the run of skipped frames and the sound measurements between
 * calls.
 */
#include "core/control/pacer.h"

#include <algorithm>

namespace
{

constexpr int max_skip_run = 10;
constexpr int tolerated_late_frames = 3;
constexpr int full_speed = 100;

// The sound buffer should neither run dry nor overflow: once a second, the period moves by at most one hundredth.
void correct_period(frame_pacer &pacer)
{
    const int64_t limit = pacer.period / 100;
    // With a period of 20000, a slack of 3000 after 1000 and 50 frames, the drift is 3500 and the
    // period drops by 70 to 19930. The caller has counted at least one frame, so the divisor is
    // not 0.
    const int64_t drift = pacer.min_slack + pacer.min_slack / 2 - pacer.previous_min_slack;
    pacer.period -= std::clamp(drift / pacer.adjustment_frames, -limit, limit);
    pacer.previous_min_slack = pacer.min_slack;
    pacer.min_slack = frame_pacer::no_slack;
    pacer.adjustment_frames = 0;
}

} // namespace

void pacer_set_speed(frame_pacer &pacer, double refresh_rate, int percent)
{
    const bool limited = percent > 0 && refresh_rate > 0;
    pacer.speed_limit = limited ? percent : 0;
    // At 1000000 ticks per second and 50 Hz, 100 percent gives 20000 ticks and 200 percent gives
    // 10000.
    pacer.nominal_period =
        limited ? int64_t(double(pacer.ticks_per_second) * full_speed / (refresh_rate * percent)) : 0;
    pacer.period = pacer.nominal_period;
    pacer.restart_adjustment = true;
}

void pacer_restart(frame_pacer &pacer, uint32_t now)
{
    pacer.next_frame_target = now;
    pacer.skip_run = 0;
}

int32_t pacer_begin_frame_end(frame_pacer &pacer, uint32_t now)
{
    if (pacer.restart_adjustment) {
        pacer.restart_adjustment = false;
        pacer.adjustment_start = now;
        pacer.adjustment_frames = 0;
        pacer.min_slack = frame_pacer::no_slack;
        pacer.previous_min_slack = 0;
        pacer.period = pacer.nominal_period;
    }
    // The signed difference survives the timer's wrap: a target of 0xfffffffb and a `now` of 5
    // give 10 ticks late.
    return int32_t(now - pacer.next_frame_target);
}

bool pacer_skips_next_frame(frame_pacer &pacer, int32_t lateness, int refresh_rate, bool warp)
{
    // Scaling by the speed keeps the tolerance at three full-speed frames: at 200 percent and a
    // period of 10000 it is 60000 ticks.
    const int64_t tolerance = tolerated_late_frames * pacer.period * pacer.speed_limit / full_speed;
    const bool catching_up = refresh_rate == 0 && (pacer.speed_limit == 0 || lateness > tolerance);
    // A rate of 3 skips at runs 0 and 1 and draws at 2. The limit on the run makes sure that even
    // warp mode draws a frame after ten skipped ones.
    const bool skip = pacer.skip_run < max_skip_run && (warp || pacer.skip_run < refresh_rate - 1 || catching_up);
    pacer.skip_run = skip ? pacer.skip_run + 1 : 0;
    return skip;
}

void pacer_finish_frame_end(frame_pacer &pacer, uint32_t now, int32_t lateness, double sound_delay)
{
    // A whole second is not made up for.
    if (lateness >= int64_t{pacer.ticks_per_second}) {
        pacer.restart_adjustment = true;
        pacer.next_frame_target = now;
    }

    pacer.adjustment_frames++;
    if (now - pacer.adjustment_start >= pacer.ticks_per_second) {
        if (pacer.min_slack != frame_pacer::no_slack)
            correct_period(pacer);
        pacer.adjustment_start = now;
    } else if (sound_delay != 0) {
        pacer.min_slack = std::min(pacer.min_slack, int64_t(pacer.ticks_per_second * sound_delay) - lateness);
    }
    // Counts from the old target and not from `now`, so that a small delay is made up by the
    // following frames.
    pacer.next_frame_target += uint32_t(pacer.period);
}
