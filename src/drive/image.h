// The disk in a drive. A GCR drive works on a copy of the image as raw tracks, and a track that it has written to goes
// back into the image when the head leaves it, when the motor stops and when the disk leaves the drive.
#pragma once

struct disk_image;
struct drive_state;

void drive_image_log_init();

// Fails, and keeps no pointer, if the image doesn't fit the unit's drive or cannot be read.
[[nodiscard]] int drive_attach_image(disk_image &image, int unit);
void drive_detach_image(disk_image &image, int unit);

// Takes up the unit's image afresh: the virtual drive may have written to it, or the drive's type may have changed.
void drive_reload_image(drive_state &state);

// Takes the disk out of the drive, though not out of the unit. A dirty track is dropped.
void drive_eject_disk(drive_state &state);

void drive_gcr_set_zones_1541(drive_state &state);

void drive_gcr_data_writeback(drive_state &state);
void drive_gcr_data_writeback_all();
