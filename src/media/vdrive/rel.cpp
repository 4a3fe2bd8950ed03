#include "media/vdrive/rel.h"

#include "media/vdrive/bam.h"
#include "media/vdrive/dir.h"
#include "media/vdrive/logs.h"

#include <algorithm>
#include <tuple>

namespace
{

// Offsets in a side sector.
constexpr std::size_t side_number = 2;
constexpr std::size_t side_record_length = 3;
constexpr std::size_t side_group_list = 4;
constexpr std::size_t side_data_list = 16;

// A super side sector lists the first side sector of each group.
constexpr std::size_t super_mark_offset = 2;
constexpr std::size_t super_group_list = 3;
constexpr uint8_t super_mark = 0xfe;

constexpr std::size_t blocks_per_side_sector = 120;
constexpr std::size_t side_sectors_per_group = 6;
constexpr std::size_t max_groups = 126;
constexpr uint8_t fresh_record_mark = 0xff;

bool is_record_length(unsigned length)
{
    return length >= 1 && length <= block_data_size;
}

std::size_t block_count(const vdrive_rel_file &file)
{
    return file.data_blocks.size() + file.side_sectors.size() + (file.super_side_sector.track != 0);
}

// Reading the index

int unreadable_side_sector(int error)
{
    log_error(vdrive_logs.rel, "Cannot read side sector.");
    return error;
}

// `chain` serves all groups, so that no side sector counts twice.
int read_group(const vdrive &drive, vdrive_rel_file &file, block_chain &chain)
{
    for (std::size_t number = 0; number < side_sectors_per_group && chain.next.track != 0; ++number) {
        if (!block_chain_step(chain, *drive.image))
            return unreadable_side_sector(chain.error);

        // Every side sector before this one must be full, and every group.
        if (chain.data[side_number] != number || file.side_sectors.size() % side_sectors_per_group != number ||
            file.data_blocks.size() != file.side_sectors.size() * blocks_per_side_sector) {
            log_error(vdrive_logs.rel, "Side sector number do not match.");
            return dos_illegal_system_block;
        }
        file.side_sectors.push_back(chain.current);

        const std::size_t end = block_link_size + block_used_data(chain.data).size();
        for (std::size_t at = side_data_list; at + 2 <= end && chain.data[at] != 0; at += 2)
            file.data_blocks.push_back(block_link(chain.data, at));
    }
    return dos_ok;
}

int vdrive_rel_read_side_sectors(const vdrive &drive, vdrive_rel_file &file)
{
    block_chain chain{block_link(file.slot.entry, dir_entry_side_sector)};
    disk_sector first;
    if (const int error = block_read(*drive.image, chain.next, first))
        return unreadable_side_sector(error);
    if (first[super_mark_offset] != super_mark)
        return read_group(drive, file, chain);

    file.super_side_sector = chain.next;
    for (std::size_t group = 0; group < max_groups; ++group) {
        chain.next = block_link(first, super_group_list + 2 * group);
        if (chain.next.track == 0)
            break;
        if (const int error = read_group(drive, file, chain))
            return error;
    }
    return dos_ok;
}

int vdrive_rel_count_records(const vdrive &drive, vdrive_rel_file &file)
{
    disk_sector last;
    if (file.data_blocks.empty() || block_read(*drive.image, file.data_blocks.back(), last) != dos_ok) {
        log_error(vdrive_logs.rel, "Cannot read relative file data sector.");
        return dos_illegal_block;
    }
    const std::size_t size = (file.data_blocks.size() - 1) * block_data_size + block_used_data(last).size();
    file.record_max = size / file.record_length;
    return dos_ok;
}

// Records

enum class direction { load, store };

// A record lies in one block or two.
int transfer_record(vdrive &drive, const vdrive_rel_file &file, std::span<uint8_t> record, direction way)
{
    std::size_t offset = std::size_t{file.record} * file.record_length;
    while (!record.empty()) {
        const block_address block = file.data_blocks[offset / block_data_size];
        disk_sector data;
        if (block_read(*drive.image, block, data) != dos_ok) {
            log_error(vdrive_logs.rel, "Cannot read track %i sector %i.", block.track, block.sector);
            return dos_illegal_block;
        }
        const auto rest = std::span{data}.subspan(block_link_size + offset % block_data_size);
        const std::size_t count = std::min(rest.size(), record.size());
        if (way == direction::load) {
            std::copy_n(rest.begin(), count, record.begin());
        } else {
            std::copy_n(record.begin(), count, rest.begin());
            if (const int error = block_write(*drive.image, block, data))
                return error;
        }
        record = record.subspan(count);
        offset += count;
    }
    return dos_ok;
}

int load_record(vdrive &drive, vdrive_rel_file &file)
{
    if (!file.record_data.empty())
        return dos_ok;
    byte_vector record(file.record_length);
    const int error = transfer_record(drive, file, record, direction::load);
    if (error == dos_ok)
        file.record_data = std::move(record);
    return error;
}

void select_record(vdrive_rel_file &file, unsigned record, unsigned position)
{
    file.record = record;
    file.position = position;
    file.record_data.clear();
    file.record_written = false;
}

// Growing

// Fills what lies beyond the file's records, in the data block with that index, with fresh ones.
void fill_with_fresh_records(const vdrive_rel_file &file, std::size_t index, disk_sector &data)
{
    const std::size_t used = std::size_t{file.record_max} * file.record_length;
    const std::size_t start = index * block_data_size;
    for (std::size_t offset = std::max(used, start); offset < start + block_data_size; ++offset)
        data[block_link_size + offset - start] = offset % file.record_length == 0 ? fresh_record_mark : 0;
}

// The data block with that index is in the file's lists already, but `record_max` does not count its records yet.
int write_new_data_block(vdrive &drive, vdrive_rel_file &file, std::size_t index)
{
    const unsigned records = (index + 1) * block_data_size / file.record_length;
    const unsigned last_used = records * file.record_length - index * block_data_size + 1;

    disk_sector data{};
    fill_with_fresh_records(file, index, data);
    block_set_link(data, {0, last_used});
    if (const int error = block_write(*drive.image, file.data_blocks[index], data))
        return error;

    if (index > 0) {
        const block_address previous = file.data_blocks[index - 1];
        if (const int error = block_read(*drive.image, previous, data))
            return error;
        fill_with_fresh_records(file, index - 1, data);
        block_set_link(data, file.data_blocks[index]);
        if (const int error = block_write(*drive.image, previous, data))
            return error;
    }
    file.record_max = records;
    return dos_ok;
}

std::size_t side_sectors_for(std::size_t data_blocks)
{
    return (data_blocks + blocks_per_side_sector - 1) / blocks_per_side_sector;
}

// Whether the DOS lets a file have that many data blocks, and whether this disk could hold them even if it were empty.
// It refuses a block once the file has reached its largest size, so the last block may take the file past it.
bool can_ever_hold(const vdrive &drive, std::size_t data_blocks, bool has_super)
{
    const auto blocks_taken = [&](std::size_t data) {
        return data == 0 ? 0 : data + side_sectors_for(data) + has_super;
    };
    const std::size_t max_side_sectors = side_sectors_per_group * (has_super ? max_groups : 1);
    return data_blocks == 0 || (blocks_taken(data_blocks - 1) < drive.layout->max_rel_blocks &&
                                side_sectors_for(data_blocks) <= max_side_sectors &&
                                blocks_taken(data_blocks) <= vdrive_bam_capacity(drive));
}

// Gives back the blocks beyond the first `data_blocks` data blocks, with the index blocks that only they needed.
void trim_blocks(vdrive &drive, vdrive_rel_file &file, std::size_t data_blocks)
{
    const std::size_t side_sectors = side_sectors_for(data_blocks);
    for (std::size_t index = data_blocks; index < file.data_blocks.size(); ++index)
        vdrive_bam_free_sector(drive, file.data_blocks[index]);
    for (std::size_t index = side_sectors; index < file.side_sectors.size(); ++index)
        vdrive_bam_free_sector(drive, file.side_sectors[index]);
    file.data_blocks.resize(std::min(data_blocks, file.data_blocks.size()));
    file.side_sectors.resize(std::min(side_sectors, file.side_sectors.size()));
    if (data_blocks == 0 && file.super_side_sector.track != 0) {
        vdrive_bam_free_sector(drive, file.super_side_sector);
        file.super_side_sector = {};
    }
}

// Takes the next data block from the BAM, and the side sector or super side sector that it calls for, each after the
// block before it. False when the disk has no block left; what was taken is in the file's lists all the same.
bool vdrive_rel_add_block(vdrive &drive, vdrive_rel_file &file, bool has_super)
{
    const bool is_empty = file.data_blocks.empty();
    auto block = is_empty ? vdrive_bam_alloc_first_free_sector(drive)
                          : vdrive_bam_alloc_next_free_sector(drive, file.data_blocks.back());
    if (!block)
        return false;
    file.data_blocks.push_back(*block);
    if (file.data_blocks.size() > file.side_sectors.size() * blocks_per_side_sector) {
        if (!(block = vdrive_bam_alloc_next_free_sector(drive, *block)))
            return false;
        file.side_sectors.push_back(*block);
    }
    if (is_empty && has_super) {
        if (!(block = vdrive_bam_alloc_next_free_sector(drive, *block)))
            return false;
        file.super_side_sector = *block;
    }
    return true;
}

// All the blocks, or none: a disk that cannot take the whole file keeps it as it was.
int allocate_blocks(vdrive &drive, vdrive_rel_file &file, std::size_t data_blocks, bool has_super)
{
    const std::size_t old_blocks = file.data_blocks.size();
    while (file.data_blocks.size() < data_blocks) {
        if (!vdrive_rel_add_block(drive, file, has_super)) {
            trim_blocks(drive, file, old_blocks);
            return dos_disk_full;
        }
    }
    return dos_ok;
}

// Stores up to `count` of the blocks, every `stride`th from `first` on. Gives the offset after the last.
std::size_t put_block_list(disk_sector &sector, std::size_t offset, const std::vector<block_address> &blocks,
                           std::size_t first, std::size_t count, std::size_t stride = 1)
{
    for (std::size_t index = first; index < blocks.size() && count > 0; index += stride, --count, offset += 2)
        block_set_link(sector, blocks[index], offset);
    return offset;
}

disk_sector make_side_sector(const vdrive_rel_file &file, std::size_t index)
{
    const std::size_t number = index % side_sectors_per_group;
    disk_sector sector{};
    sector[side_number] = number;
    sector[side_record_length] = file.record_length;
    put_block_list(sector, side_group_list, file.side_sectors, index - number, side_sectors_per_group);
    const unsigned end = put_block_list(sector, side_data_list, file.data_blocks, index * blocks_per_side_sector,
                                        blocks_per_side_sector);
    const bool is_last = index + 1 == file.side_sectors.size();
    block_set_link(sector, is_last ? block_address{0, end - 1} : file.side_sectors[index + 1]);
    return sector;
}

// From the last side sector back to `first_changed`, so that no link leads to one that is not written yet.
int write_index(vdrive &drive, vdrive_rel_file &file, std::size_t first_changed)
{
    if (const int error = vdrive_bam_write(drive))
        return error;
    for (std::size_t index = file.side_sectors.size(); index-- > first_changed;) {
        if (const int error = block_write(*drive.image, file.side_sectors[index], make_side_sector(file, index)))
            return error;
    }

    const bool has_super = file.super_side_sector.track != 0;
    if (has_super) {
        disk_sector super{};
        block_set_link(super, file.side_sectors.front());
        super[super_mark_offset] = super_mark;
        put_block_list(super, super_group_list, file.side_sectors, 0, max_groups, side_sectors_per_group);
        if (const int error = block_write(*drive.image, file.super_side_sector, super))
            return error;
    }

    dir_entry &entry = file.slot.entry;
    block_set_link(entry, file.data_blocks.front(), dir_entry_first_block);
    block_set_link(entry, has_super ? file.super_side_sector : file.side_sectors.front(), dir_entry_side_sector);
    dir_entry_set_blocks(entry, block_count(file));
    return vdrive_dir_write_slot(drive, file.slot);
}

// Adds the blocks that the selected record calls for. A record that the file can never reach gives 52, one that the
// disk has no room for now 72, and the file stays as it was; only a block that cannot be written leaves it part grown.
int vdrive_rel_grow(vdrive &drive, vdrive_rel_file &file)
{
    if (file.record < file.record_max)
        return dos_ok;
    const std::size_t old_blocks = file.data_blocks.size();
    // A last block that another program left short gains its missing records with the next block.
    const std::size_t wanted = std::max(
        old_blocks + 1, ((std::size_t{file.record} + 1) * file.record_length + block_data_size - 1) / block_data_size);
    const bool has_super =
        file.super_side_sector.track != 0 || (old_blocks == 0 && drive.layout->has_super_side_sector);
    if (!can_ever_hold(drive, wanted, has_super))
        return dos_file_too_large;
    if (const int error = allocate_blocks(drive, file, wanted, has_super))
        return error;

    const std::size_t last_group = old_blocks == 0 ? 0 : (side_sectors_for(old_blocks) - 1) / side_sectors_per_group;
    int error = dos_ok;
    for (std::size_t index = old_blocks; index < wanted && error == dos_ok; ++index) {
        error = write_new_data_block(drive, file, index);
        if (error != dos_ok)
            trim_blocks(drive, file, index);
    }
    if (file.data_blocks.size() == old_blocks)
        return error;
    const int index_error = write_index(drive, file, last_group * side_sectors_per_group);
    return index_error != dos_ok ? index_error : error;
}

} // namespace

