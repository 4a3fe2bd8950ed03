// The turning disk of a GCR drive and the head above it. The disk only moves when somebody looks: the cycles since the
// last look then become bits, and the bits bytes.
#pragma once

#include "drive/state.h"

// For as long as this after an attach, the disk is still on its way in.
constexpr cpu_clock drive_attach_delay = 1'800'000;

void drive_rotation_init(drive_state &state);

// Tells the disk whether the drive's processor runs at 2 MHz.
void drive_rotation_set_frequency(bool fast_clock, drive_state &state);

inline void drive_rotation_set_speed_zone(unsigned zone, drive_state &state)
{
    state.rotation.zone = zone;
}

// The head turns from reading to writing, or back, once the byte under it has passed.
inline void drive_rotation_mode_changed(drive_state &state)
{
    state.rotation.mode_change_pending = true;
}

void drive_rotation_advance(drive_state &state);

// Brings the disk up to the drive's clock, if it turns.
inline void drive_rotate_disk(drive_state &state)
{
    if (state.byte_ready_active == (drive_motor_on | drive_byte_ready_enabled))
        drive_rotation_advance(state);
}

bool drive_rotation_sync_found(const drive_state &state);

// Before the data port is read.
void drive_rotation_update_read_byte(drive_state &state);

// Whether something blocks the write-protect sensor's light: a protected disk, or any disk sliding in or out.
bool drive_writeprotect_sense(drive_state &state);

// Whether `since` is less than `duration` ago. Once it no longer is, it is cleared.
bool drive_delay_is_running(cpu_clock &since, cpu_clock duration, cpu_clock now);

// The disk goes on settling in time that the drive skips without running, while it is off or far behind: its sensor
// delays count those cycles as passed.
void drive_sensor_let_time_pass(drive_state &state, cpu_clock cycles);

// Puts the head on a half-track, at the same angle. Also takes up a change of the current track's size.
void drive_set_half_track(int half_track, drive_state &state);

// These three first write the track back that the head leaves.
void drive_seek(int half_track, drive_state &state);
void drive_move_head(int step, drive_state &state);
void drive_set_side(int side, drive_state &state);
