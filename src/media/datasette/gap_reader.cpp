#include "media/datasette/gap_reader.h"

#include "media/tape/tap.h"

namespace
{

// From version 1 on, a zero byte is followed by the gap's exact length in three bytes.
constexpr uint32_t long_record_size = 4;

bool opens_long_record(const tap &tape, uint32_t offset)
{
    return tape.version != 0 && tape.data[offset] == 0;
}

// A zero four bytes back opens a long record, unless it is one of the length bytes of an earlier one. The byte after
// three that are not zero always begins a record, so reading forward from there tells the two apart.
bool long_record_ends_at(const tap &tape, uint32_t offset)
{
    if (offset < long_record_size || !opens_long_record(tape, offset - long_record_size))
        return false;

    const uint32_t candidate = offset - long_record_size;
    uint32_t position = candidate;
    for (unsigned run = 0; position > 0 && run < long_record_size - 1;)
        run = tape.data[--position] != 0 ? run + 1 : 0;

    while (position < candidate)
        position += opens_long_record(tape, position) ? long_record_size : 1;
    return position == candidate;
}

int64_t gap_of(const gap_reader &reader, byte_view record)
{
    if (record.size() == long_record_size) {
        const int cycles = record[1] | record[2] << 8 | record[3] << 16;
        return cycles != 0 ? cycles : reader.zero_gap_delay;
    }
    return int64_t{record[0] != 0 ? record[0] * 8 : reader.zero_gap_delay} + reader.speed_tuning;
}

int64_t read_record(const gap_reader &reader, tap &tape, tape_direction direction)
{
    const byte_view data = tape.data;
    uint32_t &offset = tape.data_offset;

    if (direction == tape_direction::backward) {
        if (offset == 0)
            return 0;
        const uint32_t size = long_record_ends_at(tape, offset) ? long_record_size : 1;
        offset -= size;
        return gap_of(reader, data.subspan(offset, size));
    }

    if (offset >= data.size())
        return 0;
    const uint32_t size = opens_long_record(tape, offset) ? long_record_size : 1;
    if (data.size() - offset < size)
        return 0;
    offset += size;
    return gap_of(reader, data.subspan(offset - size, size));
}

} // namespace

int64_t datasette_read_gap(gap_reader &reader, tap &tape, tape_direction direction)
{
    if (tape.system != tap_system_half_waves)
        return read_record(reader, tape, direction);

    if (tape.version == 1) {
        if (!reader.half_wave_toggle)
            reader.last_half_wave_gap = read_record(reader, tape, direction);
        reader.half_wave_toggle = !reader.half_wave_toggle;
        return reader.last_half_wave_gap;
    }
    return tape.version == 2 ? 2 * read_record(reader, tape, direction) : 0;
}
