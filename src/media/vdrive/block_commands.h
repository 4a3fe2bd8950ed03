// The DOS commands that work on single blocks and "#" buffers. Results are DOS error codes.
#pragma once

#include "media/vdrive/vdrive.h"

// B-A, B-F, B-P, B-R and B-W, by the letter after the dash.
[[nodiscard]] int vdrive_command_block(vdrive &drive, char letter, std::string_view parameters);

// U1 and U2. Unlike B-R and B-W they do not take the block's first byte for a count.
[[nodiscard]] int vdrive_command_read_whole_block(vdrive &drive, std::string_view parameters);
[[nodiscard]] int vdrive_command_write_whole_block(vdrive &drive, std::string_view parameters);
