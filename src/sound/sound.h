// The sound core: runs the sound chips up to the CPU's clock and, once per frame, hands their samples to the playback
// device and to a recorder.
#pragma once

#include "core/types.h"

[[nodiscard]] int sound_resources_init();
[[nodiscard]] int sound_cmdline_options_init();
void sound_init(int cycles_per_second, int cycles_per_frame);

// Registers $00-$1F are the SID's and $20-$3F the DIGIMAX's. A read gives -1 while there is no sound.
int sound_read(int reg, int channel);
void sound_store(int reg, uint8_t value, int channel);

// Writes the frame's samples. The speed is in percent, 0 for no limit. Where the device sets the pace, the result is
// the room left in its buffer in seconds, else 0.
double sound_flush(int speed);

// The device opens by itself when samples are due. A failure is reported to the user and switches sound off.
bool sound_open();

// Closes devices and engines, and finishes any recording.
void sound_close();

// Closes for a reopen: a file that is being written stays open, and goes on if its parameters are still the same.
void sound_close_for_reopen();

void sound_suspend();
void sound_resume();
void sound_set_warp_mode(bool on);
void sound_set_relative_speed(int percent);
void sound_set_machine_timing(int cycles_per_second, int cycles_per_frame);
void sound_reset();

// Generates the samples that are due; for a snapshot about to be written.
void sound_catch_up();

// Skips the jump of the CPU's clock after a snapshot was read.
void sound_resync_clock();

// The next flush reopens the device, or initialises the engines again.
void sound_request_reopen();
void sound_request_timing_update();

// The samples that lie between the last one generated and the current cycle.
uint32_t sound_samples_pending();

// The chip of an open channel, else null.
struct sound_chip;
sound_chip *sound_get_chip_state(int channel);
