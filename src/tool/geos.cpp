// GEOS files to and from the Convert format, which lays their blocks out one after another, without links: the
// directory entry, the info block, for a VLIR file its record table, and the data. In the table a record's link is
// replaced by its number of blocks and the index of its last byte. Every record but the last fills whole blocks.
#include "core/byte_reader.h"
#include "core/util.h"
#include "media/vdrive/bam.h"
#include "media/vdrive/dir.h"
#include "tool/commands.h"
#include "tool/terminal.h"
#include "tool/transfer.h"

#include <cerrno>
#include <cstring>
#include <tuple>

namespace
{

// A record table ends with this pair. Any other with track 0 is a record that is empty.
constexpr block_address end_of_records{0, 0};
// As a block's link, track 0 marks the end of a chain and the second byte is the index of the last
// byte in use, here the last one of the sector.
constexpr block_address whole_last_block{0, 0xff};
// The table has one byte for a record's number of blocks, so a longer record cannot be expressed.
constexpr unsigned max_record_blocks = 255;

void pad_to_whole_blocks(byte_vector &bytes)
{
    // Rounds up to a multiple of block_data_size and leaves an exact multiple, or nothing at all,
    // as it is. With 254 data bytes to a block, 100 bytes grow to 254 and 255 grow to 508.
    bytes.resize((bytes.size() + block_data_size - 1) / block_data_size * block_data_size);
}

void append_without_link(byte_vector &bytes, byte_view block)
{
    // A directory entry also starts with room for a link, so the same offset serves for entries
    // and for whole blocks.
    bytes.insert(bytes.end(), block.begin() + block_link_size, block.end());
    pad_to_whole_blocks(bytes);
}

bool check_structure(const dir_entry &entry)
{
    const cbm_file_type type = dir_entry_get_type(entry);
    // The range relies on the order of cbm_file_type, where deleted files come before seq and
    // relative files after usr.
    if (type >= cbm_file_type::seq && type <= cbm_file_type::usr &&
        entry[dir_entry_geos_structure] <= geos_structure_vlir)
        return true;
    tool_print_error("Unknown GEOS-File structure\n");
    return false;
}

// From the disk

int append_records(const disk_image &image, const disk_sector &links, byte_vector &convert)
{
    // Starts zeroed, so the places after the last record already read as end_of_records.
    disk_sector table{};
    byte_vector data;
    for (std::size_t at = block_link_size; at < links.size() && block_link(links, at) != end_of_records; at += 2) {
        block_chain chain{block_link(links, at)};
        unsigned blocks = 0;
        for (; block_chain_step(chain, image); ++blocks) {
            const byte_view used = block_used_data(chain.data);
            // Padding comes before a block is added, not after it, so the last block of the last
            // record stays short. A record ending with 100 bytes gets its 154 bytes of filling
            // only when another block follows.
            pad_to_whole_blocks(data);
            data.insert(data.end(), used.begin(), used.end());

            // A block without data has its place all the same.
            if (used.empty())
                data.resize(data.size() + block_data_size);
        }
        if (chain.error != dos_ok)
            return chain.error;
        // Checked before the count goes into its single byte, where 256 would not fit.
        if (blocks > max_record_blocks)
            return dos_file_too_large;
        // After the last block, chain.next holds that block's own link, whose second byte is the
        // index of its last byte. The pair goes to the same offset the record had in the original
        // table, so record numbers do not change.
        block_set_link(table, {blocks, chain.next.sector}, at);
    }
    // The table precedes the data in the output but is complete only after every chain has been
    // followed, which is why the data is gathered separately.
    append_without_link(convert, table);
    convert.insert(convert.end(), data.begin(), data.end());
    return dos_ok;
}

std::optional<byte_vector> tool_geos_write_convert_file(const disk_image &image, const dir_entry &entry,
                                                        const char *name)
{
    byte_vector convert;
    append_without_link(convert, entry);

    disk_sector block;
    if (const int error = block_read(image, block_link(entry, dir_entry_geos_info_block), block)) {
        tool_print_error("Cannot read input file info block `%s': %s.\n", name, cbm_dos_error_text(error));
        return std::nullopt;
    }
    append_without_link(convert, block);

    // For a VLIR file this block is the record table. For a sequential file the read only tests
    // that the data can be reached, as the chain is then read again from `first`.
    const block_address first = block_link(entry, dir_entry_first_block);
    if (const int error = block_read(image, first, block)) {
        tool_print_error("Cannot read input file data `%s': %s.\n", name, cbm_dos_error_text(error));
        return std::nullopt;
    }
    if (!check_structure(entry))
        return std::nullopt;

    const bool is_vlir = entry[dir_entry_geos_structure] == geos_structure_vlir;
    // `block` must still hold the first block here, since append_records takes its record links
    // from it.
    if (const int error =
            is_vlir ? append_records(image, block, convert) : block_chain_read_data(image, first, convert)) {
        tool_print_error("Cannot read input file data block `%s': %s.\n", name, cbm_dos_error_text(error));
        return std::nullopt;
    }
    return convert;
}

// To the disk

// A file's blocks in the order in which they are allocated: the info block, the first block, and all the others.
struct geos_file {
    // The link at `offset` in one block leads to another, both given by their index.
    struct link {
        // Blocks are named by index because their disk addresses are unknown until store_geos_file
        // has allocated them.
        std::size_t from;
        std::size_t offset;
        std::size_t to;
    };

