/*
 * Carries out IEEE-488 transfers a whole byte at a time on the units' own operations. Attention
 * bytes choose a unit and a channel, which device_byte and secondary_byte keep for the sends and
 * receives that follow, until UNLISTEN or UNTALK clears them. OPEN makes the channel collect a
 * name and UNLISTEN then opens the file, while a data address starts its phase at once. Transfers
 * for a unit whose true drive is enabled are turned down with a no-answer status.
 */
#include "media/bus/ieee488_device.h"

#include "core/log.h"
#include "drive/drive.h"
#include "media/bus/machine_bus.h"
#include "media/bus/protocol.h"
#include "media/bus/serial_device.h"

namespace
{

uint8_t device_byte;
uint8_t secondary_byte;
pending_name name;

unsigned current_unit()
{
    return bus_address_of(device_byte);
}

unsigned current_channel()
{
    return bus_address_of(secondary_byte);
}

serial_channel &current_channel_record()
{
    return serial_device_get(current_unit()).channels[current_channel()];
}

bool left_to_true_drive()
{
    return drive_unit_is_enabled(static_cast<int>(current_unit()));
}

// After LISTEN to unit 8, 0x28, a status of 0 gives 0x2800.
int status_word(int status)
{
    return status | device_byte << 8;
}

// Also reached by UNLISTEN after a data address on the command channel, where the flush marks the
// end of the command.
int begin_data_phase()
{
    int status = serial_status_ok;
    if (current_channel_record().state == serial_channel_state::closed)
        status = bus_open_unnamed(current_unit(), current_channel(), name);
    bus_flush_channel(current_unit(), current_channel());

    // A talker with nothing to say, as after "file not found", must refuse now: later there is no way to.
    if (status == serial_status_ok && bus_command_of(device_byte) == bus_talk) {
        uint8_t first = 0;
        // The byte stays pending for the first real receive. The mask drops the TALK byte from the
        // status word, and end of file too, since a file of one byte still has something to say.
        status = ieee488_device_receive_byte(first, true) & 0xff & ~serial_status_eof;
    }
    return status;
}

int ieee488_device_handle_command()
{
    if (left_to_true_drive())
        return serial_status_no_answer;
    if (bus_command_of(secondary_byte) == bus_data)
        return begin_data_phase();

    // A byte peeked from the old file would otherwise turn up at the start of the next one on this
    // channel.
    current_channel_record().lookahead_valid = false;
    switch (bus_command_of(secondary_byte)) {
    case bus_close: return bus_close_channel(current_unit(), current_channel());
    case bus_open: return bus_finish_open(current_unit(), current_channel(), name, log_default);
    default: log_error(log_default, "Unknown command %02X.", secondary_byte); return serial_status_ok;
    }
}

int act_on_attention_byte(uint8_t byte)
{
    // Any other UNLISTEN falls through the switch, as 0x3f masks to 0x30 and matches no case.
    if (byte == bus_unlisten && bus_ends_with_command(secondary_byte))
        return ieee488_device_handle_command();

    switch (bus_command_of(byte)) {
    case bus_listen:
    case bus_talk: device_byte = byte; break;
    case bus_data:
    case bus_close: secondary_byte = byte; return ieee488_device_handle_command();
    case bus_open:
        secondary_byte = byte;
        bus_begin_open(current_unit(), current_channel());
        break;
    }
    return serial_status_ok;
}

} // namespace

int ieee488_device_attention(uint8_t byte)
{
    int status = act_on_attention_byte(byte);

    if (bus_addresses_unit(byte) || bus_command_of(byte) == bus_data || byte == bus_unlisten)
        bus_notify_listen(current_unit(), current_channel());
    if (!serial_device_get(current_unit()).in_use)
        status |= serial_status_not_present;
    // The checks above still need the old unit, so the addresses are cleared only after them.
    if (byte == bus_unlisten || byte == bus_untalk)
        device_byte = secondary_byte = 0;

    machine_bus_raise_attention();
    return status_word(status);
}

int ieee488_device_send_byte(uint8_t byte)
{
    if (left_to_true_drive())
        return status_word(serial_status_no_answer);
    return status_word(bus_receive_data(current_unit(), current_channel(), byte, name));
}

int ieee488_device_receive_byte(uint8_t &byte, bool peek)
{
    if (left_to_true_drive())
        return status_word(serial_status_no_answer);

    serial_channel &channel = current_channel_record();
    if (!channel.lookahead_valid) {
        const serial_device &device = serial_device_get(current_unit());
        channel.lookahead_status = device.ops.read(current_unit(), channel.lookahead_byte, current_channel());
    }
    byte = channel.lookahead_byte;
    // After a peek the next call skips the read and repeats both byte and status; a plain receive
    // uses them up.
    channel.lookahead_valid = peek;

    if (channel.lookahead_status & serial_status_eof)
        machine_bus_raise_eof();
    return status_word(channel.lookahead_status);
}
