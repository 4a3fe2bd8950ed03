// The snapshot of the whole machine: every part's module, in a fixed order. To be used between instructions only.
#pragma once

#include "core/snapshot.h"

#include <span>
#include <string>

struct machine_snapshot_choice {
    bool save_roms = false;  // also the C64's and the drives' ROMs
    bool save_disks = false; // also the disks and the tape
    bool event_mode = false; // also the event history
};

// One part of the machine, which writes its module and any that belong with it. The parts come in the order of the
// file; reading goes through them in the same order.
struct machine_snapshot_part {
    const char *module; // the first that it writes
    const char *device; // the switch of a device that writes the part while it is on, or null
    int (*write)(snapshot &file, const machine_snapshot_choice &choice);
    int (*read)(snapshot &file, bool event_mode);
};

// Every part that a machine snapshot can hold.
std::span<const machine_snapshot_part> machine_snapshot_parts();

// `event_mode` includes the event history. A failed write leaves no file.
[[nodiscard]] int machine_write_snapshot(const std::string &name, bool save_roms, bool save_disks, bool event_mode);

// A file that opens but cannot be read leaves the machine half restored, so that ends in a reset. `why` says why the
// file could not be read, in words that follow its name.
[[nodiscard]] int machine_read_snapshot(const std::string &name, bool event_mode, std::string *why = nullptr);
// Why the machine cannot read the file at all, before anything is read from it: a version of another release, or a
// module that the end of the file cuts off. Nothing for a file that may be read.
std::optional<std::string> machine_snapshot_fault(snapshot &file);
// The same for a snapshot that the user names, without the event history; the user hears which failed and why.
[[nodiscard]] int machine_load_snapshot(const std::string &name);
