/*
 * Turns a stream of bytes into a chain of linked disk blocks and then ties that chain to a
 * directory entry. Bytes gather in the writer's one-sector buffer, and a full buffer goes out only
 * when another byte arrives, because its link must name the block that follows. Closing writes the
 * last block, the BAM and the entry in that order; an error before that is done takes the new
 * blocks back, except for an append.
 */
#include "media/vdrive/writer.h"

#include "media/vdrive/bam.h"
#include "media/vdrive/dir.h"

#include <tuple>

namespace
{

int ensure_first_block(vdrive &drive, vdrive_writer &writer)
{
    // No sector lies on track 0, so it stands for "no block yet". An append has its block already.
    if (writer.block.track != 0)
        return dos_ok;
    const auto first = vdrive_bam_alloc_first_free_sector(drive);
    if (!first)
        return dos_disk_full;
    writer.block = *first;
    writer.allocated.push_back(*first);
    return dos_ok;
}

int write_full_block(vdrive &drive, vdrive_writer &writer)
{
    if (const int error = ensure_first_block(drive, writer))
        return error;
    const auto next = vdrive_bam_alloc_next_free_sector(drive, writer.block);
    if (!next)
        return dos_disk_full;

    block_set_link(writer.data, *next);
    if (const int error = block_write(*drive.image, writer.block, writer.data)) {
        // The next sector is not in `allocated` yet, so a discard would miss it.
        vdrive_bam_free_sector(drive, *next);
        return error;
    }
    writer.block = *next;
    writer.allocated.push_back(*next);
    writer.data = {};
    writer.position = block_link_size;
    return dos_ok;
}

int write_last_block(vdrive &drive, vdrive_writer &writer)
{
    if (const int error = ensure_first_block(drive, writer))
        return error;
    // Track 0 marks the last block, and the sector byte then gives the index of its last used
    // byte: three data bytes after the two link bytes leave `position` at 5 and the link at 0, 4.
    block_set_link(writer.data, {0, writer.position - 1});
    return block_write(*drive.image, writer.block, writer.data);
}

// The blocks are in the BAM on disk before the entry points to them.
int commit_entry(vdrive &drive, const vdrive_writer &writer)
{
    if (const int error = vdrive_bam_write(drive))
        return error;
    // Changes go into a copy, because the close still needs the old first block to free a replaced
    // file.
    dir_slot slot = writer.slot;
    slot.entry[dir_entry_type] |= dir_type_closed;
    if (writer.earlier_blocks == 0)
        block_set_link(slot.entry, writer.allocated.front(), dir_entry_first_block);
    dir_entry_set_blocks(slot.entry, writer.earlier_blocks + writer.allocated.size());
    return vdrive_dir_write_slot(drive, slot);
}

} // namespace

int vdrive_writer_append(vdrive &drive, vdrive_writer &writer)
{
    block_chain chain{block_link(writer.slot.entry, dir_entry_first_block)};
    while (block_chain_step(chain, *drive.image))
        ++writer.earlier_blocks;
    if (chain.error != dos_ok) {
        writer.block = chain.next;
        return dos_illegal_block;
    }
    writer.block = chain.current;
    writer.data = chain.data;
    // If the last block is full, this is the sector size, and the first byte put moves on to a new
    // block.
    writer.position = block_link_size + block_used_data(chain.data).size();
    writer.appends = true;
    writer.slot.entry[dir_entry_type] &= ~dir_type_closed;
    return vdrive_dir_write_slot(drive, writer.slot);
}

int vdrive_writer_put(vdrive &drive, vdrive_writer &writer, uint8_t byte)
{
    // Once a byte is lost, later ones would land in the wrong place.
    if (writer.error == dos_ok && writer.position == disk_sector_size)
        writer.error = write_full_block(drive, writer);
    if (writer.error == dos_ok)
        writer.data[writer.position++] = byte;
    return writer.error;
}

int vdrive_writer_close(vdrive &drive, vdrive_writer &writer)
{
    // An append commits what fitted even after a lost byte; the error still reaches the caller
    // further down.
    int error = writer.appends ? dos_ok : writer.error;
    if (error == dos_ok)
        error = write_last_block(drive, writer);
    if (error == dos_ok)
        error = commit_entry(drive, writer);
    if (error != dos_ok) {
        if (writer.earlier_blocks == 0)
            vdrive_writer_discard(drive, writer);
        return error;
    }

    if (!writer.replace)
        return writer.error;

    // If the BAM called one of the old file's blocks free, the old chain now runs into the new one.
    vdrive_bam_free_chain(drive, block_link(writer.slot.entry, dir_entry_first_block));
    // The free may have released new blocks too, so they are marked as used again before the BAM
    // goes out.
    for (const block_address block : writer.allocated)
        vdrive_bam_allocate_sector(drive, block);
    return vdrive_bam_write(drive);
}

void vdrive_writer_discard(vdrive &drive, vdrive_writer &writer)
{
    for (const block_address block : writer.allocated)
        vdrive_bam_free_sector(drive, block);
    // A second call then frees nothing, not even sectors that another file has been given
    // meanwhile.
    writer.allocated.clear();

    // The caller has an error to report already, and a validate finishes what fails here.
    if (writer.replace)
        std::ignore = vdrive_bam_write(drive);
    else
        std::ignore = vdrive_dir_withdraw_slot(drive, writer.slot, writer.added_directory_sector);
}
