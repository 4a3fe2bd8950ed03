// The second processor of the 2040 and 8050 families, which runs the mechanisms. The DOS leaves jobs for it in the RAM
// they share; here they are carried out straight on the disk image.
#pragma once

#include "core/alarm.h"

struct disk_image;
struct drive_context;
struct snapshot;

// After a reset the two processors go through a handshake.
enum class fdc_phase : uint8_t { off, announce, await_dos, await_go, running };

struct fdc_controller {
    fdc_phase phase = fdc_phase::off;
    alarm_entry *alarm = nullptr;
    cpu_clock alarm_clock = 0;

    // The unit's mechanism. That of unit 9 is the second one of a dual drive on unit 8.
    disk_image *image = nullptr;
    unsigned change_count = 0; // times that the DOS is still to be told of a disk change
    uint8_t track = 0;         // of the last job
    uint8_t sector = 0;
};

void fdc_init(drive_context &drive);

// Starts the controller, or stops it if the drive's model has none.
void fdc_reset(drive_context &drive);

// Fails unless a controller serves the unit, 8 or 9, and its mechanism takes the image.
[[nodiscard]] int fdc_attach_image(drive_context &drive, disk_image &image);
void fdc_detach_image(drive_context &drive);

[[nodiscard]] int fdc_write_snapshot(drive_context &drive, snapshot &file);
[[nodiscard]] int fdc_read_snapshot(drive_context &drive, snapshot &file);
