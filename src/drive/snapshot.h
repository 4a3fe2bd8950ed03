// The drives' share of a machine snapshot. It covers units 8 and 9.
#pragma once

struct snapshot;

// The drives must have caught up with the main clock.
[[nodiscard]] int drive_write_snapshot_module(snapshot &file, bool save_disks, bool save_roms);
[[nodiscard]] int drive_read_snapshot_module(snapshot &file);
