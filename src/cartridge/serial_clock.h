// The IDE64's real-time clock: a chip with one data line, which takes a command byte and then moves data bytes, each
// with its lowest bit first. The time is the host's.
#pragma once

#include "core/types.h"

#include <array>

constexpr size_t serial_clock_register_count = 32;

struct serial_clock {
    // The battery-backed RAM, as text that a setting can hold: two characters from '@' to 'O' for each byte.
    std::string battery_ram = std::string(2 * serial_clock_register_count, '@');
    std::array<uint8_t, serial_clock_register_count> registers{};

    uint8_t shift_register = 0;
    unsigned bit_count = 0;
    uint8_t command = 0;
    unsigned index = 0;
    bool burst = false;
};

void serial_clock_set_battery_ram(serial_clock &clock, std::string text);

// The chip's enable line rises: the next bits are a command.
void serial_clock_select(serial_clock &clock);

// The data line is bit 0.
uint8_t serial_clock_read(serial_clock &clock);
void serial_clock_store(serial_clock &clock, uint8_t value);
