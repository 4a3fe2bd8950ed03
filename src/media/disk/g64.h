// G64 files, which hold a disk as raw GCR tracks.
#pragma once

#include "core/file_writer.h"
#include "media/disk/disk_image.h"
#include "media/disk/gcr.h"

// Loads all tracks into `gcr` and makes it the image's `gcr` record. After a failure the image has none.
[[nodiscard]] int disk_image_read_gcr_image(disk_image &image, gcr_image &gcr);

// What keeps the tracks of an open G64 file from being read, if anything: the reason, in words that follow its name.
std::optional<std::string> disk_image_gcr_fault(const disk_image &image);

// Writes one track; `data` is its used bytes. `zones`, the speed zone of each byte, may be empty.
[[nodiscard]] int disk_image_write_track(disk_image &image, unsigned track, std::span<const uint8_t> data,
                                         std::span<const uint8_t> zones);

// The rest serves the disk image layer itself.

void fsimage_gcr_init();

// The number of tracks, if these first bytes of a file are a G64 header that we can work with.
std::optional<unsigned> fsimage_gcr_probe(std::span<const uint8_t> header, log_source log);

// Writes a G64 file whose sectors are all zero.
[[nodiscard]] int disk_create_gcr_image(file_writer &out);

[[nodiscard]] int fsimage_gcr_read_sector(const disk_image &image, std::span<uint8_t, disk_sector_size> buffer,
                                          unsigned track, unsigned sector);
[[nodiscard]] int fsimage_gcr_write_sector(disk_image &image, std::span<const uint8_t, disk_sector_size> buffer,
                                           unsigned track, unsigned sector);
