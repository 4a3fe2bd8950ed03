/*
 * Adjusts a loaded o65 image for a new text address by adding one difference to each place that
 * refers to the text segment. A single reader walks the image in file order: header, options,
 * text, data, undefined names, the relocation tables of text and data, then the exported symbols.
 * Each step must consume exactly its own part, or the following ones read from the wrong place.
 */
#include "c64/o65.h"

#include "core/byte_reader.h"
#include "core/util.h"

namespace
{

// The length is given because the second byte is zero, where a plain C string would end.
constexpr std::string_view signature{"\x01\x00o65", 5};
constexpr size_t text_base_offset = 8;
constexpr size_t header_size = 26;
constexpr uint16_t mode_32_bit = 0x2000;
constexpr uint16_t mode_page_wise = 0x4000;

// A relocation's type byte says which segment the address lies in, and which part of the address is at that place.
constexpr uint8_t segment_mask = 0x07;
constexpr uint8_t segment_undefined = 0;
constexpr uint8_t segment_text = 2;
constexpr uint8_t part_mask = 0xe0;
constexpr uint8_t part_word = 0x80;
constexpr uint8_t part_high_byte = 0x40;
constexpr uint8_t part_low_byte = 0x20;

// This offset only moves the position on, by one less.
constexpr uint8_t offset_skip = 255;

struct relocation {
    std::span<uint8_t> image;
    byte_reader in;
    uint16_t text_difference = 0;

    // Only the text segment moves, so addresses in the others get 0 added.
    uint16_t difference_of(uint8_t segment) const { return segment == segment_text ? text_difference : 0; }

    // Turns the reader's next bytes into a writable view of the image and moves the reader past
    // them.
    std::span<uint8_t> take(size_t size)
    {
        const size_t start = in.position();
        return image.subspan(start, in.take(size).size());
    }

    void skip_name()
    {
        while (in.u8() != 0) {
        }
    }
};

bool add_to_word(std::span<uint8_t> place, uint16_t difference)
{
    if (place.size() < 2)
        return false;
    util_store_le_word(place.data(), util_read_le_word(place.data()) + difference);
    return true;
}

bool relocate_place(relocation &job, std::span<uint8_t> place, uint8_t type)
{
    const uint16_t difference = job.difference_of(type & segment_mask);
    switch (type & part_mask) {
    case part_word: return add_to_word(place, difference);
    case part_high_byte:
        // The table keeps the low byte, for the carry.
        for (uint8_t &low : job.take(1)) {
            // With a difference of $0180, a high byte of $12 and a low byte of $C0, the sum is
            // $0240: the place becomes $14 and the table keeps $40, as $12C0 + $0180 = $1440.
            const unsigned sum = difference + low;
            place[0] += sum >> 8;
            low = static_cast<uint8_t>(sum);
        }
        return true;
    case part_low_byte: place[0] += difference; return true;
    default: return true;
    }
}

bool o65_relocate_segment(relocation &job, std::span<uint8_t> segment)
{
    // Offsets count from one before the segment, so the first byte has offset 1. The offsets 255
    // and 3 add up to 254 + 3 = 257, which is the byte at index 256.
    size_t places_passed = 0;
    while (const uint8_t offset = job.in.u8()) {
        if (offset == offset_skip) {
            places_passed += offset_skip - 1;
            continue;
        }
        places_passed += offset;
        const uint8_t type = job.in.u8();
        // An offset here is at least 1, so the subtraction cannot go below zero, and the check
        // leaves at least one byte at the place.
        if (places_passed > segment.size() || !relocate_place(job, segment.subspan(places_passed - 1), type))
            return false;
        // An entry for an undefined symbol has two more bytes, which are passed over to reach the
        // next offset.
        if ((type & segment_mask) == segment_undefined)
            job.in.skip(2);
    }
    return true;
}

} // namespace

std::optional<std::span<uint8_t>> o65_relocate(std::span<uint8_t> image, uint16_t text_base)
{
    relocation job{image, byte_reader{image}};
    byte_reader &in = job.in;
    if (!in.matches(signature))
        return std::nullopt;
    in.skip(1); // the version
    if (in.le16() & (mode_32_bit | mode_page_wise))
        return std::nullopt;
    // Wraps at 16 bits, so moving down works too: from $2000 to $1000 the difference is $F000, and
    // $2345 becomes $1345.
    job.text_difference = text_base - in.le16();
    const size_t text_size = in.le16();
    in.skip(2); // the data segment stays where it is
    const size_t data_size = in.le16();

    in.seek(header_size);
    // An option's size includes the size byte itself, which has been read already.
    while (const uint8_t option_size = in.u8())
        in.skip(option_size - 1);
    const std::span<uint8_t> text = job.take(text_size);
    const std::span<uint8_t> data = job.take(data_size);
    for (int undefined = in.le16(); undefined > 0; --undefined)
        job.skip_name();
    if (!o65_relocate_segment(job, text) || !o65_relocate_segment(job, data))
        return std::nullopt;

    for (int exported = in.le16(); exported > 0; --exported) {
        job.skip_name();
        const uint16_t difference = job.difference_of(in.u8());
        add_to_word(job.take(2), difference);
    }
    // Checked after all reading, as a cut in the symbol list shows up only here.
    if (!in.ok())
        return std::nullopt;
    // Written last: the header names the new base only once every place has been adjusted, so a
    // later call starts from the right address.
    util_store_le_word(&image[text_base_offset], text_base);
    return text;
}
