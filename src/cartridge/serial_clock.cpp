/*
 * Moves one bit per call through a shift register, and a bit count tells what the bits belong to.
 * A select zeroes the count, eight stores complete a command, and the command decides whether
 * reads or further stores carry the data. Data goes to or from the clock registers or the battery
 * RAM, one byte for every eight bits.
 */
#include "cartridge/serial_clock.h"

#include <algorithm>
#include <ctime>

namespace
{

constexpr uint8_t command_read = 0x01;
constexpr uint8_t command_ram = 0x40;
constexpr unsigned burst_index = 31;

// The bit count runs through the command and a data byte, and then goes round the data byte.
constexpr unsigned command_complete = 8;
constexpr unsigned byte_complete = 16;

constexpr char nibble_zero = '@';

// For values from 0 to 99: 59 becomes 0x59.
uint8_t to_bcd(int value)
{
    return uint8_t(value / 10 << 4 | value % 10);
}

// Runs once per read command, so a burst delivers one consistent moment. It overwrites the first
// seven registers and leaves the rest as they were stored.
void latch_time(serial_clock &clock)
{
    const std::time_t now = std::time(nullptr);
    std::tm time{};
    localtime_r(&now, &time);
    const std::array fields{time.tm_sec,     time.tm_min,      time.tm_hour,      time.tm_mday,
                            time.tm_mon + 1, time.tm_wday + 1, time.tm_year % 100};
    std::ranges::transform(fields, clock.registers.begin(), to_bcd);
}

void take_command(serial_clock &clock)
{
    clock.command = clock.shift_register;
    // Command 0x85 gives 0x42 % 32, register 2; 0xbf gives 31, a burst that starts at register 0.
    clock.index = (clock.command >> 1) % serial_clock_register_count;
    clock.burst = clock.index == burst_index;
    if (clock.burst)
        clock.index = 0;

    if (clock.command & command_read) {
        clock.bit_count = byte_complete - 1; // the first read already gives data
        if (!(clock.command & command_ram))
            latch_time(clock);
    }
}

uint8_t addressed_byte(const serial_clock &clock)
{
    if (!(clock.command & command_ram))
        return clock.registers[clock.index];
    return uint8_t((clock.battery_ram[2 * clock.index] & 0x0f) << 4 | (clock.battery_ram[2 * clock.index + 1] & 0x0f));
}

void set_addressed_byte(serial_clock &clock, uint8_t value)
{
    if (clock.command & command_ram) {
        // Each nibble becomes a character, the high one first: 0xa5 is stored as "JE".
        clock.battery_ram[2 * clock.index] = char(nibble_zero | value >> 4);
        clock.battery_ram[2 * clock.index + 1] = char(nibble_zero | (value & 0x0f));
    } else {
        clock.registers[clock.index] = value;
    }
}

// A count that passes 16 without a transfer stops at 17 and matches neither boundary until the
// next select.
void count_bit(serial_clock &clock)
{
    if (clock.bit_count <= byte_complete)
        ++clock.bit_count;
}

// Without a burst the index stays, so further bits go round the same byte. A burst wraps from 31
// to 0.
void next_byte(serial_clock &clock)
{
    if (clock.burst)
        clock.index = (clock.index + 1) % serial_clock_register_count;
    clock.bit_count = command_complete;
}

} // namespace

void serial_clock_set_battery_ram(serial_clock &clock, std::string text)
{
    // Short text is padded with zero nibbles and long text is cut, which keeps each index into the
    // string in range.
    text.resize(2 * serial_clock_register_count, nibble_zero);
    clock.battery_ram = std::move(text);
}

void serial_clock_select(serial_clock &clock)
{
    clock.bit_count = 0;
}

uint8_t serial_clock_read(serial_clock &clock)
{
    count_bit(clock);
    if (clock.bit_count == byte_complete && clock.command & command_read) {
        clock.shift_register = addressed_byte(clock);
        next_byte(clock);
    }
    const uint8_t value = clock.shift_register;
    clock.shift_register >>= 1;
    return value;
}

void serial_clock_store(serial_clock &clock, uint8_t value)
{
    // A new bit enters at the top, so after eight stores the first one has arrived at bit 0.
    clock.shift_register = uint8_t(clock.shift_register >> 1 | (value & 1) << 7);
    count_bit(clock);
    if (clock.bit_count == command_complete) {
        take_command(clock);
    } else if (clock.bit_count == byte_complete && !(clock.command & command_read)) {
        set_addressed_byte(clock, clock.shift_register);
        next_byte(clock);
    }
}