int vdrive_rel_open(const vdrive &drive, vdrive_rel_file &file)
{
    file.record_length = file.slot.entry[dir_entry_record_length];
    if (!is_record_length(file.record_length))
        return dos_record_overflow;
    if (const int error = vdrive_rel_read_side_sectors(drive, file))
        return error;
    return vdrive_rel_count_records(drive, file);
}

int vdrive_rel_create(vdrive &drive, vdrive_rel_file &file)
{
    file.record_length = file.slot.entry[dir_entry_record_length];
    if (!is_record_length(file.record_length))
        return dos_record_overflow;
    file.slot.entry[dir_entry_type] |= dir_type_closed;
    if (const int error = vdrive_dir_create_slot(drive, file.slot, &file.added_directory_sector))
        return error;

    const int error = vdrive_rel_grow(drive, file);
    if (error != dos_ok)
        std::ignore = vdrive_dir_withdraw_slot(drive, file.slot, file.added_directory_sector);
    return error;
}

int vdrive_rel_position(vdrive &drive, vdrive_rel_file &file, unsigned record, unsigned position)
{
    if (position > file.record_length) {
        log_error(vdrive_logs.rel, "Position larger than record!?");
        return dos_record_overflow;
    }
    if (const int error = vdrive_rel_finish_record(drive, file))
        return error;

    select_record(file, std::max(record, 1u) - 1, std::max(position, 1u) - 1);
    if (file.record >= file.record_max)
        return file.record > 0 ? dos_no_record : dos_ok;
    return load_record(drive, file);
}

