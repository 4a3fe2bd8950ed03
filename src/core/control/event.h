// The event history: everything that reaches the machine from outside, with the clock at which it did, so that it can
// be played back on top of the same starting state.
#pragma once

#include "core/types.h"

struct snapshot;

enum class event_type : uint32_t {
    end = 0,
    keyboard_matrix = 1,
    restore_key = 2,
    joystick_values = 3,
    datasette = 4,
    initial = 5,
    attach_disk = 6, // unit, then a zero-terminated name; an empty name detaches
    attach_tape = 7,
    reset = 8,
    timestamp = 9, // one emulated second; never stored
    attach_image = 10,
    clock_overflow = 11,
};

[[nodiscard]] int event_resources_init();
[[nodiscard]] int event_cmdline_options_init();
void event_init();
void event_on_machine_reset();

// These do nothing unless a history is being recorded.
void event_record(event_type type, byte_view data = {});
void event_record_dword(event_type type, uint32_t value);
void event_record_attach_image(unsigned unit, const std::string &file_name, bool read_only);

// While a history plays back, the user's input and attaches are ignored.
bool event_is_playing_back();
bool event_is_recording();

// These return -1 when the request is refused. The work is done before the next instruction.
int event_recording_begin();
int event_recording_end();
int event_milestone_save();
int event_milestone_restore();
int event_playback_begin();
int event_playback_end();

// The module "EVENT", which only snapshots in event mode carry.
[[nodiscard]] int event_snapshot_write_module(snapshot &file, bool event_mode);
[[nodiscard]] int event_snapshot_read_module(snapshot &file, bool event_mode);
