/*
 * Converts between plain bytes and GCR, lays out whole sectors as track bytes, and finds, reads
 * and replaces sectors in a track. A track is treated as a ring: searches and block access wrap
 * from its last byte to its first. To reach a sector, the code looks for a sync followed by the
 * right header, then for the next sync, behind which the data block begins. Reading and writing
 * share that search, and both work on groups of four plain or five coded bytes.
 */
#include "media/disk/gcr.h"

#include "core/cbm_dos.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace
{

constexpr std::array<uint8_t, 16> codes{0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                        0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15};

// A code that no nibble has decodes to 0.
constexpr std::array<uint8_t, 32> nibbles = [] {
    std::array<uint8_t, 32> table{};
    for (uint8_t nibble = 0; nibble < codes.size(); ++nibble)
        table[codes[nibble]] = nibble;
    return table;
}();

constexpr std::size_t plain_group_size = 4;
constexpr std::size_t coded_group_size = 5;
// Holds only while the block's size is a multiple of four; put_coded() and gcr_decode_data_block()
// rely on that as well.
constexpr std::size_t coded_data_block_size = sizeof(gcr_data_block) / plain_group_size * coded_group_size;

constexpr uint8_t sync_byte = 0xff;
constexpr uint8_t gap_byte = 0x55;
constexpr uint8_t header_mark = 0x08;
constexpr uint8_t header_filler = 0x0f;
constexpr uint8_t damaged_mark = 0xff;

constexpr std::size_t sync_size = 5;
constexpr std::size_t header_gap_size = 9;
constexpr std::size_t sector_gap_size = 6;
constexpr std::size_t sync_search_limit = 500;

constexpr std::size_t data_checksum_index = 1 + disk_sector_size;

using plain_group = std::array<uint8_t, plain_group_size>;

// These two give what is left of `out`.
std::span<uint8_t> put_run(std::span<uint8_t> out, uint8_t value, std::size_t count)
{
    std::ranges::fill(out.first(count), value);
    return out.subspan(count);
}

// The length of `plain` must be a multiple of four, and `out` needs five bytes for every four.
std::span<uint8_t> put_coded(std::span<uint8_t> out, std::span<const uint8_t> plain)
{
    for (; !plain.empty(); plain = plain.subspan(plain_group_size), out = out.subspan(coded_group_size))
        gcr_encode_4_to_5(plain.first<plain_group_size>(), out.first<coded_group_size>());
    return out;
}

// The block is the mark, the sector's data and the XOR of that data; the bytes left over are zero.
gcr_data_block make_data_block(std::span<const uint8_t, disk_sector_size> data)
{
    gcr_data_block block{gcr_data_mark};
    std::ranges::copy(data, block.begin() + 1);
    block[data_checksum_index] = std::accumulate(data.begin(), data.end(), uint8_t{0}, std::bit_xor<uint8_t>{});
    return block;
}

// `data` must not be empty, as the position is taken modulo its size.
plain_group decode_group(std::size_t position, std::span<const uint8_t> data)
{
    std::array<uint8_t, coded_group_size> coded;
    for (uint8_t &byte : coded)
        byte = data[position++ % data.size()];
    plain_group plain;
    gcr_decode_5_to_4(coded, plain);
    return plain;
}

// A sync mark is ten or more ones. Data can hold eight in a row, so a byte $FF is not enough to make one.
bool is_in_sync(std::size_t position, std::span<const uint8_t> data)
{
    constexpr uint8_t two_ones = 0x03;
    const std::size_t size = data.size();
    // Eight ones of this byte need two more: from a following $FF, or from the last two bits of
    // the byte before. Adding `size` before subtracting 1 keeps position 0 from wrapping below
    // zero.
    return data[position % size] == sync_byte &&
           (data[(position + 1) % size] == sync_byte || (data[(position + size - 1) % size] & two_ones) == two_ones);
}

// The position of the first coded byte of the data block, if a sync follows the sector's header.
std::optional<std::size_t> find_data_block(unsigned track, unsigned sector, std::span<const uint8_t> data)
{
    const auto header = gcr_find_sector_header(track, sector, data);
    return header ? gcr_find_sync(*header, data) : std::nullopt;
}

} // namespace

// The view covers the used bytes only, and never more than the array holds. `track` counts from 1
// and is not checked here.
std::span<uint8_t> gcr_image_track(gcr_image &image, unsigned track)
{
    const std::size_t size = std::min<std::size_t>(image.track_sizes[track - 1], gcr_max_track_size);
    return std::span{image.track_data[track - 1]}.first(size);
}

// Eight nibbles become eight 5-bit codes, 40 bits in all, stored with the highest bits first. Four
// zero bytes repeat the code 01010 eight times and give $52 $94 $A5 $29 $4A.
void gcr_encode_4_to_5(std::span<const uint8_t, 4> plain, std::span<uint8_t, 5> coded)
{
    uint64_t bits = 0;
    for (const uint8_t byte : plain)
        bits = (bits << 5 | codes[byte >> 4]) << 5 | codes[byte & 0x0f];
    for (std::size_t i = coded.size(); i-- > 0; bits >>= 8)
        coded[i] = static_cast<uint8_t>(bits);
}

