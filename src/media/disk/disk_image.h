// An open disk image file, and the one door to its sectors and GCR tracks.
#pragma once

#include "core/log.h"
#include "core/zfile.h"
#include "media/disk/geometry.h"

#include <memory>
#include <string>
#include <vector>

struct gcr_image;

struct disk_image {
    std::string name;
    zfile file;
    bool read_only = false;
    disk_image_type type = disk_image_type::d64;
    unsigned tracks = 0;
    std::vector<uint8_t> error_info; // one byte per block, or empty

    // While a true drive holds a G64 as GCR tracks, sector access goes through those. The drive must clear this
    // before it drops the tracks.
    gcr_image *gcr = nullptr;
};

void disk_image_init();

// Null if the file does not open or is no disk image. A file that cannot be written is opened read-only.
std::unique_ptr<disk_image> disk_image_open(const std::string &name, bool read_only);

// Fails when the changes could not be written or packed back.
[[nodiscard]] int disk_image_close(disk_image &image);

// Creates an image that is all zero: it has no BAM or directory until it is formatted.
[[nodiscard]] int disk_create_blank_image(const std::string &name, disk_image_type type);

// "D64", "G64" and so on.
const char *disk_image_type_name(disk_image_type type);

// 0, with a log line, for a track that the type does not have.
unsigned disk_image_sector_per_track(disk_image_type type, unsigned track);

// The linear block number, or -1 if this image has no such block.
int disk_image_check_sector(const disk_image &image, unsigned track, unsigned sector);

// 0; -1 if the file cannot be read; 66 for a block that does not exist; or the DOS error that the image's error
// info records for the block, whose data is delivered all the same.
[[nodiscard]] int disk_image_read_sector(const disk_image &image, std::span<uint8_t, disk_sector_size> buffer,
                                         unsigned track, unsigned sector);

// -1, with a log line, if the image is closed or read-only.
[[nodiscard]] int disk_image_check_writable(const disk_image &image);

// 0 or -1. A track beyond the image's own is refused: see `disk_image_extend`.
[[nodiscard]] int disk_image_write_sector(disk_image &image, std::span<const uint8_t, disk_sector_size> buffer,
                                          unsigned track, unsigned sector);

// Adds empty tracks to a D64 or ZYN image until it has `tracks` (at most 42), keeping its error info and header
// true. 0, also if it has that many already; or -1, and the image is as it was.
[[nodiscard]] int disk_image_extend(disk_image &image, unsigned tracks);

void disk_image_log_attach(const disk_image &image, log_source log, unsigned unit);
void disk_image_log_detach(const disk_image &image, log_source log, unsigned unit);
