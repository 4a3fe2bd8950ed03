// Readers for the five screenshot formats, written from the formats' public descriptions.
#pragma once

#include "support/files.h"

struct picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, from the top left

    bool operator==(const picture &) const = default;
};

// The name's extension tells the format.
picture read_picture(const test_folder &folder, const std::string &name);
