/*
 * Keeps the map of free and used blocks of a disk image, and hands out, frees and counts blocks by
 * it. `drive.bam` holds the BAM sectors one after another in the order of the layout's list;
 * vdrive_bam_read fills it, and changes stay in memory until vdrive_bam_write. The place of a
 * track's entry depends on the format and comes from vdrive_bam_get_track_entry. Single blocks
 * change state in set_block_free, which keeps count and bit map in step. The allocators search by
 * track around the directory, while the chain functions follow the links in the blocks themselves.
 */
#include "media/vdrive/bam.h"

#include "core/cbm_dos.h"
#include "media/vdrive/command.h"
#include "media/vdrive/hooks.h"
#include "media/vdrive/logs.h"

#include <algorithm>
#include <ranges>

namespace
{

constexpr unsigned tracks_per_side_1541 = 35;
constexpr unsigned tracks_per_bam_sector_1581 = 40;
constexpr unsigned tracks_per_bam_sector_8050 = 50;
constexpr std::size_t disk_id_text_size = 5;

// Offsets in a BAM sector.
constexpr std::size_t format_byte = 2;
constexpr std::size_t double_sided_flag_1571 = 3;
constexpr std::size_t second_side_counts_1571 = 0xdd;
constexpr std::size_t extra_tracks_1541 = 0xc0;
constexpr std::size_t entries_1581 = 16;
constexpr std::size_t first_track_8050 = 4;
constexpr std::size_t end_track_8050 = 5;
constexpr std::size_t entries_8050 = 6;

// Where in `bam` a track's count of free blocks and its bit map are. A set bit is a free block.
struct track_entry {
    std::size_t count;
    std::size_t map;
};

// For the formats where the bit map directly follows the count.
constexpr track_entry entry_at(std::size_t offset)
{
    return {offset, offset + 1};
}

// Each BAM sector of an 8050 or 8250 says which tracks it covers.
std::optional<track_entry> find_entry_8050(const vdrive &drive, unsigned track)
{
    // Sector 0 of the buffer is the disk header, which has no entries.
    for (std::size_t index = 1; index < drive.layout->bam_sectors.size(); ++index) {
        const std::size_t sector = index * disk_sector_size;
        const unsigned first = drive.bam[sector + first_track_8050];
        // The range comes from the disk, so it is cut to the 50 entries that fit: the last one
        // ends at 6 + 5 * 50 = 256, the end of the sector. Track 53, in a second BAM sector that
        // begins at track 51, has its count at 512 + 6 + 10 = 528.
        const unsigned end = std::min<unsigned>(drive.bam[sector + end_track_8050], first + tracks_per_bam_sector_8050);
        if (track >= first && track < end)
            return entry_at(sector + entries_8050 + 5 * (track - first));
    }
    return std::nullopt;
}

std::optional<track_entry> vdrive_bam_get_track_entry(const vdrive &drive, unsigned track)
{
    switch (drive.layout->format) {
    case vdrive_image_format::d80:
    case vdrive_image_format::d82: return find_entry_8050(drive, track);
    case vdrive_image_format::d81: {
        // Track 40 is the last entry of buffer sector 1, at 256 + 16 + 234 = 506, and track 41 the
        // first of sector 2, at 528. Tracks count from 1; a 0 would wrap in the subtraction.
        const std::size_t sector = 1 + (track - 1) / tracks_per_bam_sector_1581;
        return entry_at(sector * disk_sector_size + entries_1581 + 6 * ((track - 1) % tracks_per_bam_sector_1581));
    }
    default:
        if (track <= tracks_per_side_1541)
            return entry_at(4 * track);
        const unsigned extra = track - tracks_per_side_1541 - 1;
        // The second side keeps its counts at the end of the first sector and its maps, three
        // bytes each, in the second. Track 36 has its count at $dd and its map at 256; track 70
        // has them at $ff and 358.
        if (drive.layout->format == vdrive_image_format::d71)
            return track_entry{second_side_counts_1571 + extra, disk_sector_size + 3 * extra};
        return entry_at(extra_tracks_1541 + 4 * extra);
    }
}

// Gives 0 for a track beyond the disk, so that no sector number there is in range.
unsigned vdrive_get_max_sectors(const vdrive &drive, unsigned track)
{
    return track <= drive.num_tracks ? disk_geometry_sectors(disk_geometry_of(drive.image->type), track) : 0;
}

// Gives true only if the block changed state. A block off the disk, a track without an entry and a
// block already in the wanted state all give false, which is how an allocator learns that a block
// is taken.
bool set_block_free(vdrive &drive, block_address block, bool free)
{
    const unsigned sectors = vdrive_get_max_sectors(drive, block.track);
    if (block.sector >= sectors)
        return false;
    const auto entry = vdrive_bam_get_track_entry(drive, block.track);
    if (!entry)
        return false;
    // Sector 10 is bit 2 of the second map byte.
    const auto is_free = [&](unsigned sector) { return (drive.bam[entry->map + sector / 8] >> sector % 8 & 1) != 0; };
    if (is_free(block.sector) == free)
        return false;
    // The bit is known to differ from the wanted state, so flipping it is enough.
    drive.bam[entry->map + block.sector / 8] ^= 1 << block.sector % 8;

    // Some tools leave the count wrong, and stepping it could make it wrap.
    drive.bam[entry->count] = std::ranges::count_if(std::views::iota(0u, sectors), is_free);
    return true;
}

// Once round the track. A damaged BAM may call its own sectors free; they are never handed out.
std::optional<block_address> allocate_on_track(vdrive &drive, unsigned track, unsigned first_sector = 0)
{
    // A track off the disk has no sectors, so the loop does not run and the remainder is never
    // taken by zero.
    const unsigned sectors = vdrive_get_max_sectors(drive, track);
    for (unsigned tried = 0; tried < sectors; ++tried) {
        const block_address block{track, (first_sector + tried) % sectors};
        if (std::ranges::count(drive.layout->bam_sectors, block) == 0 && vdrive_bam_allocate_sector(drive, block))
            return block;
    }
    return std::nullopt;
}

// From a track to the edge of the disk, in steps of 1 or -1.
std::optional<block_address> allocate_outwards(vdrive &drive, unsigned track, int step)
{
    for (; track >= 1 && track <= drive.num_tracks; track += step) {
        if (const auto block = allocate_on_track(drive, track))
            return block;
    }
    return std::nullopt;
}

// A view into the buffer, not a copy: what is written to it changes `drive.bam`.
std::span<uint8_t, disk_sector_size> bam_sector(vdrive &drive, std::size_t index)
{
    return std::span{drive.bam}.subspan(index * disk_sector_size).first<disk_sector_size>();
}

// Writes just the characters given, with no padding and no check of the room left.
void put_text(std::span<uint8_t> sector, std::size_t offset, std::string_view text)
{
    std::ranges::copy(text, sector.begin() + offset);
}

void create_bam_sectors_1581(vdrive &drive)
{
    // The ID is copied from the header sector, so the name and ID must have been set before this
    // runs.
    const std::size_t id = drive.layout->id_offset;
    for (std::size_t index = 1; index <= 2; ++index) {
        const auto sector = bam_sector(drive, index);
        block_set_link(sector, index == 1 ? drive.layout->bam_sectors[2] : block_address{0, 0xff});

        // The format and its complement, the ID, and the flags that have writes verified and headers checked.
        const uint8_t fields[] = {'D', 0xbb, drive.bam[id], drive.bam[id + 1], 0xc0};
        std::ranges::copy(fields, sector.begin() + format_byte);
    }
}

// The header, the BAM sectors and the directory form one chain.
void create_bam_sectors_8050(vdrive &drive)
{
    const auto sectors = drive.layout->bam_sectors;
    // Replaces the link to the directory that vdrive_bam_create_empty set; here the last BAM
    // sector carries that link.
    block_set_link(drive.bam, sectors[1]);
    for (std::size_t index = 1; index < sectors.size(); ++index) {
        const auto sector = bam_sector(drive, index);
        const unsigned first_track = 1 + (index - 1) * tracks_per_bam_sector_8050;
        block_set_link(sector, index + 1 < sectors.size() ? sectors[index + 1] : drive.layout->directory);
        sector[format_byte] = 'C';
        sector[first_track_8050] = first_track;
        // The end is one past the last track. With 77 tracks the sectors cover 1 up to 51 and 51
        // up to 78.
        sector[end_track_8050] = std::min(first_track + tracks_per_bam_sector_8050, drive.num_tracks + 1);
    }
}

} // namespace

