// The 32 bytes that describe a file in a directory sector.
#pragma once

#include "core/cbm_dos.h"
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

// An entry that is not closed and has no blocks yet.
dir_entry dir_entry_make(std::string_view name, cbm_file_type type);

cbm_file_type dir_entry_get_type(const dir_entry &entry);

// "*PRG<": whether it was left open, its type, and whether it is locked.
std::string dir_entry_type_text(const dir_entry &entry);

// All 16 bytes, padding included.
std::string dir_entry_get_name(const dir_entry &entry);
void dir_entry_set_name(dir_entry &entry, std::string_view name);

unsigned dir_entry_get_blocks(const dir_entry &entry);
void dir_entry_set_blocks(dir_entry &entry, std::size_t blocks);

// A name up to its padding.
std::string_view dir_name_without_padding(std::string_view name);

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
