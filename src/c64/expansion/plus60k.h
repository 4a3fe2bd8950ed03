// PLUS60K: a second 60 KB of RAM that replaces $1000-$FFFF for the CPU while a latch is set.
#pragma once

#include "core/types.h"

constexpr int plus60k_base_d040 = 0xd040;
constexpr int plus60k_base_d100 = 0xd100;

extern int plus60k_enabled;
extern int plus60k_base;
extern bool plus60k_latch; // the expansion RAM is selected

[[nodiscard]] int plus60k_resources_init();
[[nodiscard]] int plus60k_cmdline_options_init();
void plus60k_reset();
void plus60k_shutdown();

uint8_t plus60k_read_ram(uint16_t address);
void plus60k_store_ram(uint16_t address, uint8_t value);

// Takes the place of a RAM store with side effects, which happen only while the computer's own RAM is selected.
template <void (*wrapped)(uint16_t, uint8_t)>
void plus60k_wrapped_store(uint16_t address, uint8_t value)
{
    if (plus60k_latch)
        plus60k_store_ram(address, value);
    else
        wrapped(address, value);
}

// Page $D1 with the base at $D100.
void plus60k_store_latch(uint16_t address, uint8_t value);

// Page $D0 with the base at $D040, which the VIC-II and the latch share.
uint8_t plus60k_read_page_d0(uint16_t address);
void plus60k_store_page_d0(uint16_t address, uint8_t value);
