// zlib, as the shared library offers it to both programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

// Unpacks from one stream into another, a block at a time, so that neither side need fit in memory. -1 unless the
// input is one or more whole, undamaged gzip members that unpack to at most `limit` bytes and every write works. A long
// unpacking also stops with -1 once `go_on`, asked between blocks, says no. The output may then hold a part.
[[nodiscard]] int orba2_gunzip(FILE *packed, FILE *plain, size_t limit, bool (*go_on)() = nullptr);

// At the highest level of compression.
std::optional<std::vector<uint8_t>> orba2_gzip(std::span<const uint8_t> plain);

uint32_t orba2_crc32(std::span<const uint8_t> bytes);
