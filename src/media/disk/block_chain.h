// The one walker of linked blocks. It visits no block twice, so every walk ends, whatever the image holds.
#pragma once

#include "media/disk/disk_image.h"

#include <bitset>

// A block holds a two-byte link and 254 bytes of data. In the last block of a chain the link is 0 and the index of
// the last used byte.
constexpr unsigned block_link_size = 2;
constexpr unsigned block_data_size = disk_sector_size - block_link_size;

// The track and sector bytes at an offset.
block_address block_link(std::span<const uint8_t> bytes, std::size_t offset = 0);
void block_set_link(std::span<uint8_t> bytes, block_address link, std::size_t offset = 0);

// The data bytes that a block contributes to its file.
std::span<const uint8_t> block_used_data(const disk_sector &block);

struct block_chain {
    block_address next;      // after a failed step, the block that failed
    block_address current{}; // where `data` came from
    disk_sector data{};
    int error = 0; // DOS error; 66 for a link that leaves the disk or closes a loop
    std::bitset<disk_max_blocks> visited{};
};

// Reads the next block. False at the end of the chain and when the step fails, which sets `error`.
bool block_chain_step(block_chain &chain, const disk_image &image);

bool block_chain_has_visited(const block_chain &chain, const disk_image &image, block_address block);

// Reads or writes one block, giving 0 or a DOS error.
[[nodiscard]] int block_read(const disk_image &image, block_address block, disk_sector &data);
[[nodiscard]] int block_write(disk_image &image, block_address block, const disk_sector &data);

// Appends the data of a whole chain, or as much of it as can be read, giving 0 or a DOS error.
[[nodiscard]] int block_chain_read_data(const disk_image &image, block_address first, byte_vector &data);
