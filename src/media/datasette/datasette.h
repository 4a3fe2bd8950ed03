// The cassette recorder: its keys, motor and counter. It plays a TAP image pulse by pulse into the cassette port and
// records the port's write line.
#pragma once

struct snapshot;
struct tap;

// The first five are also the modes that the recorder can be in. Event histories and snapshots hold these numbers.
enum class datasette_command { stop, play, forward, rewind, record, reset, reset_counter };

[[nodiscard]] int datasette_resources_init();
[[nodiscard]] int datasette_cmdline_options_init();
void datasette_init();

// At a machine reset: stops and rewinds if "DatasetteResetWithCPU" is set.
void datasette_reset();

// Null takes the tape out.
void datasette_set_tape_image(tap *image);

// A key pressed by the user: recorded in the event history, and ignored while one plays back.
void datasette_control(datasette_command command);
// A key pressed by the playback itself.
void datasette_replay_control(datasette_command command);

// The motor and write lines of the cassette port.
void datasette_set_motor(bool on);
void datasette_toggle_write_bit(bool level);

[[nodiscard]] int datasette_snapshot_write_module(snapshot &file);
[[nodiscard]] int datasette_snapshot_read_module(snapshot &file);
