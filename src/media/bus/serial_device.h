// The table of the sixteen bus units that the emulator answers without running a drive's processor. Virtual drives,
// host directories and printers register here; the KERNAL traps and the bus-level devices reach them through it.
#pragma once

#include "core/types.h"
#include "media/vdrive/hooks.h"
#include "media/vdrive/serial_status.h"

#include <array>

constexpr unsigned serial_unit_count = 16;
constexpr unsigned serial_channel_count = 16;
constexpr unsigned serial_command_channel = 15;

constexpr unsigned first_disk_unit = 8;
constexpr unsigned disk_unit_count = 4;

constexpr bool is_disk_unit(unsigned unit)
{
    return unit >= first_disk_unit && unit < first_disk_unit + disk_unit_count;
}

// The channel operations of one kind of device. `flush` and `listen` may be null.
struct serial_device_ops {
    int (*read)(unsigned unit, uint8_t &byte, unsigned channel);
    int (*write)(unsigned unit, uint8_t byte, unsigned channel);
    int (*open)(unsigned unit, byte_view name, unsigned channel);
    int (*close)(unsigned unit, unsigned channel);
    void (*flush)(unsigned unit, unsigned channel) = nullptr;  // a command string is complete
    void (*listen)(unsigned unit, unsigned channel) = nullptr; // a data phase begins or ends (units 8 and up)
};

// The values of the settings "FileSystemDevice8" to "FileSystemDevice11". No setting yields the last two.
enum class serial_device_type { disk_image, file_system, real_drive, block_device };

enum class serial_channel_state { closed, opening, open };

struct serial_channel {
    serial_channel_state state = serial_channel_state::closed;
    uint8_t last_byte = 0;

    // IEEE-488 fetches one byte ahead, so that EOI can go out with the last one.
    uint8_t lookahead_byte = 0;
    bool lookahead_valid = false;
    int lookahead_status = serial_status_ok;
};

// Answers "device not present" to everything.
extern const serial_device_ops serial_absent_device_ops;

struct serial_device {
    bool in_use = false;
    std::string name;
    serial_device_ops ops = serial_absent_device_ops;
    serial_device_type device_type = serial_device_type::disk_image;
    std::array<serial_channel, serial_channel_count> channels;
};

// Empties every unit and releases the lines of the serial bus.
void serial_device_table_init();

// Replaces whatever the unit held; all channels start closed. 0, or 1 for a unit above 15.
[[nodiscard]] int serial_device_attach(unsigned unit, const std::string &name, const serial_device_ops &ops);
int serial_device_detach(unsigned unit);
void serial_shutdown();

serial_device &serial_device_get(unsigned unit);
void serial_device_set_type(serial_device_type type, unsigned unit);
serial_device_type serial_device_get_type(unsigned unit);
