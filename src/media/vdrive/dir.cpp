/*
 * Reads, searches and changes the directory of a disk image, a chain of sectors cut into slots of
 * equal size. A read walks the chain and copies the slots along with their positions; searches
 * work on that copy, and a changed slot goes back to the disk by its position. These functions
 * need a drive with an image. Writes are ordered so that a failure between two of them rather
 * loses some space than leaves a link or an entry pointing to free blocks. The entries can also be
 * turned into a BASIC program, the form in which a computer loads a directory.
 */
#include "media/vdrive/dir.h"

#include "media/vdrive/bam.h"
#include "media/vdrive/logs.h"

#include <algorithm>

namespace
{

// The last offset at which a file's line may still begin. The footer is not held to it.
constexpr std::size_t listing_last_line_start = 10175;
constexpr std::size_t listing_file_text_size = 27;
constexpr std::size_t listing_footer_text_size = 25;
constexpr char reverse_on = 0x12;

// A BAM can be wrong about the directory's own sectors, and they must not be overwritten for that.
std::optional<block_address> allocate_directory_sector(vdrive &drive, const block_chain &directory)
{
    const disk_geometry &geometry = disk_geometry_of(drive.image->type);
    for (unsigned track = 1; track <= drive.num_tracks; ++track) {
        if (!vdrive_is_directory_track(drive, track))
            continue;

        // A 2040 has one more sector on that track than a 1541, but no larger directory.
        const bool is_2040 = drive.layout->format == vdrive_image_format::d67;
        const unsigned sectors = disk_geometry_sectors(geometry, track) - is_2040;
        for (block_address block{track, 0}; block.sector < sectors; ++block.sector) {
            // The allocation has to come last, since it changes the BAM: it runs only for a block
            // that the first two tests have let through.
            if (std::ranges::count(drive.layout->bam_sectors, block) == 0 &&
                !block_chain_has_visited(directory, *drive.image, block) && vdrive_bam_allocate_sector(drive, block))
                return block;
        }
    }
    return std::nullopt;
}

// What a DOS puts into the link of the last directory sector.
constexpr block_address directory_end{0, 0xff};

// The new sector is on the disk and in the BAM before anything links to it.
int extend_directory(vdrive &drive, block_chain &directory, block_address &added)
{
    const auto block = allocate_directory_sector(drive, directory);
    if (!block)
        return dos_disk_full;
    added = *block;
    disk_sector empty{};
    block_set_link(empty, directory_end);
    if (const int error = block_write(*drive.image, added, empty)) {
        // Nothing has reached the disk's BAM yet, so undoing the change in memory is enough.
        vdrive_bam_free_sector(drive, added);
        return error;
    }
    if (const int error = vdrive_bam_write(drive))
        return error;
    block_set_link(directory.data, added);
    return block_write(*drive.image, directory.current, directory.data);
}

void free_file_blocks(vdrive &drive, const dir_entry &entry)
{
    // A partition is a run of neighbouring blocks without links, so it cannot be freed as a chain.
    if (dir_entry_get_type(entry) == cbm_file_type::cbm) {
        for (const block_address block : vdrive_dir_partition_blocks(drive, entry))
            vdrive_bam_free_sector(drive, block);
        return;
    }
    vdrive_bam_free_chain(drive, block_link(entry, dir_entry_first_block));

    // GEOS links its info block from the same bytes. In any other entry they are leftovers, which may well lead into
    // another file.
    if (dir_entry_get_type(entry) == cbm_file_type::rel || entry[dir_entry_geos_type] != 0)
        vdrive_bam_free_chain(drive, block_link(entry, dir_entry_side_sector));
}

std::string vdrive_dir_replace_padding(std::string text)
{
    std::ranges::replace(text, static_cast<char>(cbm_name_padding), ' ');
    return text;
}

// The link is a dummy: the computer relinks what it has loaded.
void append_line(byte_vector &program, unsigned number, std::string_view text)
{
    // The number is stored low byte first: 664 becomes 0x98, 0x02.
    program.insert(program.end(), {1, 1, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)});
    program.insert(program.end(), text.begin(), text.end());
    program.push_back(0);
}

