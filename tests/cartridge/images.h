// Generated cartridge images. Each block of 8 KB is filled with its number in the file, counted from 0, and has vectors
// for the scripts of support/bus_script.h.
#pragma once

#include "core/types.h"

byte_vector rom_blocks(unsigned count, unsigned first = 0);

struct test_chip {
    unsigned bank;
    unsigned address;
    unsigned size_kb;
};

// Chips at $8000, for the banks from 0 up.
std::vector<test_chip> banks(unsigned count, unsigned size_kb);

byte_vector crt_file(unsigned hardware_type, const std::vector<test_chip> &chips);
