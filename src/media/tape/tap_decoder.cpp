/*
 * Turns the pulses of a tape image into file headers and file contents. The code is layered: waves
 * make pulses, pulses bits and bytes, bytes blocks, and blocks headers or data, and each layer
 * takes the same pulse_stream and moves its offset on. Bytes and results share one int, so a
 * negative value is a failure and is passed up. Steps that may have to be undone work on a copy of
 * the stream or put the offset back. The ranges of the standard pulses are shared state that
 * tap_set_pulse_thresholds replaces for all later decoding.
 */
#include "media/tape/tap_decoder.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace
{

// What a decoding step gives in place of a byte or of success.
constexpr int end_of_tape = -1;
constexpr int undecodable = -2;
constexpr int end_of_block = -3;
constexpr int block_too_long = -4;
constexpr int too_many_bad_bytes = -5;
constexpr int unrecoverable_byte = -6;
constexpr int wrong_checksum = -7;

// Pulse lengths are in units of 8 cycles.
constexpr int cycles_per_unit = 8;
// Length given to a zero byte in a version 0 image, which does not say how long the pulse was.
// With the initial bounds it lies above the long range, so it belongs to no standard class.
constexpr int zero_pulse_length = 256;

// A range of pulse lengths with both ends included.
struct pulse_class {
    int least;
    int greatest;

    bool holds(int pulse) const { return pulse >= least && pulse <= greatest; }
};

// Variables, unlike the turbo ranges, since tap_set_pulse_thresholds overwrites them. The initial
// ranges adjoin without overlap: 54 is short, 55 medium, 73 medium and 74 long.
pulse_class short_pulse{36, 54};
pulse_class medium_pulse{55, 73};
pulse_class long_pulse{74, 100};
// A turbo bit is a single pulse. The range for a one nearly coincides with the initial short
// range, so a standard leader looks like a run of turbo ones and only the pattern of the bits
// tells the two apart.
constexpr pulse_class turbo_zero{10, 34};
constexpr pulse_class turbo_one{35, 54};

constexpr int countdown_length = 9;
constexpr int first_copy_flag = 0x80;
// The limit itself is still accepted: 30 bad bytes pass and the 31st gives up the copy.
constexpr std::size_t max_bad_bytes = 30;
constexpr unsigned max_false_starts = 50;
constexpr unsigned max_pulses_before_block = 100000;

constexpr unsigned header_leader_pulses = 1000;
constexpr unsigned block_leader_pulses = 32;
constexpr unsigned turbo_leader_pulses = 1600;
constexpr int turbo_leader_byte = 0x02;

constexpr std::size_t header_capacity = 255;
constexpr std::size_t sequential_block_size = 193; // type, 191 bytes and checksum
constexpr std::size_t turbo_header_size = 193;
constexpr std::size_t header_name_offset = 5;

// A reading position in an image. It refers to the image and owns nothing but the offset, so a
// copy is a cheap way to look ahead, and the image must outlive it.
struct pulse_stream {
    const tap &image;
    std::size_t offset;

    bool half_waves() const { return image.system == tap_system_half_waves; }
};

// Gives the next entry of the image in units of 8 cycles and moves past it, or gives end_of_tape.
int read_wave(pulse_stream &in)
{
    const byte_vector &data = in.image.data;
    if (in.offset >= data.size())
        return end_of_tape;
    if (const uint8_t length = data[in.offset++])
        return length;
    if (in.image.version == 0)
        return zero_pulse_length;

    // In later versions a zero byte is followed by the length in cycles, three bytes with the
    // lowest first. The bytes 00 08 00 make 2048 cycles, which is 256 units.
    const std::size_t at = in.offset;
    in.offset += 3;
    // The offset now lies past the end, so later reads give end_of_tape too.
    if (in.offset > data.size())
        return end_of_tape;
    return (data[at] | data[at + 1] << 8 | data[at + 2] << 16) / cycles_per_unit;
}

// Gives one full pulse. In a half-wave image that is the sum of two entries, and a single entry
// left at the end counts as the end of the tape.
int read_pulse(pulse_stream &in)
{
    const int first = read_wave(in);
    if (first < 0 || !in.half_waves())
        return first;
    const int second = read_wave(in);
    return second < 0 ? second : first + second;
}

bool checksum_holds(const byte_vector &block)
{
    // The last byte of a block is the exclusive or of the others, so the whole comes to zero: $41,
    // $42 and checksum $03 do. An empty block passes as well, so a caller that may hold one has to
    // test for it.
    return std::accumulate(block.begin(), block.end(), 0, std::bit_xor<>{}) == 0;
}

// Leaders

// Both watchers are shown one pulse after another, with the offset at which it begins.
struct standard_leader {
    // Where the current run began; it means something only while `pulses` is above zero.
    std::size_t start = 0;
    unsigned pulses = 0;

    void see(int pulse, std::size_t offset)
    {
        if (pulses == 0)
            start = offset;
        // One pulse of another length ends the run, and counting begins again from nothing.
        pulses = short_pulse.holds(pulse) ? pulses + 1 : 0;
    }
};

// The bytes $02 of a turbo leader make every eighth pulse a one, and each byte begins two pulses after it.
struct turbo_leader {
    std::size_t start = 0;
    unsigned pulses = 0;

    void see(int pulse, std::size_t offset)
    {
        // $02 is 00000010 with the highest bit first. Counting from the one, pulse 0 is the one,
        // pulse 1 the last zero of that byte, and pulse 2 the first bit of the next byte, where a
        // reader is aligned.
        if (pulses == 2)
            start = offset;
        if ((pulses % 8 == 0 ? turbo_one : turbo_zero).holds(pulse))
            ++pulses;
        else
            pulses = turbo_one.holds(pulse) ? 1 : 0;
    }
};

// Leaves the stream at the start of the next leader of the wanted encoding; `none` takes either.
tape_encoding tap_find_leader(pulse_stream &in, tape_encoding wanted)
{
    // A search for any header asks for a long run, so that a short stretch of similar pulses does
    // not pass for one. Inside a file, where a standard block is expected, 32 pulses are enough.
    const unsigned standard_length = wanted == tape_encoding::none ? header_leader_pulses : block_leader_pulses;
    standard_leader standard;
    turbo_leader turbo;
    for (;;) {
        const std::size_t offset = in.offset;
        const int pulse = read_pulse(in);
        if (pulse < 0)
            return tape_encoding::none;
        standard.see(pulse, offset);
        turbo.see(pulse, offset);

        if (wanted != tape_encoding::turbo && standard.pulses >= standard_length) {
            // Goes back over the pulses just counted, so that the caller has the whole leader
            // before it.
            in.offset = standard.start;
            return tape_encoding::standard;
        }
        if (wanted != tape_encoding::standard && turbo.pulses >= turbo_leader_pulses) {
            in.offset = turbo.start;
            return tape_encoding::turbo;
        }
    }
}

// The KERNAL's scheme

int read_cbm_bit(pulse_stream &in)
{
    // Inside a bit a long pulse is accepted in place of a medium one; only the order of short and
    // longer matters.
    const auto is_longer = [](int pulse) { return medium_pulse.holds(pulse) || long_pulse.holds(pulse); };
    const int first = read_pulse(in);
    const int second = read_pulse(in);
    // If the first pulse met the end of the tape, the second does so too, so one test covers both.
    if (second < 0)
        return end_of_tape;
    if (short_pulse.holds(first) && is_longer(second))
        return 0;
    if (is_longer(first) && short_pulse.holds(second))
        return 1;
    return undecodable;
}

// Skips to the next long pulse, which opens a byte or ends the block, and decides by the pulse
// after it: short means the end, another long one is an error, and anything else leads into the
// nine bits. After a failure the next call picks up at the next long pulse, so one damaged byte
// need not spoil those that follow.
int tap_read_cbm_byte(pulse_stream &in)
{
    // A repeat has no end marker on many tapes, but runs straight into the trailer.
    standard_leader trailer;
    int pulse;
    do {
        const std::size_t offset = in.offset;
        pulse = read_pulse(in);
        trailer.see(pulse, offset);
        if (trailer.pulses == block_leader_pulses) {
            // The trailer also serves as the leader of what follows, and tap_find_leader must be
            // able to count its pulses again.
            in.offset = trailer.start;
            return end_of_block;
        }
    } while (pulse >= 0 && !long_pulse.holds(pulse));

    // The loop also stops at the end of the tape, in which case this read meets the end again.
    pulse = read_pulse(in);
    if (pulse < 0)
        return end_of_tape;
    if (short_pulse.holds(pulse))
        return end_of_block;
    if (long_pulse.holds(pulse))
        return undecodable;

    // Eight data bits and a check bit, which makes the number of ones odd.
    int bits = 0;
    // The lowest bit comes first and the check bit lands in bit 8. $41 has two ones, so its check
    // bit is 1, `bits` becomes $141, the parity 1, and the mask leaves $41.
    int parity = 0;
    for (int i = 0; i < 9; ++i) {
        const int bit = read_cbm_bit(in);
        if (bit < 0)
            return bit;
        bits |= bit << i;
        parity ^= bit;
    }
    return parity == 1 ? bits & 0xff : undecodable;
}

// Leaves the stream at the first long pulse from which a whole byte decodes, so that the caller
// reads that byte itself. It gives up at the end of the tape, at the 51st false start, or after
// too many other pulses since the last false start.
bool tap_find_block_start(pulse_stream &in)
{
    unsigned false_starts = 0;
    unsigned other_pulses = 0;
    while (false_starts <= max_false_starts && other_pulses <= max_pulses_before_block) {
        const std::size_t offset = in.offset;
        const int pulse = read_pulse(in);
        if (pulse < 0)
            return false;
        if (!long_pulse.holds(pulse)) {
            ++other_pulses;
            continue;
        }
        // The trial runs on a copy, so after a false start the search goes on right behind the
        // long pulse and not behind the failed byte.
        if (pulse_stream trial{in.image, offset}; tap_read_cbm_byte(trial) >= 0) {
            in.offset = offset;
            return true;
        }
        ++false_starts;
        other_pulses = 0;
    }
    return false;
}

enum class block_copy { none, first, second };

// Goes over the next leader and countdown, which tells the copy.
block_copy enter_block(pulse_stream &in)
{
    if (tap_find_leader(in, tape_encoding::standard) == tape_encoding::none || !tap_find_block_start(in))
        return block_copy::none;
    // The countdown is $89 to $81 before the first copy and $09 to $01 before the second. A
    // negative result equals neither start value.
    const int first = tap_read_cbm_byte(in);
    const int flag = first & first_copy_flag;
    if (first != (flag | countdown_length))
        return block_copy::none;
    for (int count = countdown_length - 1; count > 0; --count) {
        if (tap_read_cbm_byte(in) != (flag | count))
            return block_copy::none;
    }
    return flag ? block_copy::first : block_copy::second;
}

// Stays where it is unless a repeat follows.
bool enter_repeat(pulse_stream &in)
{
    // The next leader may belong to the first copy of another block. That block must stay unread
    // for whoever wants it, so the offset is taken over only for a second copy.
    pulse_stream ahead = in;
    if (enter_block(ahead) != block_copy::second)
        return false;
    in.offset = ahead.offset;
    return true;
}

// Reads one copy. A byte that does not decode takes its place all the same, and is listed in `bad`.
int tap_read_cbm_block(pulse_stream &in, std::size_t capacity, byte_vector &block, std::vector<std::size_t> &bad)
{
    block.clear();
    bad.clear();
    // A half-wave image is read up to the capacity without a look for the end marker. Other images
    // must show the marker, so that a block longer than the capacity is noticed.
    while (!in.half_waves() || block.size() < capacity) {
        const int byte = tap_read_cbm_byte(in);
        if (byte == end_of_block)
            break;
        if (byte == end_of_tape)
            return end_of_tape;
        if (block.size() == capacity)
            return block_too_long;
        // Positions are added in rising order, which the binary search in repair_from_repeat
        // depends on.
        if (byte < 0)
            bad.push_back(block.size());
        if (bad.size() > max_bad_bytes)
            return too_many_bad_bytes;
        block.push_back(static_cast<uint8_t>(byte));
    }
    return 0;
}

// Lays the repeat over the first copy, byte by byte. If bytes 3 and 7 were bad and the repeat
// fails at 5, then 3 and 7 are filled in and 5 keeps its first reading. Only a position that
// failed in both copies is lost.
int repair_from_repeat(pulse_stream &in, byte_vector &block, const std::vector<std::size_t> &bad)
{
    for (std::size_t i = 0; i < block.size(); ++i) {
        const int byte = tap_read_cbm_byte(in);
        if (byte >= 0)
            block[i] = static_cast<uint8_t>(byte);
        else if (std::ranges::binary_search(bad, i))
            return unrecoverable_byte;
    }
    return 0;
}

// The KERNAL records every block twice. `block` ends with the checksum.
int tap_read_cbm_block_copies(pulse_stream &in, std::size_t capacity, byte_vector &block)
{
    std::vector<std::size_t> bad;
    block.clear();
    // If the second copy is met first, there is no other to fall back on, and it has to decode by
    // itself.
    const block_copy copy = enter_block(in);
    int result = copy == block_copy::none ? undecodable : tap_read_cbm_block(in, capacity, block, bad);

    // Done even after a faultless first copy: it moves the stream past the countdown of the
    // repeat, which the next search would otherwise meet and take for a block.
    if (copy != block_copy::second && enter_repeat(in)) {
        if (result < 0) {
            result = tap_read_cbm_block(in, capacity, block, bad);
        } else if (!bad.empty()) {
            result = repair_from_repeat(in, block, bad);
            bad.clear();
        }
    }
    if (result < 0)
        return result;
    if (!bad.empty())
        return unrecoverable_byte;
    return !block.empty() && checksum_holds(block) ? 0 : wrong_checksum;
}

// The block must hold exactly `size` bytes and the checksum, which is dropped; a shorter or longer
// one is refused.
std::optional<byte_vector> read_cbm_program(pulse_stream &in, std::size_t size)
{
    byte_vector block;
    if (tap_read_cbm_block_copies(in, size + 1, block) < 0 || block.size() != size + 1)
        return std::nullopt;
    block.pop_back();
    return block;
}

std::optional<byte_vector> read_cbm_sequential(pulse_stream &in)
{
    byte_vector data;
    for (byte_vector block;;) {
        pulse_stream ahead = in;
        const int result = tap_read_cbm_block_copies(ahead, sequential_block_size, block);
        // Tested before the result, so that a block of another type, or none at all, ends the file
        // normally and stays unread. Only a block that begins as sequential data and then fails
        // spoils the file.
        if (block.empty() || block[0] != tape_type_sequential_data)
            return data;
        if (result < 0 || block.size() != sequential_block_size)
            return std::nullopt;
        // Leaves out the type and the checksum, so each block adds 191 bytes.
        data.insert(data.end(), block.begin() + 1, block.end() - 1);
        in.offset = ahead.offset;
    }
}

// The turbo scheme

int read_turbo_byte(pulse_stream &in)
{
    int byte = 0;
    for (int i = 0; i < 8; ++i) {
        const int pulse = read_pulse(in);
        // The end of the tape is negative, hence in neither range, and comes out as undecodable
        // too.
        if (!turbo_zero.holds(pulse) && !turbo_one.holds(pulse))
            return undecodable;
        byte = byte << 1 | turbo_one.holds(pulse);
    }
    return byte;
}

// Gives the first byte that is no part of the leader.
int skip_turbo_leader(pulse_stream &in)
{
    int byte;
    do
        byte = read_turbo_byte(in);
    while (byte == turbo_leader_byte);
    return byte;
}

// Reads leader, countdown from 9 to 1, type and then `size` bytes. The stream must be at the first
// bit of a byte. There is no second copy, so a single bad pulse fails the block, and the stream is
// then left where reading stopped.
std::optional<byte_vector> read_turbo_block(pulse_stream &in, bool is_header, std::size_t size)
{
    if (skip_turbo_leader(in) != countdown_length)
        return std::nullopt;
    for (int count = countdown_length - 1; count > 0; --count) {
        if (read_turbo_byte(in) != count)
            return std::nullopt;
    }
    const int type = read_turbo_byte(in);
    if (is_header ? type != 1 && type != 2 : type != 0)
        return std::nullopt;

    byte_vector block(size);
    for (uint8_t &byte : block) {
        const int value = read_turbo_byte(in);
        if (value < 0)
            return std::nullopt;
        byte = static_cast<uint8_t>(value);
    }
    return block;
}

std::optional<byte_vector> read_turbo_data(pulse_stream &in, std::size_t size)
{
    // The block follows its header at once, or after a pause and a leader of its own.
    const std::size_t offset = in.offset;
    auto block = read_turbo_block(in, false, size + 1);
    if (!block) {
        // The first attempt has used up pulses, possibly part of the leader now sought.
        in.offset = offset;
        if (tap_find_leader(in, tape_encoding::turbo) == tape_encoding::turbo)
            block = read_turbo_block(in, false, size + 1);
    }
    if (!block || !checksum_holds(*block))
        return std::nullopt;
    block->pop_back();
    return block;
}

// Headers

tape_file_record make_record(const byte_vector &header, std::size_t address_offset, uint8_t type,
                             tape_encoding encoding)
{
    // Words have their low byte first: $01 $08 gives $0801. The end address follows the start
    // address directly.
    const auto word = [&](std::size_t at) { return static_cast<uint16_t>(header[at] | header[at + 1] << 8); };
    const auto name = header.begin() + header_name_offset;
    return {std::string(name, name + tape_name_size), type, encoding, word(address_offset), word(address_offset + 2)};
}

std::optional<tape_file_record> read_header(pulse_stream &in, tape_encoding encoding)
{
    if (encoding == tape_encoding::turbo) {
        // read_turbo_block has already taken the type byte, so the addresses begin at 0 here and
        // at 1 in a standard header.
        const auto header = read_turbo_block(in, true, turbo_header_size);
        if (!header)
            return std::nullopt;
        return make_record(*header, 0, tape_type_relocatable, encoding);
    }

    byte_vector header;
    if (tap_read_cbm_block_copies(in, header_capacity, header) < 0 ||
        header.size() < header_name_offset + tape_name_size)
        return std::nullopt;
    const uint8_t type = header[0];
    if (!tape_type_is_program(type) && type != tape_type_sequential)
        return std::nullopt;
    return make_record(header, 1, type, encoding);
}

// Reads the header whose leader the stream is at. The leader may have no pulse to spare, so it is not sought again.
std::optional<tape_file_record> reread_header(pulse_stream &in)
{
    pulse_stream ahead = in;
    // With the initial bounds, short pulses read as turbo bits give ones or fail, so a standard
    // leader cannot yield $02.
    const bool is_turbo = read_turbo_byte(ahead) == turbo_leader_byte;
    return read_header(in, is_turbo ? tape_encoding::turbo : tape_encoding::standard);
}

} // namespace

