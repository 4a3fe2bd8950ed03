// zlib, as the shared library offers it to both programs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Nothing unless the bytes are one or more whole, undamaged gzip members that unpack to at most `limit` bytes. A long
// unpacking also stops with nothing once `go_on`, asked between blocks, says no.
std::optional<std::vector<uint8_t>> orba2_gunzip(std::span<const uint8_t> packed, size_t limit,
                                                 bool (*go_on)() = nullptr);

// At the highest level of compression.
std::optional<std::vector<uint8_t>> orba2_gzip(std::span<const uint8_t> plain);

uint32_t orba2_crc32(std::span<const uint8_t> bytes);
