// The monitor's views of the C64's memory: "cpu", "ram", "rom", "io" and "cart".
#pragma once

#include "core/types.h"
#include "cpu/monitor_interface.h"

#include <span>
#include <string_view>
#include <vector>

std::span<const char *const> c64mem_get_bank_list();

// -1 for an unknown name.
int c64mem_bank_from_name(std::string_view name);

uint8_t c64mem_read_bank(int bank, uint16_t address);
uint8_t c64mem_peek_bank(int bank, uint16_t address);
void c64mem_store_bank(int bank, uint16_t address, uint8_t value);

std::vector<monitor_io_area> c64mem_get_io_register_list();

struct screen_layout {
    uint16_t address;
    int rows;
    int columns;
    int bank;
};

// The text screen that the VIC-II is showing.
screen_layout c64mem_get_screen_layout();
