// Channel 15 of a virtual drive: DOS commands in, status messages out. Results are DOS error codes.
#pragma once

#include "media/vdrive/vdrive.h"

#include <string_view>

// The code whose message is the bytes of the last memory read.
constexpr int vdrive_memory_read_reply = 4;

// Posts a message. The first error stays, and hides later ones, until code 0 is posted.
void vdrive_command_set_error(vdrive &drive, int code, block_address block = {});

// Runs one command and posts its result.
int vdrive_command_execute(vdrive &drive, std::string_view command);

// Leaves one byte less than `count` in `mem_buffer` (0 and anything above 128 count as 128).
int vdrive_command_memory_read(vdrive &drive, uint16_t address, unsigned count);

[[nodiscard]] int vdrive_command_format(vdrive &drive, std::string_view name_and_id);
[[nodiscard]] int vdrive_command_validate(vdrive &drive);
