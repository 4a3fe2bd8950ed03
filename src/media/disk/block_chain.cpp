/*
 * Follows chains of linked disk blocks, reads and writes single blocks, and turns the results of
 * the image into DOS errors. A caller sets up a block_chain with the first block and repeats
 * block_chain_step() until it gives false; `error` then tells a finished chain from a broken one.
 */
#include "media/disk/block_chain.h"

#include "core/cbm_dos.h"

#include <algorithm>

block_address block_link(byte_view bytes, std::size_t offset)
{
    return {bytes[offset], bytes[offset + 1]};
}

void block_set_link(std::span<uint8_t> bytes, block_address link, std::size_t offset)
{
    bytes[offset] = static_cast<uint8_t>(link.track);
    bytes[offset + 1] = static_cast<uint8_t>(link.sector);
}

byte_view block_used_data(const disk_sector &block)
{
    const block_address link = block_link(block);
    // In a last block, index 10 ends the data at byte 11 and leaves 9 bytes, and 255 leaves all
    // 254. Index 0 is raised to the link's size and leaves none.
    const std::size_t end = link.track != 0 ? block.size() : std::max(link.sector + 1, block_link_size);
    return std::span{block}.first(end).subspan(block_link_size);
}

int block_read(const disk_image &image, block_address block, disk_sector &data)
{
    if (disk_image_check_sector(image, block.track, block.sector) < 0)
        return dos_illegal_block;
    const int result = disk_image_read_sector(image, data, block.track, block.sector);
    // A positive result is a DOS error already and passes through. Only the negative one, for a
    // host file that cannot be read, is translated.
    return result < 0 ? dos_not_ready : result;
}

int block_write(disk_image &image, block_address block, const disk_sector &data)
{
    return disk_image_write_sector(image, data, block.track, block.sector) < 0 ? dos_write_verify : dos_ok;
}

bool block_chain_has_visited(const block_chain &chain, const disk_image &image, block_address block)
{
    const int number = disk_image_check_sector(image, block.track, block.sector);
    return number >= 0 && chain.visited[number];
}

bool block_chain_step(block_chain &chain, const disk_image &image)
{
    if (chain.next.track == 0 || chain.error != dos_ok)
        return false;

    disk_sector data;
    // An address off the disk counts as not visited, so that block_read() gets to refuse it. The
    // block is read into a local buffer, and a failed step therefore leaves `data` and `current`
    // at the last good block.
    const bool loops = block_chain_has_visited(chain, image, chain.next);
    chain.error = loops ? dos_illegal_block : block_read(image, chain.next, data);
    if (chain.error != dos_ok)
        return false;

    chain.visited.set(disk_image_check_sector(image, chain.next.track, chain.next.sector));
    chain.data = data;
    chain.current = chain.next;
    chain.next = block_link(data);
    return true;
}

int block_chain_read_data(const disk_image &image, block_address first, byte_vector &data)
{
    block_chain chain{first};
    while (block_chain_step(chain, image)) {
        const byte_view used = block_used_data(chain.data);
        data.insert(data.end(), used.begin(), used.end());
    }
    return chain.error;
}
