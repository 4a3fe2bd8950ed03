// The CRC-32 of the zip and gzip formats.
#pragma once

#include "core/types.h"

uint32_t crc32_of_block(byte_view bytes);

// 0 when the file cannot be read.
uint32_t crc32_of_file(const std::string &name);
