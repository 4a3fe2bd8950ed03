// The command bytes that the serial and the IEEE-488 bus both carry under ATN, and the opening of a channel, which
// works alike on both.
#pragma once

#include "core/log.h"
#include "media/bus/serial_device.h"

constexpr uint8_t bus_listen = 0x20; // plus the unit
constexpr uint8_t bus_unlisten = 0x3f;
constexpr uint8_t bus_talk = 0x40; // plus the unit
constexpr uint8_t bus_untalk = 0x5f;
constexpr uint8_t bus_data = 0x60;  // plus the channel
constexpr uint8_t bus_close = 0xe0; // plus the channel
constexpr uint8_t bus_open = 0xf0;  // plus the channel

constexpr uint8_t bus_command_of(uint8_t byte)
{
    return byte & 0xf0;
}

// The unit of a LISTEN or TALK byte, or the channel of a secondary address.
constexpr unsigned bus_address_of(uint8_t byte)
{
    return byte & 0x0f;
}

constexpr bool bus_addresses_unit(uint8_t byte)
{
    return bus_command_of(byte) == bus_listen || bus_command_of(byte) == bus_talk;
}

// Whether UNLISTEN after this secondary address completes a file name or a DOS command.
constexpr bool bus_ends_with_command(uint8_t secondary)
{
    return bus_command_of(secondary) == bus_open || bus_address_of(secondary) == serial_command_channel;
}

// The file name of the one OPEN that can be under way on a bus.
using pending_name = byte_vector;

// OPEN: closes what the channel held and makes it collect a name.
void bus_begin_open(unsigned unit, unsigned channel);

// A data byte from the computer: part of the name while the channel is opening, else written to the device.
int bus_receive_data(unsigned unit, unsigned channel, uint8_t byte, pending_name &name);

// UNLISTEN after OPEN: opens the file under the collected name.
int bus_finish_open(unsigned unit, unsigned channel, pending_name &name, log_source log);

// A data phase on a channel without a name, as printers get them. Bytes collected so far were data after all.
int bus_open_unnamed(unsigned unit, unsigned channel, pending_name &name);

int bus_close_channel(unsigned unit, unsigned channel);

// The device's optional operations.
void bus_flush_channel(unsigned unit, unsigned channel);
void bus_notify_listen(unsigned unit, unsigned channel);
