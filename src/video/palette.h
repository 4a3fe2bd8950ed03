// Lists of RGB colours, and the text files (".opl") they are loaded from.
#pragma once

#include "core/types.h"

#include <span>
#include <string>
#include <vector>

struct palette_entry {
    std::string name;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t dither = 0; // 0-15, a hint for devices that dither
};

struct palette {
    std::vector<palette_entry> entries;
};

void palette_init();

// A palette of black entries, the first of which take the given names.
palette palette_create(size_t count, std::span<const char *const> names = {});

// Loads a file from the search path, trying ".opl" too. It must hold exactly as many entries as the target, which
// stays unchanged on failure, when `why` says why in words that follow the file's name.
[[nodiscard]] int palette_load(const std::string &file_name, palette &target, std::string *why = nullptr);
