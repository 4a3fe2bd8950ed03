// Writes a file as a chain of blocks. Results are DOS error codes, which the caller posts.
#pragma once

#include "media/vdrive/vdrive.h"

// A writer starts with the `slot` of a file that was just created or is to be replaced. This makes it go on at the end
// of the slot's file instead; on failure its `block` is the one at fault.
[[nodiscard]] int vdrive_writer_append(vdrive &drive, vdrive_writer &writer);

[[nodiscard]] int vdrive_writer_put(vdrive &drive, vdrive_writer &writer, uint8_t byte);

// A file that has lost some of its data, to a full disk above all, is taken off the disk again, as the DOS does with
// a SAVE that runs out of room; a replacement leaves the old file in place then. Only an append keeps what fitted.
[[nodiscard]] int vdrive_writer_close(vdrive &drive, vdrive_writer &writer);

// Takes a new file, or a replacement, off the disk again.
void vdrive_writer_discard(vdrive &drive, vdrive_writer &writer);
