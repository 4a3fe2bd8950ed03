// The directory of the disk in a virtual drive: searching it, changing its entries, and listing it as a BASIC program.
// Errors are DOS error codes, which the caller posts.
#pragma once

#include "media/vdrive/vdrive.h"

#include <optional>

struct vdrive_directory {
    std::vector<dir_slot> slots; // used and free ones, in the order of the disk
    block_chain chain;           // its `error` tells that the directory breaks off
};

vdrive_directory vdrive_dir_read(const vdrive &drive);

// The used slots whose names match. The type `del` stands for any.
std::vector<dir_slot> vdrive_dir_find_slots(const vdrive_directory &directory, std::string_view pattern,
                                            cbm_file_type type = cbm_file_type::del);

// The first match that can be opened, which entries of type DEL cannot.
std::optional<dir_slot> vdrive_dir_find_file(const vdrive_directory &directory, std::string_view pattern,
                                             cbm_file_type type = cbm_file_type::del);

// Whether a channel is changing the file.
bool vdrive_dir_slot_is_busy(const vdrive &drive, const dir_position &position);

// Writes the slot's entry to a free slot, whose position it takes. A full directory gets another sector, which
// `added_sector` then tells.
[[nodiscard]] int vdrive_dir_create_slot(vdrive &drive, dir_slot &slot, bool *added_sector = nullptr);

[[nodiscard]] int vdrive_dir_write_slot(vdrive &drive, const dir_slot &slot);

// Scratches the file.
[[nodiscard]] int vdrive_dir_remove_slot(vdrive &drive, const dir_slot &slot);

// Scratches a file that has just been created, and gives back the sector that the directory got for it, if it did.
[[nodiscard]] int vdrive_dir_withdraw_slot(vdrive &drive, const dir_slot &slot, bool added_sector);

// The blocks of a 1581 partition, which follow one another without links.
std::vector<block_address> vdrive_dir_partition_blocks(const vdrive &drive, const dir_entry &entry);

// What LOAD"$" delivers. None if it is too long.
std::optional<byte_vector> vdrive_dir_create_listing(const vdrive &drive, const std::vector<dir_slot> &files);