void gcr_decode_5_to_4(std::span<const uint8_t, 5> coded, std::span<uint8_t, 4> plain)
{
    uint64_t bits = 0;
    for (const uint8_t byte : coded)
        bits = bits << 8 | byte;
    // Each plain byte takes ten bits, and the last byte sits lowest, so the output is filled from
    // its end.
    for (std::size_t i = plain.size(); i-- > 0; bits >>= 10)
        plain[i] = static_cast<uint8_t>(nibbles[bits >> 5 & 0x1f] << 4 | nibbles[bits & 0x1f]);
}

// Writes sync, header, gap, sync, data block and gap, in that order; `out` must have room for 35
// bytes plus the coded block. An error code spoils just the part that would make a drive report
// that error.
void gcr_convert_sector_to_gcr(std::span<const uint8_t, disk_sector_size> data, std::span<uint8_t> out, unsigned track,
                               unsigned sector, uint8_t id1, uint8_t id2, int error_code)
{
    // Changed before the checksum is computed, so the header stays consistent and only the ID is
    // wrong. Equal IDs cancel out in the checksum: track 18, sector 1 then gives 18 ^ 1 = 19.
    if (error_code == dos_id_mismatch)
        id1 ^= 0xff;
    auto checksum = static_cast<uint8_t>(track ^ sector ^ id1 ^ id2);
    if (error_code == dos_read_header_checksum)
        checksum ^= 0xff;
    const uint8_t mark = error_code == dos_read_no_header ? damaged_mark : header_mark;
    // The mark, checksum, sector and track fill the first group, so a search needs to decode only
    // that one.
    const uint8_t header[] = {
        mark,          checksum,     static_cast<uint8_t>(sector), static_cast<uint8_t>(track), id2, id1,
        header_filler, header_filler};

    gcr_data_block block = make_data_block(data);
    if (error_code == dos_read_no_data)
        block[0] = damaged_mark;
    if (error_code == dos_read_data_checksum)
        block[data_checksum_index] ^= 0xff;

    out = put_run(out, sync_byte, sync_size);
    out = put_coded(out, header);
    out = put_run(out, gap_byte, header_gap_size);
    out = put_run(out, sync_byte, sync_size);
    out = put_coded(out, block);
    put_run(out, gap_byte, sector_gap_size);
}

std::optional<std::size_t> gcr_find_sector_header(unsigned track, unsigned sector, std::span<const uint8_t> data)
{
    for (std::size_t position = 0; position < data.size(); ++position) {
        // True on the last $FF of a sync, so that the header starts at the next byte.
        const bool ends_sync = is_in_sync(position, data) && data[(position + 1) % data.size()] != sync_byte;
        if (!ends_sync)
            continue;
        const plain_group header = decode_group(position + 1, data);
        // The result lies behind the first header group. With a sync in bytes 0 to 4, the group is
        // in 5 to 9 and the result is 10; from there the next sync is the data block's.
        if (header[0] == header_mark && header[2] == sector && header[3] == track)
            return (position + 1 + coded_group_size) % data.size();
    }
    return std::nullopt;
}

std::optional<std::size_t> gcr_find_sync(std::size_t position, std::span<const uint8_t> data)
{
    if (data.empty())
        return std::nullopt;
    // Gives up after 500 bytes, so that a track without a sync ends the search.
    for (const std::size_t limit = position + sync_search_limit; !is_in_sync(position, data);) {
        if (++position == limit)
            return std::nullopt;
    }
    // Steps over the sync to the first byte that is not $FF. One full turn is the limit, as a
    // track may be all ones.
    for (const std::size_t limit = position + data.size(); position < limit; ++position) {
        if (data[position % data.size()] != sync_byte)
            return position % data.size();
    }
    return std::nullopt;
}

gcr_data_block gcr_decode_data_block(std::size_t position, std::span<const uint8_t> data)
{
    gcr_data_block block;
    for (auto out = block.begin(); out != block.end(); position += coded_group_size)
        out = std::ranges::copy(decode_group(position, data), out).out;
    return block;
}

int gcr_read_sector(std::span<const uint8_t> data, std::span<uint8_t, disk_sector_size> buffer, unsigned track,
                    unsigned sector)
{
    const auto position = find_data_block(track, sector, data);
    if (!position)
        return -1;
    const gcr_data_block block = gcr_decode_data_block(*position, data);
    // Also catches a missing data block, where the sync found belongs to the next header.
    if (block[0] != gcr_data_mark)
        return -1;
    std::copy_n(block.begin() + 1, buffer.size(), buffer.begin());
    return 0;
}

int gcr_write_sector(std::span<uint8_t> data, std::span<const uint8_t, disk_sector_size> buffer, unsigned track,
                     unsigned sector)
{
    // Where the data block is missing, the next sync belongs to the following sector's header.
    auto position = find_data_block(track, sector, data);
    // Only a header mark is refused. A block whose own mark is damaged can thus still be
    // overwritten, though gcr_read_sector() rejects it.
    if (!position || decode_group(*position, data)[0] == header_mark)
        return -1;

    std::array<uint8_t, coded_data_block_size> coded;
    put_coded(coded, make_data_block(buffer));
    // Replaces exactly the coded block, mark and checksum included; header, syncs and gaps stay,
    // and the track keeps its length.
    for (const uint8_t byte : coded)
        data[(*position)++ % data.size()] = byte;
    return 0;
}
