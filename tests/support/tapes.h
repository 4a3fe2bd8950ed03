// Tape images built from their formats.
#pragma once

#include "core/types.h"

struct t64_test_file {
    std::string name;
    unsigned start;
    byte_vector data;
    uint8_t entry_type = 1;
    unsigned claimed_extra = 0; // bytes that the directory promises beyond the data
};

byte_vector make_t64(const std::vector<t64_test_file> &files);

// Records pulses as the KERNAL and the turbo loader do.
struct tap_recorder {
    byte_vector pulses;

    // A block and its repeat. The data bytes at the given indices are spoilt in the first and in the second copy.
    void block(byte_vector data, size_t leader, const std::vector<size_t> &bad_first = {},
               const std::vector<size_t> &bad_second = {});
    void header(uint8_t type, const std::string &name, unsigned start, unsigned end);
    void turbo_file(const std::string &name, unsigned start, const byte_vector &data);

    byte_vector image() const;
};
