// The few types that every layer shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A count of CPU cycles. A clock guard pulls every clock back before it wraps.
using cpu_clock = uint32_t;
constexpr cpu_clock clock_never = 0xffffffff;

using byte_vector = std::vector<uint8_t>;
using byte_view = std::span<const uint8_t>;

// PETSCII names and DOS commands travel in strings, sectors in byte arrays; these cross between the two.
inline byte_view bytes_of(std::string_view text)
{
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

inline std::string_view text_of(byte_view bytes)
{
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}
