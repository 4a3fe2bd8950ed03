// The snapshot of the whole machine: every part's module, in a fixed order. To be used between instructions only.
#pragma once

#include <string>

// `event_mode` includes the event history. A failed write leaves no file.
[[nodiscard]] int machine_write_snapshot(const std::string &name, bool save_roms, bool save_disks, bool event_mode);

// A file that opens but cannot be read leaves the machine half restored, so that ends in a reset. A file that cannot be
// read at all, or holds no snapshot, leaves the machine alone, and `why` says why, as snapshot_open() does.
[[nodiscard]] int machine_read_snapshot(const std::string &name, bool event_mode, std::string *why = nullptr);