std::string file_line_text(const dir_entry &entry)
{
    const unsigned blocks = dir_entry_get_blocks(entry);
    // Number and indent fill four columns together up to 999 blocks, so the opening quotes line
    // up: 5 gets three spaces, 42 two and 664 one.
    const std::size_t indent = blocks < 10 ? 3 : blocks < 100 ? 2 : 1;

    // The closing quote takes the place of the first padding byte; what follows that is still shown.
    std::string name = dir_entry_get_name(entry) + static_cast<char>(cbm_name_padding);
    // The padding byte appended above gives the quote a place even when the name fills its whole
    // field.
    name[dir_name_without_padding(name).size()] = '"';

    std::string text = std::string(indent, ' ') + '"' + vdrive_dir_replace_padding(name) + dir_entry_type_text(entry);
    text.resize(listing_file_text_size, ' ');
    return text;
}

} // namespace

vdrive_directory vdrive_dir_read(const vdrive &drive)
{
    vdrive_directory directory{{}, {drive.layout->directory}};
    // The walk stops at the end of the chain or at an error, which stays in
    // `directory.chain.error`. The slots found before it are kept, so a caller that needs the
    // whole directory has to check that.
    while (block_chain_step(directory.chain, *drive.image)) {
        for (unsigned number = 0; number < dir_slots_per_sector; ++number) {
            dir_slot &slot = directory.slots.emplace_back(dir_slot{{}, {directory.chain.current, number}});
            std::copy_n(directory.chain.data.begin() + number * dir_entry_size, dir_entry_size, slot.entry.begin());
        }
    }
    return directory;
}

std::vector<dir_slot> vdrive_dir_find_slots(const vdrive_directory &directory, std::string_view pattern,
                                            cbm_file_type type)
{
    const cbm_padded_name padded = cbm_dos_make_padded_name(pattern);
    std::vector<dir_slot> found;
    for (const dir_slot &slot : directory.slots) {
        // A type byte of 0 marks an empty slot. Asking for `del` means any type, not deleted files
        // alone.
        if (slot.entry[dir_entry_type] != 0 && (type == cbm_file_type::del || type == dir_entry_get_type(slot.entry)) &&
            cbm_dos_match_pattern(padded, std::span{slot.entry}.subspan<dir_entry_name, sizeof padded>()))
            found.push_back(slot);
    }
    return found;
}

std::optional<dir_slot> vdrive_dir_find_file(const vdrive_directory &directory, std::string_view pattern,
                                             cbm_file_type type)
{
    for (const dir_slot &slot : vdrive_dir_find_slots(directory, pattern, type)) {
        // Since `del` asks for any type, entries of type DEL can be among the matches; they are
        // passed over.
        if (dir_entry_get_type(slot.entry) != cbm_file_type::del)
            return slot;
    }
    return std::nullopt;
}

// Only writers and open relative files count. A file that is merely open for reading is not busy.
bool vdrive_dir_slot_is_busy(const vdrive &drive, const dir_position &position)
{
    return std::ranges::any_of(drive.buffers, [&](const vdrive_buffer &buffer) {
        const auto *const writer = std::get_if<vdrive_writer>(&buffer);
        const auto *const relative = std::get_if<vdrive_rel_file>(&buffer);
        return (writer && writer->slot.position == position) || (relative && relative->slot.position == position);
    });
}

int vdrive_dir_create_slot(vdrive &drive, dir_slot &slot, bool *added_sector)
{
    if (added_sector)
        *added_sector = false;
    // A DOS looks through the whole directory before it adds a file, and stops where the directory breaks off.
    vdrive_directory directory = vdrive_dir_read(drive);
    if (directory.chain.error != dos_ok)
        return directory.chain.error;
    // The first empty slot is taken, so gaps left by removed files fill up before the directory
    // grows.
    const auto free_slot =
        std::ranges::find(directory.slots, 0, [](const dir_slot &other) { return other.entry[dir_entry_type]; });
    if (free_slot != directory.slots.end()) {
        slot.position = free_slot->position;
    } else {
        // A new sector is used from its slot 0, and `extend_directory` fills in the block.
        slot.position = {};
        if (const int error = extend_directory(drive, directory.chain, slot.position.block))
            return error;
        // Set before the entry is written, so the caller learns of the new sector even if that
        // write fails.
        if (added_sector)
            *added_sector = true;
    }
    return vdrive_dir_write_slot(drive, slot);
}

