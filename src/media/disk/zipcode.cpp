/*
 * Unpacks one sector from a byte stream. Two bytes come first: flags with the track number, then
 * the sector number. The flags choose between run-length packed data, a single fill byte and 256
 * plain bytes. The result is the sector number, or a negative code that tells what went wrong.
 */
#include "core/zipcode.h"

#include "media/disk/geometry.h"

namespace
{

constexpr uint8_t track_mask = 0x3f;
constexpr uint8_t flag_filled = 0x40;
constexpr uint8_t flag_packed = 0x80;

constexpr int wrong_track = -1;
constexpr int no_packing_header = -2;
constexpr int bad_packed_data = -3;
constexpr int no_fill_byte = -4;
constexpr int short_plain_data = -5;

// The marker byte is followed by a count and the byte to repeat; any other byte stands for itself.
int unpack_runs(byte_reader &in, std::span<uint8_t> out)
{
    // The length counts neither itself nor the marker, so the end is worked out after both are
    // read.
    const unsigned packed_length = in.u8();
    const uint8_t marker = in.u8();
    if (!in.ok())
        return no_packing_header;

    for (const size_t end = in.position() + packed_length; in.position() < end;) {
        size_t count = 1;
        uint8_t value = in.u8();
        if (value == marker) {
            count = in.u8();
            value = in.u8();
        }
        // Checked before the fill, so a run cannot write past the sector. With marker 0xfe, the
        // bytes fe 03 00 give three zeros.
        if (!in.ok() || count > out.size())
            return bad_packed_data;
        std::ranges::fill(out.first(count), value);
        out = out.subspan(count);
    }
    // Packed data may end early; the rest of the sector becomes zero.
    std::ranges::fill(out, 0);
    return 0;
}

} // namespace

int zipcode_read_sector(byte_reader &in, int track, std::span<uint8_t, disk_sector_size> sector)
{
    const uint8_t flags_and_track = in.u8();
    const int number = in.u8();
    // The low six bits hold the track: 0x81 is packed data for track 1.
    if (!in.ok() || (flags_and_track & track_mask) != track)
        return wrong_track;

    // Tested first, so a byte with both flags set counts as packed.
    if (flags_and_track & flag_packed) {
        const int result = unpack_runs(in, sector);
        return result < 0 ? result : number;
    }
    if (flags_and_track & flag_filled) {
        std::ranges::fill(sector, in.u8());
        return in.ok() ? number : no_fill_byte;
    }
    in.read(sector);
    return in.ok() ? number : short_plain_data;
}
