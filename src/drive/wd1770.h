// The WD1770 floppy controller of the 1581, modelled by its commands: whole sectors of a D81 image pass through a
// buffer. A 1570 or 1571 has the chip too, but never a disk that it could read.
#pragma once

#include "core/types.h"

#include <array>

struct disk_image;
struct drive_context;
struct snapshot;

// What a reset clears.
struct wd1770_chip {
    uint8_t track = 0;
    uint8_t sector = 0;
    uint8_t data = 0;
    uint8_t command = 0; // the last one
    uint8_t physical_track = 20;
    uint8_t index_counter = 0; // frames since the index hole passed

    cpu_clock command_clock = 0; // 0 once the chip is no longer busy
    cpu_clock spin_up_clock = 0; // 0 unless the motor is getting up to speed
    bool motor_on = false;
    bool spin_up_done = false;
    bool not_found = false;
    bool write_protect = false;

    // A transfer is under way while the position is short of the length.
    uint16_t position = 0;
    uint16_t length = 0;
    bool writing = false;
    uint8_t first_sector = 0; // of a sector write
};

struct wd1770_controller {
    wd1770_chip chip;
    bool side = false; // selected by the drive's CIA
    disk_image *image = nullptr;
    cpu_clock image_change_clock = 0;
    std::array<uint8_t, 6800> buffer{}; // one unformatted track
};

void wd1770_init(drive_context &drive);
void wd1770_reset(drive_context &drive);

uint8_t wd1770_read(drive_context &drive, uint16_t address);
void wd1770_store(drive_context &drive, uint16_t address, uint8_t value);

// Once per frame.
void wd1770_frame(drive_context &drive);

// Fails for any image but a D81.
[[nodiscard]] int wd1770_attach_image(drive_context &drive, disk_image &image);
void wd1770_detach_image(drive_context &drive);

// True without a disk, and for a while after one has gone in.
bool wd1770_disk_changed(drive_context &drive);

// A snapshot without the module leaves the chip as it is.
[[nodiscard]] int wd1770_write_snapshot(drive_context &drive, snapshot &file);
[[nodiscard]] int wd1770_read_snapshot(drive_context &drive, snapshot &file);
