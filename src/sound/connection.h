// The sound core's hold on a device, for playback or for recording. Opening a file device starts its file afresh, so
// when the core reopens, a connection to one is only set aside, to be taken up again if nothing about it has changed.
#pragma once

#include "sound/device.h"

#include <string>

struct sound_connection {
    const char *role; // for the log
    const sound_device *device = nullptr;
    const sound_device *set_aside = nullptr;
    std::string argument;
    sound_format requested;
    sound_format granted;
    bool told = false; // the user has heard that its file failed
};

// Which file of the device failed, and why, as a sentence; nothing for a device without a file or one that has not
// failed.
std::string sound_file_failure(const sound_device *device);

// A file that failed loses what the user recorded: the user is told, and the program will end with status 1.
void sound_report_lost_file(const std::string &message, const std::string &failure);

// Closes a device that was set aside, unless it is this one with this argument.
void sound_connection_expect(sound_connection &connection, const sound_device *device, const std::string &argument);

// Opens the device, or takes it up again. Its answer to the format is in `granted`.
[[nodiscard]] bool sound_connection_open(sound_connection &connection, const sound_device &device,
                                         const std::string &argument, const sound_format &format);

void sound_connection_close(sound_connection &connection);

// Closes a real-time device and sets any other aside.
void sound_connection_release(sound_connection &connection);