// Takes the least and greatest length of short, medium and long pulses, in that order and in
// cycles. Division rounds down: 288 and 439 become 36 and 54.
void tap_set_pulse_thresholds(const std::array<int, 6> &bounds)
{
    short_pulse = {bounds[0] / cycles_per_unit, bounds[1] / cycles_per_unit};
    medium_pulse = {bounds[2] / cycles_per_unit, bounds[3] / cycles_per_unit};
    long_pulse = {bounds[4] / cycles_per_unit, bounds[5] / cycles_per_unit};
}

std::optional<tap_header> tap_find_next_header(const tap &image, std::size_t offset)
{
    pulse_stream in{image, offset};
    for (;;) {
        const tape_encoding encoding = tap_find_leader(in, tape_encoding::none);
        if (encoding == tape_encoding::none)
            return std::nullopt;
        const std::size_t leader_offset = in.offset;
        if (const auto record = read_header(in, encoding))
            return tap_header{*record, leader_offset};

        // A failed read may have run far into the tape, over a real header. Going back and
        // skipping just this leader avoids missing that header, and also keeps the same leader
        // from being found for ever.
        in.offset = leader_offset;
        if (encoding == tape_encoding::turbo)
            skip_turbo_leader(in);
        else
            while (short_pulse.holds(read_pulse(in))) {
            }
    }
}

tap_file tap_decode_file(const tap &image, std::size_t offset)
{
    pulse_stream in{image, offset};
    const auto record = reread_header(in);
    if (!record)
        return {std::nullopt, offset};

    const std::size_t header_end = in.offset;
    // The cast keeps 16 bits, so a file from $C000 up to the top of memory, with its end stored as
    // $0000, has $4000 bytes.
    const std::size_t size = static_cast<uint16_t>(record->end - record->start);
    std::optional<byte_vector> data;
    if (record->encoding == tape_encoding::turbo)
        data = read_turbo_data(in, size + 1);
    else if (record->type == tape_type_sequential)
        data = read_cbm_sequential(in);
    else
        data = read_cbm_program(in, size);

    // What failed to decode may have been the next file's header.
    const std::size_t end_offset = data ? in.offset : header_end;
    return {std::move(data), end_offset};
}
