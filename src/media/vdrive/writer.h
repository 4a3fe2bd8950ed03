// Writes a file as a chain of blocks. Results are DOS error codes, which the caller posts.
#pragma once

#include "media/vdrive/vdrive.h"

// A writer starts with the `slot` of a file that was just created or is to be replaced. This makes it go on at the end
// of the slot's file instead; on failure its `block` is the one at fault.
[[nodiscard]] int vdrive_writer_append(vdrive &drive, vdrive_writer &writer);

[[nodiscard]] int vdrive_writer_put(vdrive &drive, vdrive_writer &writer, uint8_t byte);

// On a full disk a new file keeps the data that fitted. A replacement takes the old file's place only if it is whole.
[[nodiscard]] int vdrive_writer_close(vdrive &drive, vdrive_writer &writer);

// Takes a new file, or a replacement, off the disk again.
void vdrive_writer_discard(vdrive &drive, vdrive_writer &writer);