    dir_entry entry{};
    // Until the links are resolved, each block from add_chain carries an end marker, even in the
    // middle of a chain.
    std::vector<disk_sector> blocks;
    std::vector<link> links;
};

// These two indexes hold because tool_geos_read_convert_file adds the info block before anything
// else, and the record table or first data block right after it.
constexpr std::size_t info_block_index = 0;
constexpr std::size_t first_block_index = 1;

// Even no data takes one block.
void add_chain(geos_file &file, byte_view data)
{
    do {
        const byte_view part = data.first(std::min<std::size_t>(data.size(), block_data_size));
        data = data.subspan(part.size());
        disk_sector &block = file.blocks.emplace_back();
        // The index of the last byte counts the link, so 254 bytes give 255, 100 give 101 and none
        // give 1. In a block that has a successor, store_geos_file overwrites this marker.
        block_set_link(block, {0, static_cast<unsigned>(part.size()) + 1});
        std::ranges::copy(part, block.begin() + block_link_size);
        // The successor does not exist yet; its index is the present size, as the next pass
        // appends it.
        if (!data.empty())
            file.links.push_back({file.blocks.size() - 1, 0, file.blocks.size()});
    } while (!data.empty());
}

void add_records(geos_file &file, byte_reader &in)
{
    disk_sector table{};
    in.read(std::span{table}.subspan(block_link_size));
    // This becomes the record table on the disk, so the info block must already be in place for it
    // to land at first_block_index.
    block_set_link(file.blocks.emplace_back(), whole_last_block);

    for (std::size_t at = block_link_size; at < table.size() && block_link(table, at) != end_of_records; at += 2) {
        const auto [blocks, last_index] = block_link(table, at);
        if (blocks == 0) {
            // An empty record has no chain to link to, so its marker is copied as it is and the
            // record keeps its number.
            block_set_link(file.blocks[first_block_index], {0, last_index}, at);
            continue;
        }
        // An index of 101 means 100 bytes of data, after the link. The lower bound of 1 keeps an
        // index of 0 from wrapping around to a huge length.
        const std::size_t in_last_block = std::max(last_index, 1u) - 1;
        // Must come before add_chain, while the size is still the index that the record's first
        // block will get.
        file.links.push_back({first_block_index, at, file.blocks.size()});
        // Three blocks with a last index of 101 take 2 * 254 + 100 = 608 bytes; the skip then
        // passes over 154 bytes of padding, or fewer where the file ends early.
        add_chain(file, in.take((blocks - 1) * block_data_size + in_last_block));
        in.skip(std::min(block_data_size - in_last_block, in.remaining()));
    }
}

std::optional<geos_file> tool_geos_read_convert_file(const std::string &name, byte_view convert)
{
    byte_reader in{convert};
    geos_file file;
    in.read(std::span{file.entry}.subspan(block_link_size));
    in.seek(block_data_size);
    // Exactly one block is taken, so add_chain makes a single block whose link marks all of it as
    // used.
    add_chain(file, in.take(block_data_size));
    // A file that is too short goes on to the end-of-file message below instead of being blamed
    // for its structure.
    if (in.ok() && !check_structure(file.entry))
        return std::nullopt;

    if (file.entry[dir_entry_geos_structure] == geos_structure_vlir)
        add_records(file, in);
    else
        add_chain(file, in.rest());
    if (!in.ok()) {
        tool_print_error("Cannot read file `%s': unexpected EOF encountered.\n", name.c_str());
        return std::nullopt;
    }
    return file;
}

// `places` receives the blocks that are allocated.
int store_geos_file(vdrive &drive, geos_file &file, std::vector<block_address> &places)
{
    while (places.size() < file.blocks.size()) {
        const auto block = places.empty() ? vdrive_bam_alloc_first_free_sector(drive)
                                          : vdrive_bam_alloc_next_free_sector(drive, places.back());
        // The blocks allocated so far stay in `places`, from which the caller frees them.
        if (!block)
            return dos_disk_full;
        places.push_back(*block);
    }
    // Every address is known by now, so the indexes can become real links, in chains and in the
    // record table alike.
    for (const geos_file::link &link : file.links)
        block_set_link(file.blocks[link.from], places[link.to], link.offset);
    for (std::size_t index = 0; index < places.size(); ++index) {
        if (const int error = block_write(*drive.image, places[index], file.blocks[index]))
            return error;
    }
    if (const int error = vdrive_bam_write(drive))
        return error;

    // The directory entry is created last, after the data and the block map are written, so a
    // failure before this point leaves no entry that leads to unfinished data.
    dir_slot slot{file.entry, {}};
    slot.entry[dir_entry_type] |= dir_type_closed;
    // The addresses that came with the Convert file belong to another disk and are replaced. The
    // block count includes the info block and a VLIR file's table.
    block_set_link(slot.entry, places[info_block_index], dir_entry_geos_info_block);
    block_set_link(slot.entry, places[first_block_index], dir_entry_first_block);
    dir_entry_set_blocks(slot.entry, places.size());
    return vdrive_dir_create_slot(drive, slot);
}

} // namespace

