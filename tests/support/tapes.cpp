/*
 * Builds T64 and TAP images in memory, byte by byte. A T64 is a directory followed by the files'
 * data, while a TAP is a row of pulse lengths. The recorder appends to its pulses with each call,
 * so the order of the calls is the order on the tape, and the image adds the header with the final
 * length.
 */
#include "support/tapes.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace
{

// A TAP byte counts in units of eight clock cycles, so 0x30 is a pulse of 384 cycles.
constexpr uint8_t short_pulse = 0x30;
constexpr uint8_t medium_pulse = 0x42;
constexpr uint8_t long_pulse = 0x56;
constexpr uint8_t turbo_zero = 0x1a;
constexpr uint8_t turbo_one = 0x28;

// Shorter text is filled up with blanks, and longer text is cut, which keeps every field at its
// fixed width.
void put_text(byte_vector &out, std::string text, size_t size)
{
    text.resize(size, ' ');
    out.insert(out.end(), text.begin(), text.end());
}

// The low byte goes first: 0x0801 in two bytes is 01 08. Bits beyond the given size are dropped.
void put_number(byte_vector &out, size_t value, size_t size)
{
    for (; size > 0; --size, value >>= 8)
        out.push_back(uint8_t(value));
}

uint8_t checksum(const byte_vector &data)
{
    return std::accumulate(data.begin(), data.end(), 0, std::bit_xor{});
}

void put_kernal_byte(byte_vector &pulses, uint8_t byte, bool spoilt)
{
    pulses.insert(pulses.end(), {long_pulse, medium_pulse});
    // Bit 8 makes the number of ones odd: 0x03 has two ones, so it becomes 0x103. Spoiling flips
    // bit 0 after the parity is worked out, so that a reader can notice the error.
    const unsigned bits = (byte | (std::popcount(byte) % 2 == 0) << 8) ^ spoilt;
    // The bits go out lowest first, each as two pulses whose order tells a one from a zero.
    for (int i = 0; i < 9; ++i) {
        const bool one = bits >> i & 1;
        pulses.insert(pulses.end(), {one ? medium_pulse : short_pulse, one ? short_pulse : medium_pulse});
    }
}

void put_turbo_block(byte_vector &pulses, uint8_t type, const byte_vector &data)
{
    // The run of 2s lets a loader find the byte boundaries, and the countdown from 9 to 1 marks
    // where the block starts. The checksum covers the data only, not the type.
    byte_vector bytes(300, 2);
    bytes.insert(bytes.end(), {9, 8, 7, 6, 5, 4, 3, 2, 1, type});
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(checksum(data));
    for (const uint8_t byte : bytes) {
        // Here the highest bit goes first, with a single pulse for each bit.
        for (int i = 7; i >= 0; --i)
            pulses.push_back(byte >> i & 1 ? turbo_one : turbo_zero);
    }
}

} // namespace

byte_vector make_t64(const std::vector<t64_test_file> &files)
{
    byte_vector out;
    put_text(out, "C64S tape image file", 32);
    for (const size_t word : {size_t{0x100}, files.size(), files.size(), size_t{0}})
        put_number(out, word, 2);
    put_text(out, "TEST TAPE", 24);

    // The header takes 32 + 8 + 24 = 64 bytes and each entry 2 + 2 + 4 + 8 + 16 = 32, so with two
    // files the data starts at 128.
    size_t offset = 64 + 32 * files.size();
    for (const t64_test_file &file : files) {
        out.insert(out.end(), {file.entry_type, 0x82});
        put_number(out, file.start, 2);
        // The extra raises only the end address that the entry claims. The offsets go by the real
        // sizes, so the following files are still found.
        put_number(out, file.start + file.data.size() + file.claimed_extra, 4);
        put_number(out, offset, 8);
        put_text(out, file.name, 16);
        offset += file.data.size();
    }
    for (const t64_test_file &file : files)
        out.insert(out.end(), file.data.begin(), file.data.end());
    return out;
}

void tap_recorder::block(byte_vector data, size_t leader, const std::vector<size_t> &bad_first,
                         const std::vector<size_t> &bad_second)
{
    // The checksum becomes the last data byte, so an index equal to the original size spoils the
    // checksum itself.
    data.push_back(checksum(data));
    // In this version of the format a zero announces a length in cycles in the next three bytes,
    // low byte first: 0x050000 is 327680 cycles.
    pulses.insert(pulses.end(), {0, 0x00, 0x00, 0x05}); // a third of a second of silence
    pulses.insert(pulses.end(), leader, short_pulse);
    for (const bool is_first : {true, false}) {
        // The countdown tells the copies apart by bit 7: 0x89 to 0x81 before the first, 0x09 to
        // 0x01 before the repeat.
        for (uint8_t count = 9; count > 0; --count)
            put_kernal_byte(pulses, is_first << 7 | count, false);
        for (size_t i = 0; i < data.size(); ++i)
            put_kernal_byte(pulses, data[i], std::ranges::count(is_first ? bad_first : bad_second, i));
        if (is_first)
            pulses.push_back(long_pulse);
        pulses.insert(pulses.end(), 79, short_pulse);
    }
}

void tap_recorder::header(uint8_t type, const std::string &name, unsigned start, unsigned end)
{
    byte_vector data{type};
    put_number(data, start, 2);
    put_number(data, end, 2);
    // With the type and two addresses the name field makes 1 + 4 + 187 = 192 bytes, the size of
    // the KERNAL's tape buffer.
    put_text(data, name, 187);
    block(data, 3000);
}

void tap_recorder::turbo_file(const std::string &name, unsigned start, const byte_vector &data)
{
    byte_vector head;
    put_number(head, start, 2);
    // The end address is that of the last byte: 300 bytes from 0x0801 end at 0x092c.
    put_number(head, start + data.size() - 1, 2);
    head.push_back(0);
    put_text(head, name, 187);
    put_turbo_block(pulses, 1, head);
    put_turbo_block(pulses, 0, data);
}

byte_vector tap_recorder::image() const
{
    byte_vector out;
    put_text(out, "C64-TAPE-RAW", 12);
    put_number(out, 1, 4);
    put_number(out, pulses.size(), 4);
    out.insert(out.end(), pulses.begin(), pulses.end());
    return out;
}
