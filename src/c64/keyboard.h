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

// What CIA1 sees. It follows the host's keys after a random delay, so that typing does not lock to the frame.
extern keyboard_matrix keyboard_visible_matrix;

void keyboard_init();

// The clock at which a change that the host makes now reaches the machine: 0 to 16383 cycles from now.
cpu_clock input_arrival_clock();

// A place outside the matrix is ignored.
void keyboard_set_key(int row, int column, bool pressed);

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
