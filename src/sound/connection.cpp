/*
 * Moves a connection between three states: open, set aside and closed. At most one of its two
 * device pointers is set, and closing works on whichever that is. Releasing sets a file device
 * aside, and the next opening either takes it up again or closes it and starts afresh.
 */
#include "sound/connection.h"

#include "core/control/machine.h"
#include "core/heap.h"

#include <utility>

std::string sound_file_failure(const sound_device *device)
{
    return device && device->failure ? device->failure() : std::string();
}

void sound_report_lost_file(const std::string &message, const std::string &failure)
{
    machine_report_loss(message + " " + failure);
}

void sound_connection_expect(sound_connection &connection, const sound_device *device, const std::string &argument)
{
    // A device still in use is not set aside, so asking for any device closes it too.
    if (connection.set_aside != device || connection.argument != argument)
        sound_connection_close(connection);
}

bool sound_connection_open(sound_connection &connection, const sound_device &device, const std::string &argument,
                           const sound_format &format)
{
    sound_connection_expect(connection, &device, argument);
    // Compares with what was asked for, not with what was granted: a device that turned 44100 into
    // 48000 still matches the next request for 44100. The fragment sizes may differ and are simply
    // taken over.
    if (connection.set_aside && connection.requested.rate == format.rate &&
        connection.requested.channels == format.channels) {
        connection.device = std::exchange(connection.set_aside, nullptr);
        connection.granted.fragment_size = format.fragment_size;
        connection.granted.fragment_count = format.fragment_count;
        return true;
    }

    sound_connection_close(connection);
    connection.told = false;
    connection.argument = argument;
    connection.requested = connection.granted = format;
    // The device may alter the granted format. If it fails, no device is recorded, so a later
    // close does nothing.
    if (device.init && device.init(argument, connection.granted) != 0)
        return false;
    connection.device = &device;
    return true;
}

void sound_connection_close(sound_connection &connection)
{
    const sound_device *device = connection.device ? connection.device : connection.set_aside;
    // Cleared before the device is closed, so that a second call finds nothing to close.
    connection.device = connection.set_aside = nullptr;
    if (!device)
        return;
    log_message(sound_log, "Closing %s `%s'", connection.role, device->name);
    if (!device->close || device->close() == 0)
        return;
    const std::string message =
        heap_format_string("The file of %s `%s' could not be completed.", connection.role, device->name);
    const std::string failure = sound_file_failure(device);
    // The user hears of the first failure after each fresh opening. Later ones, and those without
    // a reason, only go to the log.
    if (failure.empty() || std::exchange(connection.told, true))
        log_error(sound_log, "%s", message.c_str());
    else
        sound_report_lost_file("Sound: " + message, failure);
}

void sound_connection_release(sound_connection &connection)
{
    if (!connection.device)
        return;
    if (connection.device->bufferspace)
        sound_connection_close(connection);
    else
        connection.set_aside = std::exchange(connection.device, nullptr);
}
