// Reads files back out of a TAP image's pulses, in the KERNAL's recording scheme and in one turbo scheme.
#pragma once

#include "media/tape/tap.h"

struct tap_header {
    tape_file_record record;
    std::size_t leader_offset = 0;
};

// The first file header from `offset` on.
std::optional<tap_header> tap_find_next_header(const tap &image, std::size_t offset);

struct tap_file {
    std::optional<std::vector<uint8_t>> data; // none if it does not decode
    std::size_t end_offset = 0;               // where the search for the next header goes on
};

// The file whose header's leader is at `offset`.
tap_file tap_decode_file(const tap &image, std::size_t offset);
