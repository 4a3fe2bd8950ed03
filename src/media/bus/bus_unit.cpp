/*
 * Talks to a unit through the bus calls of the drive layer: it opens channels by name, moves
 * single bytes and closes them again. One shared data phase is remembered between byte calls, so a
 * run of bytes in one direction on one channel addresses the unit only once. Sector and directory
 * reads are built on these calls, and a parser turns the listing into names and sizes.
 */
#include "media/bus/bus_unit.h"

#include "core/byte_reader.h"
#include "core/heap.h"
#include "media/bus/fsdrive.h"
#include "media/bus/protocol.h"

namespace
{

constexpr unsigned sector_channel = 2;
constexpr size_t max_name_length = 16;
constexpr size_t max_rest_length = 40;

// A data phase stays open from one byte to the next.
struct data_phase {
    uint8_t device;
    uint8_t secondary;

    bool operator==(const data_phase &) const = default;
};

// One for all units, as the bus serves one conversation at a time; empty when none is open.
std::optional<data_phase> current_phase;

void end_phase()
{
    // Only a listening unit is told that the bytes are over; a talk phase is simply forgotten.
    if (current_phase && bus_command_of(current_phase->device) == bus_listen)
        fsdrive_unlisten(current_phase->device, current_phase->secondary);
    current_phase.reset();
}

data_phase enter_phase(uint8_t command, unsigned unit, unsigned channel)
{
    const data_phase wanted{static_cast<uint8_t>(command + unit), static_cast<uint8_t>(bus_data + channel)};
    // An empty phase differs from any wanted one, so the first byte always addresses the unit.
    if (current_phase != wanted) {
        end_phase();
        fsdrive_listentalk(wanted.device, wanted.secondary);
        current_phase = wanted;
    }
    return wanted;
}

// Nothing when the text is too long or the listing ends within it.
std::optional<std::string> read_until(byte_reader &in, uint8_t terminator, size_t max_length)
{
    std::string text;
    for (uint8_t byte = in.u8(); in.ok(); byte = in.u8()) {
        // Checked before the length, so a name of exactly 16 characters followed by its quote
        // still passes.
        if (byte == terminator)
            return text;
        if (text.size() == max_length)
            break;
        text.push_back(static_cast<char>(byte));
    }
    return std::nullopt;
}

// False at the end of the line.
bool skip_to_quote(byte_reader &in)
{
    uint8_t byte = in.u8();
    while (byte != '"' && byte != 0)
        byte = in.u8();
    return byte == '"';
}

} // namespace

void bus_unit_open(unsigned unit, unsigned channel, std::string_view name)
{
    const auto device = static_cast<uint8_t>(unit);
    const auto secondary = static_cast<uint8_t>(bus_open + channel);
    fsdrive_open(device, secondary);
    for (const uint8_t byte : bytes_of(name))
        fsdrive_write(device, secondary, byte);
    fsdrive_unlisten(device, secondary);
}

void bus_unit_close(unsigned unit, unsigned channel)
{
    // Ends the phase before the channel closes, so the next byte addresses its unit afresh.
    end_phase();
    fsdrive_close(static_cast<uint8_t>(unit), static_cast<uint8_t>(bus_close + channel));
}

int bus_unit_write(unsigned unit, unsigned channel, uint8_t byte)
{
    const data_phase phase = enter_phase(bus_listen, unit, channel);
    return fsdrive_write(phase.device, phase.secondary, byte);
}

int bus_unit_read(unsigned unit, unsigned channel, uint8_t &byte)
{
    const data_phase phase = enter_phase(bus_talk, unit, channel);
    return fsdrive_read(phase.device, phase.secondary, byte);
}

int bus_unit_read_sector(unsigned unit, unsigned track, unsigned sector, std::span<uint8_t, 256> buffer)
{
    // The `#` gives channel 2 a buffer, which must exist before the command names it. For track
    // 18, sector 0 the command is `U1 2 0 18 0`: read into the buffer of channel 2 from drive 0.
    bus_unit_open(unit, sector_channel, "#");
    bus_unit_open(unit, serial_command_channel, heap_format_string("U1 2 0 %i %i", track, sector));

    int status = serial_status_ok;
    for (uint8_t &byte : buffer)
        status |= bus_unit_read(unit, sector_channel, byte);

    bus_unit_close(unit, serial_command_channel);
    bus_unit_close(unit, sector_channel);
    // End of file may come with the last byte and is no failure. Any other status bit from any of
    // the 256 reads is.
    return status & ~serial_status_eof ? -1 : 0;
}

byte_vector bus_unit_read_directory(unsigned unit, std::string_view name)
{
    byte_vector listing;
    bus_unit_open(unit, 0, name);
    for (int status = serial_status_ok; status == serial_status_ok;) {
        uint8_t byte = 0;
        status = bus_unit_read(unit, 0, byte);
        // The byte that arrives with end of file belongs to the listing; one that arrives with an
        // error does not.
        if (!(status & ~serial_status_eof))
            listing.push_back(byte);
    }
    bus_unit_close(unit, 0);
    return listing;
}

image_contents disk_contents_parse_listing(byte_view listing)
{
    image_contents contents;
    byte_reader in{listing};
    in.skip(2); // the load address

    // Each line is a link, a number and a text ended by zero; a zero link ends the listing. `10
    // "GAME" PRG` gives 10 blocks, the name `GAME` and the rest with its leading space.
    for (bool is_header = true; in.le16() != 0; is_header = false) {
        const unsigned number = in.le16();
        if (!skip_to_quote(in)) {
            // A line without a quote is the last one and its number counts the free blocks, taken
            // only if the line is whole.
            if (in.ok())
                contents.blocks_free = static_cast<int>(number);
            break;
        }

        const std::optional<std::string> name = read_until(in, '"', max_name_length);
        const std::optional<std::string> rest = name ? read_until(in, 0, max_rest_length) : std::nullopt;
        if (!rest)
            break;

        if (is_header) {
            contents.disk_name = *name;
            contents.disk_id = *rest;
        } else {
            contents.file_list.push_back({*name, *rest, int(number)});
        }
    }
    return contents;
}

std::optional<image_contents> machine_read_unit_directory(unsigned unit)
{
    const byte_vector listing = bus_unit_read_directory(unit, "$");
    if (listing.empty())
        return std::nullopt;
    return disk_contents_parse_listing(listing);
}
