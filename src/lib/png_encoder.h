// libpng, as the shared library offers it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A whole PNG file at the highest level of compression; nothing when libpng fails. Pixels are four bytes each, top row
// first: red, green, blue and transparency (0 is opaque).
std::optional<std::vector<uint8_t>> orba2_encode_png(unsigned width, unsigned height, std::span<const uint8_t> pixels);
