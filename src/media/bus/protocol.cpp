/*
 * Moves a channel between closed, opening and open, and calls the unit's operations on the way. An
 * OPEN goes through bus_begin_open, bus_receive_data for the bytes of the name, and
 * bus_finish_open; bus_open_unnamed goes straight to open. The caller owns the name buffer, and
 * opening a channel empties it for the next OPEN.
 */
#include "media/bus/protocol.h"

#include <utility>

namespace
{

constexpr size_t max_name_length = 255;

serial_channel_state &state_of(unsigned unit, unsigned channel)
{
    return serial_device_get(unit).channels[channel].state;
}

const serial_device_ops &ops_of(unsigned unit)
{
    return serial_device_get(unit).ops;
}

int open_named(unsigned unit, unsigned channel, const pending_name &name, log_source log)
{
    if (state_of(unit, channel) == serial_channel_state::open) {
        log_warning(log, "Bogus close?");
        ops_of(unit).close(unit, channel);
    }
    state_of(unit, channel) = serial_channel_state::open;

    const int status = ops_of(unit).open(unit, name, channel);
    if (status != serial_status_ok) {
        // Puts the state back to closed; the device's close operation runs even though its open
        // failed.
        bus_close_channel(unit, channel);
        log_error(log, "Cannot open file. Status $%02x.", status);
    }
    return status;
}

} // namespace

void bus_begin_open(unsigned unit, unsigned channel)
{
    if (state_of(unit, channel) == serial_channel_state::open)
        ops_of(unit).close(unit, channel);
    state_of(unit, channel) = serial_channel_state::opening;
}

int bus_receive_data(unsigned unit, unsigned channel, uint8_t byte, pending_name &name)
{
    if (!serial_device_get(unit).in_use)
        return serial_status_no_answer;
    if (state_of(unit, channel) != serial_channel_state::opening)
        return ops_of(unit).write(unit, byte, channel);

    // Bytes beyond the limit are dropped, yet still reported as OK.
    if (name.size() < max_name_length)
        name.push_back(byte);
    return serial_status_ok;
}

int bus_finish_open(unsigned unit, unsigned channel, pending_name &name, log_source log)
{
    int status = serial_status_ok;
    // A channel that never began to open is only flushed, and the result is OK.
    if (state_of(unit, channel) != serial_channel_state::closed)
        status = open_named(unit, channel, std::exchange(name, {}), log);
    bus_flush_channel(unit, channel);
    return status;
}

int bus_open_unnamed(unsigned unit, unsigned channel, pending_name &name)
{
    state_of(unit, channel) = serial_channel_state::open;
    const int status = ops_of(unit).open(unit, {}, channel);
    // Results of these writes are not passed on; the caller gets the status of the open.
    for (const uint8_t byte : std::exchange(name, {}))
        ops_of(unit).write(unit, byte, channel);
    return status;
}

int bus_close_channel(unsigned unit, unsigned channel)
{
    state_of(unit, channel) = serial_channel_state::closed;
    return ops_of(unit).close(unit, channel);
}

void bus_flush_channel(unsigned unit, unsigned channel)
{
    if (ops_of(unit).flush)
        ops_of(unit).flush(unit, channel);
}

void bus_notify_listen(unsigned unit, unsigned channel)
{
    // Units below the first disk unit are not notified, even if they have the operation.
    if (unit >= first_disk_unit && ops_of(unit).listen)
        ops_of(unit).listen(unit, channel);
}
