// The door between the drive core and the chips and controllers of the various boards.
#pragma once

struct disk_image;
struct drive_context;
struct snapshot;

void drive_machine_setup_chips(drive_context &drive);
void drive_machine_init_chips(drive_context &drive);

// Resets the chips that the drive's board has and switches the others off.
void drive_machine_reset_chips(drive_context &drive);

[[nodiscard]] int drive_machine_write_snapshot(drive_context &drive, snapshot &file);
[[nodiscard]] int drive_machine_read_snapshot(drive_context &drive, snapshot &file);

// Lets go of every bus line that the drive holds.
void drive_machine_release_lines(drive_context &drive);

// Offers an image to the disk controllers, which work on sectors. Fails if none takes it.
[[nodiscard]] int drive_machine_image_attach(disk_image &image, int unit);
void drive_machine_image_detach(disk_image &image, int unit);
