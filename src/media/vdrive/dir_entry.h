// The 32 bytes that describe a file in a directory sector.
#pragma once

#include "media/disk/geometry.h"

constexpr unsigned dir_entry_size = 32;
constexpr unsigned dir_slots_per_sector = disk_sector_size / dir_entry_size;

using dir_entry = std::array<uint8_t, dir_entry_size>;

// Offsets in an entry. Bytes 0 and 1 are not its own: in slot 0 they are the sector's link.
constexpr unsigned dir_entry_type = 2;
constexpr unsigned dir_entry_first_block = 3;
constexpr unsigned dir_entry_name = 5;
constexpr unsigned dir_entry_side_sector = 21;
constexpr unsigned dir_entry_record_length = 23;
constexpr unsigned dir_entry_blocks = 30;

// GEOS gives the fields of relative files another use.
constexpr unsigned dir_entry_geos_info_block = 21;
constexpr unsigned dir_entry_geos_structure = 23;
constexpr unsigned dir_entry_geos_type = 24;
constexpr uint8_t geos_structure_sequential = 0;
constexpr uint8_t geos_structure_vlir = 1;

// The type byte, which is 0 in a free slot.
constexpr uint8_t dir_type_mask = 0x07;
constexpr uint8_t dir_type_locked = 0x40;
constexpr uint8_t dir_type_closed = 0x80;

struct dir_position {
    block_address block;
    unsigned slot = 0;

    bool operator==(const dir_position &) const = default;
};

// A copy of an entry, and where it lies.
struct dir_slot {
    dir_entry entry{};
    dir_position position;
};
