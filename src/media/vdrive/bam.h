// The block availability map of a virtual drive, and the allocator that works on it. Changes are made in memory and
// reach the image with `vdrive_bam_write`.
#pragma once

#include "media/vdrive/vdrive.h"

#include <optional>
#include <string_view>

// 0 or a DOS error.
[[nodiscard]] int vdrive_bam_read(vdrive &drive);
[[nodiscard]] int vdrive_bam_write(vdrive &drive);

// After a true drive has had the unit's disk.
void vdrive_bam_reread(unsigned unit);

using disk_id = std::array<uint8_t, 2>;

// The ID in the BAM of unit 8 to 11.
std::optional<disk_id> vdrive_bam_get_disk_id(unsigned unit);
void vdrive_bam_set_disk_id(unsigned unit, disk_id id);

// The header's 16 name bytes, and its five bytes of ID, separator and DOS type.
std::string vdrive_bam_disk_name(const vdrive &drive);
std::string vdrive_bam_disk_id_text(const vdrive &drive);

// Overwrites the name, and as much of the other five bytes as `id_text` gives.
void vdrive_bam_set_disk_name(vdrive &drive, std::string_view name, std::string_view id_text);

// True if that changed the block's state.
bool vdrive_bam_allocate_sector(vdrive &drive, block_address block);
bool vdrive_bam_free_sector(vdrive &drive, block_address block);

// Allocate the first block of a file, and the one to follow `current`. None when the disk is full.
std::optional<block_address> vdrive_bam_alloc_first_free_sector(vdrive &drive);
std::optional<block_address> vdrive_bam_alloc_next_free_sector(vdrive &drive, block_address current);

// A 1571 keeps a track on either side for its directory and BAM.
bool vdrive_is_directory_track(const vdrive &drive, unsigned track);

// Without the directory's tracks.
unsigned vdrive_bam_free_block_count(const vdrive &drive);

// The blocks that the disk has for files when it is empty.
unsigned vdrive_bam_capacity(const vdrive &drive);

// Marks every block of the disk free.
void vdrive_bam_free_all(vdrive &drive);

// The BAM sectors of a new disk, with every block still marked used.
void vdrive_bam_create_empty(vdrive &drive, std::string_view name, std::string_view id);

// 0, or a DOS error that has been posted with the block at fault.
[[nodiscard]] int vdrive_bam_allocate_chain(vdrive &drive, block_address first);

// Stops at a block that is free already.
void vdrive_bam_free_chain(vdrive &drive, block_address first);
