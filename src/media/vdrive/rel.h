// Relative files: records of one length, found through an index of side sectors. Results are DOS error codes, which
// the caller posts.
#pragma once

#include "media/vdrive/vdrive.h"

// Both take a file whose `slot` is set. The second enters it in the directory and gives it its first records.
[[nodiscard]] int vdrive_rel_open(const vdrive &drive, vdrive_rel_file &file);
[[nodiscard]] int vdrive_rel_create(vdrive &drive, vdrive_rel_file &file);

// Both count from 1, and 0 counts as 1. A record that does not exist stays selected, so that a write adds it.
[[nodiscard]] int vdrive_rel_position(vdrive &drive, vdrive_rel_file &file, unsigned record, unsigned position);

// A record ends with its last byte that is not zero. After that the next record is selected, and `position` is 0.
[[nodiscard]] int vdrive_rel_read(vdrive &drive, vdrive_rel_file &file, uint8_t &byte);

[[nodiscard]] int vdrive_rel_write(vdrive &drive, vdrive_rel_file &file, uint8_t byte);

// If the selected record has been written to: pads it with zeros, stores it and selects the next.
[[nodiscard]] int vdrive_rel_finish_record(vdrive &drive, vdrive_rel_file &file);
