// The description of one file on a tape image.
#pragma once

#include "core/types.h"

#include <string>

// The types in a tape header. Every file of a T64 is a relocatable program, and an unused entry has type 0.
constexpr uint8_t tape_type_relocatable = 1;
constexpr uint8_t tape_type_sequential_data = 2;
constexpr uint8_t tape_type_program = 3;
constexpr uint8_t tape_type_sequential = 4;

constexpr unsigned tape_name_size = 16;

enum class tape_encoding { none, standard, turbo };

struct tape_file_record {
    std::string name; // 16 bytes of PETSCII, padded
    uint8_t type = 0;
    tape_encoding encoding = tape_encoding::none;
    uint16_t start = 0;
    uint16_t end = 0; // one past the last byte
};

constexpr bool tape_type_is_program(uint8_t type)
{
    return type == tape_type_relocatable || type == tape_type_program;
}
