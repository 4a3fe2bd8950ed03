// Moves the text segment of a 6502 object file in the o65 format to another address.
#pragma once

#include "core/types.h"

#include <optional>

// Relocates the image in place and returns its text segment. Nothing for an image that is cut short, has 32-bit sizes
// or can only be moved by whole pages.
std::optional<std::span<uint8_t>> o65_relocate(std::span<uint8_t> image, uint16_t text_base);
