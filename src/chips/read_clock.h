// Gives the reads that reach a chip within one CPU cycle successive clocks.
#pragma once

#include "core/types.h"

struct chip_read_clock {
    cpu_clock last = 0;
    cpu_clock offset = 0;
};

constexpr cpu_clock chip_read_clock_next(chip_read_clock &reads, cpu_clock now)
{
    if (now > reads.last)
        reads = {.last = now};
    else
        ++reads.offset;
    return reads.last + reads.offset;
}

constexpr void chip_read_clock_lower(chip_read_clock &reads, cpu_clock amount)
{
    reads.last = reads.last > amount ? reads.last - amount : 0;
}