int vdrive_rel_read(vdrive &drive, vdrive_rel_file &file, uint8_t &byte)
{
    if (const int error = vdrive_rel_finish_record(drive, file))
        return error;
    if (file.record >= file.record_max)
        return dos_no_record;
    if (const int error = load_record(drive, file))
        return error;

    byte = file.record_data[file.position++];
    if (std::ranges::all_of(std::span{file.record_data}.subspan(file.position), [](uint8_t rest) { return rest == 0; }))
        select_record(file, file.record + 1, 0);
    return dos_ok;
}

int vdrive_rel_write(vdrive &drive, vdrive_rel_file &file, uint8_t byte)
{
    if (const int error = vdrive_rel_grow(drive, file))
        return error;
    if (const int error = load_record(drive, file))
        return error;
    if (file.position == file.record_length)
        return dos_record_overflow;
    file.record_data[file.position++] = byte;
    file.record_written = true;
    return dos_ok;
}

int vdrive_rel_finish_record(vdrive &drive, vdrive_rel_file &file)
{
    if (!file.record_written)
        return dos_ok;
    std::fill(file.record_data.begin() + file.position, file.record_data.end(), 0);
    const int error = transfer_record(drive, file, file.record_data, direction::store);
    select_record(file, file.record + 1, 0);
    return error;
}
