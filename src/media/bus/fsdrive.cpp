/*
 * Passes the serial bus calls for a device to the shared bus functions, after splitting the device
 * and secondary bytes into unit, channel and command. Close, listen or talk, and some unlistens
 * meet in fsdrive_handle_command, which acts on the command in the secondary byte. One pending
 * name serves all units and channels: fsdrive_write hands it on with each byte, and the opens use
 * it.
 */
#include "media/bus/fsdrive.h"

#include "core/log.h"
#include "media/bus/protocol.h"
#include "media/bus/serial_device.h"

namespace
{

log_source fsdrive_log = log_discard;
pending_name name;

int fsdrive_handle_command(uint8_t device, uint8_t secondary)
{
    const unsigned unit = bus_address_of(device);
    const unsigned channel = bus_address_of(secondary);

    switch (bus_command_of(secondary)) {
    case bus_data: {
        int status = serial_status_ok;
        // A channel that is still opening when data is due is opened without a name before the
        // flush. The status returned is that of this open.
        if (serial_device_get(unit).channels[channel].state == serial_channel_state::opening)
            status = bus_open_unnamed(unit, channel, name);
        bus_flush_channel(unit, channel);
        return status;
    }
    case bus_close: return bus_close_channel(unit, channel);
    case bus_open: return bus_finish_open(unit, channel, name, fsdrive_log);
    default: log_error(fsdrive_log, "Unknown command %02X.", secondary); return serial_status_ok;
    }
}

} // namespace

void fsdrive_init()
{
    fsdrive_log = log_open("FSDrive");
}

void fsdrive_reset()
{
    for (unsigned unit = 0; unit < serial_unit_count; unit++) {
        const serial_device &device = serial_device_get(unit);
        for (unsigned channel = 0; device.in_use && channel < serial_channel_count; channel++) {
            if (device.channels[channel].state != serial_channel_state::closed)
                bus_close_channel(unit, channel);
        }
    }
    // Part of a name received before the reset must not run into the next one.
    name.clear();
}

void fsdrive_open(uint8_t device, uint8_t secondary)
{
    bus_begin_open(bus_address_of(device), bus_address_of(secondary));
}

// The secondary byte must carry the close command itself, as nothing is added here.
int fsdrive_close(uint8_t device, uint8_t secondary)
{
    return fsdrive_handle_command(device, secondary);
}

int fsdrive_listentalk(uint8_t device, uint8_t secondary)
{
    const int status = fsdrive_handle_command(device, secondary);
    bus_notify_listen(bus_address_of(device), bus_address_of(secondary));
    return status;
}

// An empty result means that no command was run, so there is no status to report.
std::optional<int> fsdrive_unlisten(uint8_t device, uint8_t secondary)
{
    if (bus_ends_with_command(secondary))
        return fsdrive_handle_command(device, secondary);

    bus_notify_listen(bus_address_of(device), bus_address_of(secondary));
    return std::nullopt;
}

int fsdrive_write(uint8_t device, uint8_t secondary, uint8_t byte)
{
    return bus_receive_data(bus_address_of(device), bus_address_of(secondary), byte, name);
}

int fsdrive_read(uint8_t device, uint8_t secondary, uint8_t &byte)
{
    const unsigned unit = bus_address_of(device);
    const unsigned channel = bus_address_of(secondary);
    serial_device &target = serial_device_get(unit);

    // The byte goes through the channel's last_byte, so after a failed read the caller gets
    // whatever that holds.
    const int status = target.ops.read(unit, target.channels[channel].last_byte, channel);
    byte = target.channels[channel].last_byte;
    return status;
}
