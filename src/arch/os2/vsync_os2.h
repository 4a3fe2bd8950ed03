// The platform's side of a frame's end: pausing the emulation and ending the program.
#pragma once

#include <atomic>

// Any thread, or a signal, sets this to have the program end in order. It is never cleared.
extern std::atomic<bool> shutdown_flag;

// For any thread. The emulation stops between two instructions, right after the end of a frame.
void vsync_os2_pause();
void vsync_os2_resume();
bool vsync_os2_is_paused();

// Releases the frontend and ends the process. The machine must have nothing left to write.
[[noreturn]] void archdep_exit(int status);
