// The pattern that RAM holds at power-on. Some programs depend on it.
#pragma once

#include "core/types.h"

[[nodiscard]] int ram_init_resources_init();
[[nodiscard]] int ram_init_cmdline_options_init();
void ram_fill_init_pattern(std::span<uint8_t> ram);
