// The 8-bit port of the 65xx peripheral chips: an output register, and a direction register in which 1 is an output.
#pragma once

#include "core/types.h"

// What the outside sees. An input pin floats high.
constexpr uint8_t port_levels(uint8_t output, uint8_t direction)
{
    return output | ~direction;
}

// What the CPU reads.
constexpr uint8_t port_merge(uint8_t output, uint8_t direction, uint8_t inputs)
{
    return (output & direction) | (inputs & ~direction);
}
