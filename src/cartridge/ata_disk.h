// An ATA hard disk, the master on its cable, whose sectors are a host file.
#pragma once

#include "core/types.h"
#include "host/file.h"

#include <array>
#include <optional>

constexpr size_t ata_sector_size = 512;

struct ata_geometry {
    unsigned cylinders = 256;
    unsigned heads = 4;
    unsigned sectors = 16;            // per track
    uint32_t capacity = 256 * 4 * 16; // in sectors
};

// The task file, by address.
enum class ata_register {
    data,
    error_or_feature,
    sector_count,
    sector_number,
    cylinder_low,
    cylinder_high,
    device_head,
    status_or_command,
};

enum class ata_transfer { none, reading, writing };

struct ata_disk {
    host_file image; // without one the disk takes no commands
    ata_geometry native;
    ata_geometry current; // what addresses are translated by

    uint8_t error = 0;
    uint8_t sector_count = 0;
    uint8_t sector_number = 0;
    uint8_t cylinder_low = 0;
    uint8_t cylinder_high = 0;
    uint8_t device_head = 0;
    uint8_t status = 0;
    uint8_t device_control = 0;

    ata_transfer transfer = ata_transfer::none;
    size_t sector = 0;        // the one in the buffer
    uint8_t sectors_left = 0; // with it; 0 stands for 256
    size_t position = 0;
    std::array<uint8_t, ata_sector_size> buffer{};
};

void ata_reset(ata_disk &disk);

// Only the data register is 16 bits wide. It drives the cable only while a transfer offers data.
std::optional<uint16_t> ata_read(ata_disk &disk, ata_register reg);
void ata_store(ata_disk &disk, ata_register reg, uint16_t value);
void ata_store_device_control(ata_disk &disk, uint8_t value);
