// The keyboard: an 8 x 8 switch matrix that CIA1 scans, and the RESTORE key, which pulls NMI instead.
#pragma once

#include "core/snapshot.h"
#include "core/types.h"

#include <array>
#include <span>

struct keyboard_matrix {
    std::array<uint32_t, 16> rows{};   // bit c is set while the key in column c is down; the C64 has rows 0-7
    std::array<uint32_t, 8> columns{}; // the same keys, a bit for each row
};

// What CIA1 sees. The host's changes reach it one at a time and in the order they were made, the first of them after a
// random delay, so that typing does not lock to the frame. Each stands for a frame and a quarter of the machine's time
// before the next comes, so that however quickly the host types, every scan of the keys sees whole states: a key
// with the Shift it was typed with, and its release before the next press of it. A key that the user still holds stays
// down, and the KERNAL repeats it.
extern keyboard_matrix keyboard_visible_matrix;

void keyboard_init();

// The clock at which a change that the host makes now reaches the machine: 0 to 16383 cycles from now.
cpu_clock input_arrival_clock();

// The host's changes, which take their turns as above. All are ignored while the event history plays back, and a place
// outside the matrix is ignored too. A press of RESTORE is a pulse on NMI, its release nothing; a key that moves a
// joystick's lines keeps its place among the keys, but the moves of a port that come within a frame of the first of
// them reach it as one, unless one undoes what another did. The release of what the user has held comes a change's time
// late, and a press of the same within that time takes it back: the host's repeat of a held key, which may come as the
// two, is no change.
void keyboard_set_key(int row, int column, bool pressed);
void keyboard_set_restore_key(bool pressed);
void keyboard_move_joystick(int port, uint8_t lines, bool pressed);

// A change that is on its way when the machine resets arrives within the same delay after it.
void keyboard_reset();

// The hook runs after every change of the visible matrix.
void keyboard_set_matrix_hook(void (*hook)(const keyboard_matrix &));

// Apply the data of a recorded event at once: 16 little-endian row words, or the little-endian pressed flag.
void keyboard_play_matrix_event(std::span<const uint8_t> data);
void keyboard_play_restore_event(std::span<const uint8_t> data);

[[nodiscard]] int keyboard_write_snapshot_module(snapshot &s);
[[nodiscard]] int keyboard_read_snapshot_module(snapshot &s);

// Wires the RESTORE key to NMI and column 4 to the light pen input.
void c64_restore_key_init();
void c64_signal_restore_key(bool pressed);
