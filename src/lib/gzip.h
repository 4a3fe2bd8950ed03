// zlib, as the shared library offers it to both programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

enum orba2_gunzip_failure {
    orba2_gunzip_damaged = -1,   // the data or its check is wrong
    orba2_gunzip_cut_short = -2, // the input ends inside a member
    orba2_gunzip_too_large = -3,
    orba2_gunzip_stopped = -4,
    orba2_gunzip_unwritten = -5, // a read or a write of the streams failed
};

// Unpacks from one stream into another, a block at a time, so that neither side need fit in memory. 0 when the input
// is one or more whole, undamaged gzip members that unpack to at most `limit` bytes and every write works, else one of
// the failures. A long unpacking also stops once `go_on`, asked between blocks, says no. The output may then hold a
// part.
[[nodiscard]] int orba2_gunzip(FILE *packed, FILE *plain, size_t limit, bool (*go_on)() = nullptr);

// At the highest level of compression.
std::optional<std::vector<uint8_t>> orba2_gzip(std::span<const uint8_t> plain);

uint32_t orba2_crc32(std::span<const uint8_t> bytes);
