// The two DOS commands that build a BAM from nothing: validate and format.
#include "media/vdrive/bam.h"
#include "media/vdrive/command.h"
#include "media/vdrive/dir.h"

namespace
{

// In the header sector of a disk that GEOS has taken over.
constexpr std::size_t geos_border_link = 0xab;
constexpr std::size_t geos_signature_offset = 0xad;
constexpr std::string_view geos_signature = "GEOS format";

int allocate_system_blocks(vdrive &drive)
{
    if (const int error = vdrive_bam_allocate_chain(drive, drive.layout->bam_sectors[0]))
        return error;
    for (const block_address block : drive.layout->bam_sectors)
        vdrive_bam_allocate_sector(drive, block);

    // A 1571 keeps the whole track of its second BAM sector to itself.
    if (drive.layout->format == vdrive_image_format::d71) {
        const unsigned track = drive.layout->bam_sectors[1].track;
        for (unsigned sector = 0; sector < disk_image_sector_per_track(drive.image->type, track); ++sector)
            vdrive_bam_allocate_sector(drive, {track, sector});
    }
    if (text_of(drive.bam).substr(geos_signature_offset).starts_with(geos_signature))
        vdrive_bam_allocate_sector(drive, block_link(drive.bam, geos_border_link));
    return dos_ok;
}

// The first block of such a file is a table of further chains.
int allocate_vlir_records(vdrive &drive, block_address table_block)
{
    disk_sector table;
    int error = block_read(*drive.image, table_block, table);
    for (std::size_t at = block_link_size; at < table.size() && error == dos_ok; at += 2)
        error = vdrive_bam_allocate_chain(drive, block_link(table, at));
    return error;
}

int allocate_file(vdrive &drive, const dir_entry &entry)
{
    const cbm_file_type type = dir_entry_get_type(entry);
    if (type == cbm_file_type::cbm) {
        for (const block_address block : vdrive_dir_partition_blocks(drive, entry))
            vdrive_bam_allocate_sector(drive, block);
        return dos_ok;
    }

    const block_address first = block_link(entry, dir_entry_first_block);
    if (const int error = vdrive_bam_allocate_chain(drive, first))
        return error;
    if (const int error = vdrive_bam_allocate_chain(drive, block_link(entry, dir_entry_side_sector)))
        return error;
    const bool is_vlir = type != cbm_file_type::rel && entry[dir_entry_geos_info_block] != 0 &&
                         entry[dir_entry_geos_type] != 0 && entry[dir_entry_geos_structure] == geos_structure_vlir;
    return is_vlir ? allocate_vlir_records(drive, first) : dos_ok;
}

// Files that were never closed go only when all the others have proved sound.
int rebuild_bam(vdrive &drive)
{
    vdrive_bam_free_all(drive);
    if (const int error = allocate_system_blocks(drive))
        return error;
    const vdrive_directory directory = vdrive_dir_read(drive);
    if (directory.chain.error != dos_ok)
        return directory.chain.error;

    // The header's link, which was followed above, need not lead to the directory.
    for (const dir_slot &slot : directory.slots)
        vdrive_bam_allocate_sector(drive, slot.position.block);

    std::vector<dir_slot> unclosed;
    for (const dir_slot &slot : vdrive_dir_find_slots(directory, "*")) {
        if (!(slot.entry[dir_entry_type] & dir_type_closed))
            unclosed.push_back(slot);
        else if (const int error = allocate_file(drive, slot.entry))
            return error;
    }
    for (dir_slot &slot : unclosed) {
        slot.entry[dir_entry_type] = 0;
        if (const int error = vdrive_dir_write_slot(drive, slot))
            return error;
    }
    return dos_ok;
}

} // namespace

int vdrive_command_validate(vdrive &drive)
{
    if (!drive.image)
        return dos_not_ready;
    vdrive_close_all_channels(drive);
    if (const int error = vdrive_bam_read(drive))
        return error;
    if (const int error = vdrive_check_writable(drive))
        return error;

    const auto old_bam = drive.bam;
    if (const int error = rebuild_bam(drive)) {
        drive.bam = old_bam;
        return error;
    }
    return vdrive_bam_write(drive);
}

int vdrive_command_format(vdrive &drive, std::string_view name_and_id)
{
    if (!drive.image)
        return dos_not_ready;
    if (drive.image->read_only)
        return dos_write_protected;

    const std::size_t comma = name_and_id.rfind(',');
    const std::string_view name = comma == 0 ? " " : name_and_id.substr(0, comma);
    std::string id{comma == std::string_view::npos ? "" : name_and_id.substr(comma + 1)};
    id.resize(sizeof(disk_id), ' ');

    // A file that is closed later would enter itself in the new directory.
    vdrive_close_all_channels(drive);
    if (const int error = block_write(*drive.image, drive.layout->directory, {0, 0xff}))
        return error;
    vdrive_bam_create_empty(drive, name, id);
    if (const int error = vdrive_bam_write(drive))
        return error;
    return vdrive_command_validate(drive);
}
