// The emulator's own client of the serial bus: it talks to a unit as the C64 would, for units whose disk cannot be
// read from an image file.
#pragma once

#include "core/types.h"
#include "media/vdrive/image_contents.h"

void bus_unit_open(unsigned unit, unsigned channel, std::string_view name);
void bus_unit_close(unsigned unit, unsigned channel);

// These give the KERNAL status.
int bus_unit_write(unsigned unit, unsigned channel, uint8_t byte);
int bus_unit_read(unsigned unit, unsigned channel, uint8_t &byte);

// -1 when the unit did not deliver the sector.
[[nodiscard]] int bus_unit_read_sector(unsigned unit, unsigned track, unsigned sector, std::span<uint8_t, 256> buffer);

// The listing program that the unit gives for `name`, such as "$". Empty when it gives none.
byte_vector bus_unit_read_directory(unsigned unit, std::string_view name);

// Reads as many lines of a listing program as are whole and well-formed.
image_contents disk_contents_parse_listing(byte_view listing);