int vdrive_bam_read(vdrive &drive)
{
    // Stays false if any sector fails, since the buffer may then hold a mixture of old and new
    // sectors.
    drive.bam_valid = false;
    for (std::size_t index = 0; const block_address block : drive.layout->bam_sectors) {
        const int result = disk_image_read_sector(*drive.image, bam_sector(drive, index++), block.track, block.sector);
        // A negative result becomes "not ready"; a positive one is passed on as the DOS error.
        if (result != dos_ok)
            return result < 0 ? dos_not_ready : result;
    }
    drive.bam_valid = true;
    return dos_ok;
}

int vdrive_bam_write(vdrive &drive)
{
    if (const int error = vdrive_check_writable(drive))
        return error;
    int error = dos_ok;
    for (std::size_t index = 0; const block_address block : drive.layout->bam_sectors) {
        // A failure does not stop the loop, so the remaining sectors are still written.
        if (disk_image_write_sector(*drive.image, bam_sector(drive, index++), block.track, block.sector) < 0)
            error = dos_write_verify;
    }
    return error;
}

void vdrive_bam_reread(unsigned unit)
{
    vdrive *const drive = attach_get_vdrive(unit);
    if (drive && drive->image && vdrive_bam_read(*drive) != dos_ok)
        log_error(vdrive_logs.core, "Cannot access BAM.");
}

