// An open disk image file, and the one door to its sectors and GCR tracks.
#pragma once

#include "core/file_draft.h"
#include "core/log.h"
#include "core/zfile.h"
#include "media/disk/geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct gcr_image;

// How a program changes an image file. Whichever way it does, it holds the file while the image is open, so that one
// program at a time writes it; any other opens it read-only.
enum class disk_image_access {
    read_only,
    // Each sector goes into the file at once, as a drive writes its disk.
    in_place,
    // Changes go into a draft beside the file, which takes the file's place at `disk_image_commit`: the file is always
    // as it was before a change or after it. A packed file's unpacked copy is that draft.
    through_draft,
    // A draft that this program holds already, as `disk_image_create` gives it; written in place.
    own_draft,
};

struct disk_image {
    std::string name;
    disk_image_access access = disk_image_access::read_only;
    std::string target;   // the file that a write reaches, behind any links
    host_write_hold hold; // while this program may write the file
    file_draft draft;
    bool uncommitted = false;
    std::string lost_changes; // why the changes did not reach a packed file, once the file could not be opened again
    zfile file;
    bool read_only = false;
    bool held_elsewhere = false; // it could be written, but another program holds it
    std::string in_use_as;       // it could be written, but this program has it already for that use
    disk_image_type type = disk_image_type::d64;
    unsigned tracks = 0;
    std::vector<uint8_t> error_info; // one byte per block, or empty

    // While a true drive holds a G64 as GCR tracks, sector access goes through those. The drive must clear this
    // before it drops the tracks.
    gcr_image *gcr = nullptr;
};

void disk_image_init();

// Null if the file does not open or is no disk image. A file that cannot be written, or that another program or
// another use of this one holds, is opened read-only; the last two say so in the log and in `held_elsewhere` or
// `in_use_as`. The use says what this program has the image for, as for image_hold_take().
std::unique_ptr<disk_image> disk_image_open(const std::string &name, disk_image_access access,
                                            const std::string &use = "a disk");

// What keeps an open image from being read although it is of its kind, such as a G64 file that is cut short: the
// reason, in words that follow its name.
std::optional<std::string> disk_image_fault(const disk_image &image);

// Puts the changes of an image written through a draft in the file's place; does nothing for another. On failure
// the file is as it was, and the changes stay in the draft for the next try. `why` then has the reason, in words that
// follow the image's name; for a packed image, also where its new content was kept.
[[nodiscard]] int disk_image_commit(disk_image &image, std::string *why = nullptr);

// Fails when the changes could not be written or packed back, with the reason as for disk_image_commit().
[[nodiscard]] int disk_image_close(disk_image &image, std::string *why = nullptr);

// Whether another program, or another use of this one, holds the file for writing.
bool disk_image_is_held_elsewhere(const std::string &name);

// Creates an image that is all zero: it has no BAM or directory until it is formatted.
[[nodiscard]] int disk_create_blank_image(const std::string &name, disk_image_type type);

// Makes a blank image in a draft, has the function work on it under the draft's name, and then puts it in the place of
// any file of that name, which stays as it was unless all of this worked. A file that another program holds is
// refused.
[[nodiscard]] int disk_image_create(const std::string &name, disk_image_type type,
                                    const std::function<int(const std::string &draft)> &fill);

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

// Every change of an image's file begins here: -1, with a log line, if the image is closed or read-only. An image
// written through a draft gets its draft now.
[[nodiscard]] int disk_image_begin_change(disk_image &image);

// 0 or -1. A track beyond the image's own is refused: see `disk_image_extend`.
[[nodiscard]] int disk_image_write_sector(disk_image &image, std::span<const uint8_t, disk_sector_size> buffer,
                                          unsigned track, unsigned sector);

// Adds empty tracks to a D64 or ZYN image until it has `tracks` (at most 42), keeping its error info and header
// true. 0, also if it has that many already; or -1, and the image is as it was.
[[nodiscard]] int disk_image_extend(disk_image &image, unsigned tracks);

void disk_image_log_attach(const disk_image &image, log_source log, unsigned unit);
void disk_image_log_detach(const disk_image &image, log_source log, unsigned unit);
