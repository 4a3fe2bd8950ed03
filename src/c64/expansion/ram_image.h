// The RAM of an expansion, the host file that keeps it between runs, and the settings for both. The file is the bare
// RAM; it is read, or created, when the device is switched on, and written back when it is switched off. A file of
// another length belongs to something else: the device then runs without it and never touches it. The program holds
// the file while the device is on, so that another program that uses it meanwhile reads it but never writes it back.
#pragma once

#include "cartridge/port.h"
#include "core/log.h"
#include "core/snapshot.h"

struct ram_image_device {
    const char *name;           // in messages
    const char *setting = name; // the switch; "size" and "filename" are appended for the other two
    const char *log_name = setting;
    int size_kb;
    std::span<const int> sizes_kb{}; // to choose from, if there is a choice
    const char *installed = nullptr; // the log line of a device with only one size
    bool quiet = false;              // logs only what puts data at risk
    cartridge_port_user port_user{}; // the lines it holds while it is on
    int (*set_enabled)(int value);   // the device's own setter, around ram_image_set_enabled
    void (*reset)() = nullptr;       // run whenever the RAM has been loaded
};

struct ram_image {
    const ram_image_device &device;
    int &enabled;
    int size_kb = device.size_kb;
    std::string file_name{};
    log_source log = log_default;

    // Outlives the device's use: page tables and the VIC-II point into it until the next reset.
    byte_vector ram{};
    bool in_file = false;                // the file was read or created, so it may be written
    std::optional<host_write_hold> hold; // while it may be written, unless the file system keeps no locks
    bool unsaved = false;                // the last write-back failed
};

[[nodiscard]] int ram_image_register(ram_image &image);

// Loads the images of the devices that were enabled before the machine existed.
void ram_images_power_up();

// Fails, and changes nothing, when the port's lines are taken or the file cannot be created or written back.
[[nodiscard]] int ram_image_set_enabled(ram_image &image, bool enabled);

// The same for the expansions that take the CPU's address lines, of which only one can be on.
[[nodiscard]] int ram_image_set_enabled_on_cpu_lines(ram_image &image, bool enabled);

// Writes the RAM back and starts afresh, as after any change of an enabled device's set-up.
void ram_image_reload(ram_image &image);

void ram_image_shutdown(ram_image &image);

// A snapshot module of the size, the registers and the RAM. A device that is off writes none, and is switched off when
// it finds none; otherwise reading switches it on, in that size. A module of a size that the size setting refuses, or
// one cut short, is refused and leaves the device as it was.
[[nodiscard]] int ram_image_write_snapshot(const ram_image &image, snapshot &file, const char *module_name,
                                           byte_view registers);
[[nodiscard]] int ram_image_read_snapshot(ram_image &image, snapshot &file, const char *module_name,
                                          std::span<uint8_t> registers);