std::optional<disk_id> vdrive_bam_get_disk_id(unsigned unit)
{
    const vdrive *const drive = attach_get_vdrive(unit);
    if (!drive)
        return std::nullopt;
    return disk_id{drive->bam[drive->layout->id_offset], drive->bam[drive->layout->id_offset + 1]};
}

// Changes only the buffer; the image keeps the old ID until the BAM is written.
void vdrive_bam_set_disk_id(unsigned unit, disk_id id)
{
    if (vdrive *const drive = attach_get_vdrive(unit))
        std::ranges::copy(id, &drive->bam[drive->layout->id_offset]);
}

std::string vdrive_bam_disk_name(const vdrive &drive)
{
    return std::string(text_of(drive.bam).substr(drive.layout->name_offset, sizeof(cbm_padded_name)));
}

// Five bytes: the two of the ID, one between, and the two of the DOS type.
std::string vdrive_bam_disk_id_text(const vdrive &drive)
{
    return std::string(text_of(drive.bam).substr(drive.layout->id_offset, disk_id_text_size));
}

// The name is padded and replaces the old one in full, but an ID text shorter than five characters
// leaves the remaining bytes as they were.
void vdrive_bam_set_disk_name(vdrive &drive, std::string_view name, std::string_view id_text)
{
    put_text(drive.bam, drive.layout->name_offset, text_of(cbm_dos_make_padded_name(name)));
    put_text(drive.bam, drive.layout->id_offset, id_text.substr(0, disk_id_text_size));
}

bool vdrive_bam_allocate_sector(vdrive &drive, block_address block)
{
    return set_block_free(drive, block, false);
}

bool vdrive_bam_free_sector(vdrive &drive, block_address block)
{
    return set_block_free(drive, block, true);
}

std::optional<block_address> vdrive_bam_alloc_first_free_sector(vdrive &drive)
{
    const unsigned centre = drive.layout->directory.track;
    // Looks at one track below and one above the directory, then two and so on: 17, 19, 16, 20
    // around track 18. Tracks below 1 are skipped by the test of the distance, and those past the
    // end have no sectors.
    for (unsigned distance = 1; distance < drive.num_tracks; ++distance) {
        if (const auto block = distance < centre ? allocate_on_track(drive, centre - distance) : std::nullopt)
            return block;
        if (const auto block = allocate_on_track(drive, centre + distance))
            return block;
    }
    return std::nullopt;
}

std::optional<block_address> vdrive_bam_alloc_next_free_sector(vdrive &drive, block_address current)
{
    const unsigned centre = drive.layout->directory.track;
    // The search below has a side of the directory to keep to, and a block on the directory track
    // itself has none.
    if (current.track == centre)
        return std::nullopt;

    // The DOS steps back by one when the interleave carries it round the track.
    const unsigned sectors = vdrive_get_max_sectors(drive, current.track);
    unsigned sector = current.sector + drive.layout->interleave;
    // With 21 sectors and an interleave of 10, sector 15 leads to 25, then 4, then 3. Sector 11
    // leads to exactly 0 and stays there, as the maximum keeps the subtraction from wrapping.
    if (sector >= sectors)
        sector = std::max(sector - sectors, 1u) - 1;

    // Keeps a file on its side of the directory as long as possible. From track 20 with the
    // directory on 18 it tries 20 and up, then 19 and up, and last 17 down to 1. The directory
    // track is never tried.
    const int outwards = current.track < centre ? -1 : 1;
    auto block = allocate_on_track(drive, current.track, sector);
    if (!block)
        block = allocate_outwards(drive, current.track, outwards);
    if (!block)
        block = allocate_outwards(drive, centre + outwards, outwards);
    if (!block)
        block = allocate_outwards(drive, centre - outwards, -outwards);
    return block;
}

// The 1571 format has a second such track, the one that holds its second BAM sector.
bool vdrive_is_directory_track(const vdrive &drive, unsigned track)
{
    const vdrive_layout &layout = *drive.layout;
    return track == layout.directory.track ||
           (layout.format == vdrive_image_format::d71 && track == layout.bam_sectors[1].track);
}

// Adds up the stored counts without comparing them with the bit maps.
unsigned vdrive_bam_free_block_count(const vdrive &drive)
{
    unsigned blocks = 0;
    for (unsigned track = 1; track <= drive.num_tracks; ++track) {
        const auto entry = vdrive_bam_get_track_entry(drive, track);
        if (entry && !vdrive_is_directory_track(drive, track))
            blocks += drive.bam[entry->count];
    }
    return blocks;
}

