// The arithmetic of frame pacing, apart from the clock and the machine: when a frame is due, which frames are skipped,
// and how the frame period follows the sound card. Times are in ticks of a timer that wraps at 32 bits.
#pragma once

#include "core/types.h"

struct frame_pacer {
    static constexpr int64_t no_slack = INT32_MAX;

    uint32_t ticks_per_second = 0;
    int speed_limit = 0; // in percent; 0 is none
    int64_t nominal_period = 0;
    int64_t period = 0; // the nominal one, corrected by the sound's feedback
    uint32_t next_frame_target = 0;
    int skip_run = 0;

    bool restart_adjustment = true;
    uint32_t adjustment_start = 0;
    int64_t adjustment_frames = 0;
    int64_t min_slack = no_slack;
    int64_t previous_min_slack = 0;
};

void pacer_set_speed(frame_pacer &pacer, double refresh_rate, int percent);

// Makes the frame that has just ended a punctual one.
void pacer_restart(frame_pacer &pacer, uint32_t now);

// How late the frame has ended; negative when there is time to sleep.
int32_t pacer_begin_frame_end(frame_pacer &pacer, uint32_t now);

// A `refresh_rate` of n draws one frame in n; 0 skips frames only to catch up.
bool pacer_skips_next_frame(frame_pacer &pacer, int32_t lateness, int refresh_rate, bool warp);

// Corrects the period by the sound's delay, given in seconds, and sets the next frame's target.
void pacer_finish_frame_end(frame_pacer &pacer, uint32_t now, int32_t lateness, double sound_delay);
