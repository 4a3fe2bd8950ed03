// Supplied by the disk image layer; the unpacker needs it to recognise a Zipcode file.
#pragma once

#include "core/byte_reader.h"

// Unpacks the next sector record, which must belong to the track. Returns its sector number, or a negative code.
[[nodiscard]] int zipcode_read_sector(byte_reader &in, int track, std::span<uint8_t, 256> sector);