unsigned vdrive_bam_capacity(const vdrive &drive)
{
    unsigned blocks = 0;
    for (unsigned track = 1; track <= drive.num_tracks; ++track) {
        if (!vdrive_is_directory_track(drive, track))
            blocks += vdrive_get_max_sectors(drive, track);
    }
    // BAM sectors on other tracks hold no file data and are taken off. Those on a directory track
    // were not added in the first place.
    return blocks - std::ranges::count_if(drive.layout->bam_sectors, [&](block_address block) {
               return !vdrive_is_directory_track(drive, block.track);
           });
}

// Frees everything, the blocks of the BAM and the directory included, so those have to be
// allocated again afterwards. On an 8050 or 8250 the track ranges must already be in the BAM
// sectors, or no entry is found.
void vdrive_bam_free_all(vdrive &drive)
{
    // 21 sectors need three bytes and 40 need five. The size for track 1 is used on every track.
    const std::size_t map_size = (vdrive_get_max_sectors(drive, 1) + 7) / 8;
    for (unsigned track = 1; track <= drive.num_tracks; ++track) {
        if (const auto entry = vdrive_bam_get_track_entry(drive, track)) {
            // Clearing first leaves the bits past a track's last sector at 0, since the loop below
            // sets bits only for sectors that exist.
            drive.bam[entry->count] = 0;
            std::fill_n(drive.bam.begin() + entry->map, map_size, 0);
        }
        for (unsigned sector = 0; sector < vdrive_get_max_sectors(drive, track); ++sector)
            vdrive_bam_free_sector(drive, {track, sector});
    }
}

// Lays out names, format marks and links but leaves counts and maps at zero, so every block counts
// as used until vdrive_bam_free_all runs.
void vdrive_bam_create_empty(vdrive &drive, std::string_view name, std::string_view id)
{
    const vdrive_layout &layout = *drive.layout;
    const std::size_t dos_type = layout.id_offset + 3;
    const std::size_t label_size = layout.format == vdrive_image_format::d81 ? 25 : 27;

    drive.bam = {};
    drive.bam_valid = true;
    block_set_link(drive.bam, layout.directory);
    // Padding goes in first, and the name, ID and DOS type are then written over it.
    std::fill_n(drive.bam.begin() + layout.name_offset, label_size, cbm_name_padding);
    vdrive_bam_set_disk_name(drive, name, id.substr(0, sizeof(disk_id)));

    switch (layout.format) {
    // The first sector differs from that of a 1541 only in this flag, hence the fall through.
    case vdrive_image_format::d71: drive.bam[double_sided_flag_1571] = 0x80; [[fallthrough]];
    case vdrive_image_format::d64:
        drive.bam[format_byte] = 'A';
        put_text(drive.bam, dos_type, "2A");
        break;
    case vdrive_image_format::d67:
        drive.bam[format_byte] = 1;
        put_text(drive.bam, dos_type - 1, "  ");
        break;
    case vdrive_image_format::d81:
        drive.bam[format_byte] = 'D';
        put_text(drive.bam, dos_type, "3D");
        create_bam_sectors_1581(drive);
        break;
    case vdrive_image_format::d80:
    case vdrive_image_format::d82:
        drive.bam[format_byte] = 'C';
        put_text(drive.bam, dos_type, "2C");
        create_bam_sectors_8050(drive);
        break;
    }
}

// Marks each block of a chain as used, up to a link to track 0. A chain that runs into itself
// meets a block already taken and ends with dos_no_block. Blocks marked before an error stay
// marked.
int vdrive_bam_allocate_chain(vdrive &drive, block_address first)
{
    for (block_chain chain{first}; chain.next.track != 0;) {
        const block_address block = chain.next;
        int error = dos_ok;
        // The check comes first because a failed allocation alone does not tell a block off the
        // disk from one in use.
        if (disk_image_check_sector(*drive.image, block.track, block.sector) < 0)
            error = dos_illegal_block;
        else if (!vdrive_bam_allocate_sector(drive, block))
            error = dos_no_block;
        else if (!block_chain_step(chain, *drive.image))
            error = chain.error;

        if (error != dos_ok) {
            vdrive_command_set_error(drive, error, block);
            return error;
        }
    }
    return dos_ok;
}

void vdrive_bam_free_chain(vdrive &drive, block_address first)
{
    block_chain chain{first};
    // Stops at the first block that cannot be freed. A chain that loops therefore ends as well, at
    // a block it has already freed.
    while (vdrive_bam_free_sector(drive, chain.next) && block_chain_step(chain, *drive.image)) {
    }
}
