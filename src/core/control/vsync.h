// Frame pacing: holds the emulation to the speed of the real machine and decides which frames are drawn.
#pragma once

#include "core/machine_state.h"

[[nodiscard]] int vsync_resources_init();
[[nodiscard]] int vsync_cmdline_options_init();

// The hook is the machine's own work at the end of each frame.
void vsync_init(void (*frame_hook)());
void vsync_set_machine_timing(double refresh_rate, unsigned cycles_per_second);

// The sound buffer ran dry: what was learnt about the sound card's pace no longer holds.
void vsync_restart_period_adjustment();

// Called by the video chip after a frame's last displayed line. Returns whether the next frame is to be skipped.
bool vsync_frame_end(bool frame_was_skipped);

// Supplied by the program. Ticks wrap at 32 bits.
void vsync_os2_init();
uint32_t vsync_os2_ticks();
uint32_t vsync_os2_ticks_per_second();
void vsync_os2_sleep(uint32_t ticks);
void vsync_os2_display_speed(double percent, double frames_per_second, bool warp);
void vsync_os2_check_shutdown();
// For work that keeps the CPU from the end of its frame for long, such as printing pages: a request to end the program
// is then served before the next instruction.
void vsync_os2_check_shutdown_soon();
void vsync_os2_frame_end();
