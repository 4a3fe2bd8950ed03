// The one door to the host's serial devices, numbered 0 to 3. No device can be opened on this host; tests put their
// own operations in.
#pragma once

#include "core/types.h"

#include <optional>

constexpr int rs232_closed = -1;
constexpr int rs232_device_count = 4;

enum rs232_line : unsigned { rs232_rts = 1, rs232_dtr = 2 };

struct rs232_host_operations {
    int (*open)(int device) = [](int) { return rs232_closed; }; // gives a handle
    void (*close)(int handle) = [](int) {};
    int (*put_byte)(int handle, uint8_t byte) = [](int, uint8_t) { return -1; };
    std::optional<uint8_t> (*get_byte)(int handle) = [](int) { return std::optional<uint8_t>{}; };
    int (*set_status)(int handle, unsigned lines) = [](int, unsigned) { return -1; };
    unsigned (*get_status)(int handle) = [](int) { return 0U; }; // two line bits, as in the ACIA's status bits 5 and 6
    void (*set_bps)(int handle, unsigned bits_per_second) = [](int, unsigned) {};
};

inline rs232_host_operations rs232_host;

// Closes the device if it is open, and marks the handle as closed.
inline void rs232_host_close(int &handle)
{
    if (handle != rs232_closed)
        rs232_host.close(handle);
    handle = rs232_closed;
}

inline std::optional<uint8_t> rs232_host_receive(int handle)
{
    return handle == rs232_closed ? std::nullopt : rs232_host.get_byte(handle);
}