tool_result cmd_geosread(tool_words words)
{
    const tool_file_argument source = tool_parse_unit_prefix(words[1]);
    dir_slot slot;
    if (const tool_result result = tool_find_source(source, slot); result != tool_result::ok)
        return result;

    tool_print("Reading file `%s' from unit %d.\n", source.name.c_str(), source.unit.number);
    const auto convert = tool_geos_write_convert_file(*source.unit.image, slot.entry, source.name.c_str());
    if (!convert)
        return tool_result::read_failed;
    const std::string destination = words.size() > 2 ? words[2] : tool_host_name(slot.entry);
    return tool_save_host_file(destination, *convert) < 0 ? tool_output_failed(destination) : tool_result::ok;
}

tool_result cmd_geoswrite(tool_words words)
{
    tool_unit &unit = tool_current_unit();
    if (const tool_result ready = tool_check_changeable(&unit); ready != tool_result::ok)
        return ready;
    const auto convert = util_read_file(words[1]);
    if (!convert) {
        tool_print_error("Cannot read file `%s': %s.\n", words[1].c_str(), std::strerror(errno));
        return tool_result::cannot_read_file;
    }
    // It is the file that cannot be read, not the disk.
    auto file = tool_geos_read_convert_file(words[1], *convert);
    if (!file)
        return tool_result::cannot_read_file;
    // The name on the disk comes from the entry inside the Convert file, not from the host file's
    // name.
    if (!tool_can_create(unit, dir_entry_get_name(file->entry))) {
        tool_print_error("Cannot open `%s' for writing on image.\n", util_split_path(words[1]).name.c_str());
        return tool_result::write_failed;
    }

    std::vector<block_address> places;
    const int error = store_geos_file(unit.drive, *file, places);
    if (tool_report(unit, error) == tool_result::ok)
        return tool_result::ok;

    tool_print_error(error == dos_disk_full ? "Disk full\n" : "Internal error.\n");
    // store_geos_file may have written the block map before it failed, so the freed blocks must be
    // written back too. That result is ignored because the command fails in either case.
    for (const block_address block : places)
        vdrive_bam_free_sector(unit.drive, block);
    std::ignore = vdrive_bam_write(unit.drive);
    return tool_result::write_failed;
}