int vdrive_dir_write_slot(vdrive &drive, const dir_slot &slot)
{
    disk_sector sector;
    if (const int error = block_read(*drive.image, slot.position.block, sector))
        return error;
    // The entry's first two bytes are left out: in slot 0 they are the sector's link to the next
    // one, and writing them could cut the chain. The sector is read first because the other slots
    // share it.
    std::copy(slot.entry.begin() + block_link_size, slot.entry.end(),
              sector.begin() + slot.position.slot * dir_entry_size + block_link_size);
    return block_write(*drive.image, slot.position.block, sector);
}

int vdrive_dir_remove_slot(vdrive &drive, const dir_slot &slot)
{
    // The entry goes first, so that no failure leaves a file whose blocks are free.
    dir_slot removed = slot;
    removed.entry[dir_entry_type] = 0;
    if (const int error = vdrive_dir_write_slot(drive, removed))
        return error;
    // This needs the original entry, because `removed` has lost the type that tells partitions and
    // relative files from the rest.
    free_file_blocks(drive, slot.entry);
    return vdrive_bam_write(drive);
}

int vdrive_dir_withdraw_slot(vdrive &drive, const dir_slot &slot, bool added_sector)
{
    if (!added_sector)
        return vdrive_dir_remove_slot(drive, slot);

    // The sector that links to it ends the directory again. Then neither it nor the file's blocks are in use.
    block_chain directory{drive.layout->directory};
    // Ends with `directory` on the sector whose link leads to the added one, or at the end of the
    // chain if there is none.
    while (directory.next != slot.position.block && block_chain_step(directory, *drive.image)) {
    }
    // Track 0 means that no step was taken, so the block is the directory's first sector and
    // nothing links to it. In both cases only the entry is removed.
    if (directory.current.track == 0 || directory.next != slot.position.block)
        return vdrive_dir_remove_slot(drive, slot);
    block_set_link(directory.data, directory_end);
    if (const int error = block_write(*drive.image, directory.current, directory.data))
        return error;
    // Freed only after the link to it is gone from the disk; otherwise a failed write would leave
    // the directory running into a free block.
    vdrive_bam_free_sector(drive, slot.position.block);
    free_file_blocks(drive, slot.entry);
    return vdrive_bam_write(drive);
}

std::vector<block_address> vdrive_dir_partition_blocks(const vdrive &drive, const dir_entry &entry)
{
    const auto exists = [&](block_address at) {
        return disk_image_check_sector(*drive.image, at.track, at.sector) >= 0;
    };
    std::vector<block_address> blocks;
    block_address block = block_link(entry, dir_entry_first_block);
    // The block count from the entry is not relied on alone: a count that is too large ends at the
    // last block of the disk.
    while (blocks.size() < dir_entry_get_blocks(entry) && exists(block)) {
        blocks.push_back(block);
        ++block.sector;
        // Past a track's last sector the run goes on at sector 0 of the next: where track 1 has 21
        // sectors, 1/20 is followed by 2/0.
        if (!exists(block))
            block = {block.track + 1, 0};
    }
    return blocks;
}

std::optional<byte_vector> vdrive_dir_create_listing(const vdrive &drive, const std::vector<dir_slot> &files)
{
    byte_vector program{0x01, 0x04}; // the load address
    append_line(program, 0,
                std::string{reverse_on, '"'} +
                    vdrive_dir_replace_padding(vdrive_bam_disk_name(drive) + "\" " + vdrive_bam_disk_id_text(drive)));

    for (const dir_slot &slot : files) {
        // A directory that is too long gives no listing at all, not a shortened one.
        if (program.size() > listing_last_line_start) {
            log_error(vdrive_logs.dir, "Directory too long: giving up.");
            return std::nullopt;
        }
        // The block count serves as the line number, so LIST prints it in front of the name.
        append_line(program, dir_entry_get_blocks(slot.entry), file_line_text(slot.entry));
    }

    std::string footer = "BLOCKS FREE.";
    footer.resize(listing_footer_text_size, ' ');
    append_line(program, vdrive_bam_free_block_count(drive), footer);
    // A link of 0 ends a BASIC program.
    program.insert(program.end(), {0, 0});
    return program;
}
