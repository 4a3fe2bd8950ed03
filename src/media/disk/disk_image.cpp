/*
 * Opens, creates, changes and closes disk image files, and reads them by track and sector. A
 * change to an open image first passes through disk_image_begin_change(), which settles where the
 * bytes go: into a draft, into the unpacked copy of a packed file, or into the file itself.
 * disk_image_commit() puts the draft or the copy in the file's place, with `uncommitted` marking
 * that there is something to put there. Sectors of a G64 go to the GCR routines, while other types
 * are addressed by block number. disk_image_init() comes first, as it opens the logs and sets up
 * the GCR and probing code.
 */
#include "media/disk/disk_image.h"

#include "core/cbm_dos.h"
#include "core/file_draft.h"
#include "core/file_writer.h"
#include "core/heap.h"
#include "core/image_hold.h"
#include "core/util.h"
#include "media/disk/g64.h"
#include "media/disk/probe.h"

#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

namespace
{

// The DOS error for each value of a byte of error info, which is a disk controller's result code.
constexpr uint8_t dos_errors[] = {0, 0, 20, 21, 22, 23, 0, 25, 26, 27, 28, 29, 0, 0, 0, 74, 24};
// Assumed for a block without error info, and given to the blocks of added tracks. The table turns
// it into 0.
constexpr uint8_t error_info_ok = 1;

log_source access_log = log_discard;
log_source create_log = log_discard;
log_source image_log = log_discard;

// Block 357 of a D64, which has no header, begins at 357 * 256 = 91392.
std::size_t block_offset(const disk_image &image, std::size_t block)
{
    return disk_geometry_of(image.type).header_size + block * disk_sector_size;
}

// Code 5 gives error 23, for instance. A code beyond the table counts as no error.
int recorded_error(const disk_image &image, std::size_t block)
{
    const unsigned code = block < image.error_info.size() ? image.error_info[block] : error_info_ok;
    return code < std::size(dos_errors) ? dos_errors[code] : 0;
}

// The name is the one the user gave, also while a draft is written for it.
bool write_blank_sectors(file_writer &out, const std::string &name, const disk_geometry &geometry)
{
    if (geometry.type == disk_image_type::zyn) {
        out.write(zyn_blank_header());
        out.flush();
        if (!out.ok()) {
            log_error(create_log, "Cannot write ZYN header to disk image `%s'. %s.", name.c_str(),
                      std::strerror(errno));
            return false;
        }
    }
    out.fill(0, disk_geometry_blocks(geometry, geometry.tracks) * disk_sector_size);
    out.flush();
    if (!out.ok())
        log_error(create_log, "Cannot seek to end of disk image `%s'. %s.", name.c_str(), std::strerror(errno));
    return out.ok();
}

int create_blank_image(const std::string &file, const std::string &name, disk_image_type type)
{
    file_writer out;
    if (out.open(file) < 0) {
        log_error(create_log, "Cannot create disk image `%s'. %s.", name.c_str(), std::strerror(errno));
        return -1;
    }
    const bool written = type == disk_image_type::g64 ? disk_create_gcr_image(out) == 0
                                                      : write_blank_sectors(out, name, disk_geometry_of(type));
    // Closing may change errno, so the reason of a failed write is kept across it. After a good
    // write errno stays as the close left it, and a failed close still makes the result -1.
    const int reason = errno;
    const bool closed = out.close() == 0;
    errno = written ? errno : reason;
    return closed && written ? 0 : -1;
}

// Only a file that could be written is held. Gives whether it may be written.
bool hold_for_writing(disk_image &image, const std::string &use)
{
    // Only the file is moved out of `hold`; its state and its other user are still read below.
    image_hold hold = image_hold_take(image.name, use);
    image.target = hold.target;
    image.hold = std::move(hold.file);
    if (hold.in_use()) {
        log_message(image_log, "%s",
                    image_hold_in_use_text(hold, "Disk image", image.name, "it is opened read-only").c_str());
        image.held_elsewhere = hold.state == image_hold_state::held_elsewhere;
        image.in_use_as = hold.in_use_as;
    }
    return hold.may_write();
}

void cannot_make_draft(const disk_image &image, int reason)
{
    log_error(image_log, "Cannot make a draft of disk image `%s': %s.", image.name.c_str(), std::strerror(reason));
    // Set again because the logging may have changed it.
    errno = reason;
}

// Where no draft can stand beside the file (core/image_hold.h), or the file is a device, which a draft could not
// replace, the file that this program holds is written in place. The hold is the one taken when the image was opened,
// and only while it still names the file.
int write_in_place(disk_image &image)
{
    const int reason = errno;
    zfile file = image.hold.is_named() ? zfile_open(image.name, "rb+") : zfile{};
    if (!file) {
        cannot_make_draft(image, reason);
        return -1;
    }
    // The old stream is closed only once the new one is open, so a failure above leaves the image
    // readable. The new access mode keeps disk_image_begin_change() from trying a draft again and
    // leaves disk_image_commit() nothing to do.
    std::ignore = zfile_close(image.file);
    image.file = std::move(file);
    image.access = disk_image_access::in_place;
    image.uncommitted = true;
    return 0;
}

// The draft begins as a copy of the file, beside it, where it can take the file's place in one step.
int start_draft(disk_image &image)
{
    file_draft draft;
    const bool opened = draft.open(image.target) == 0;
    if (opened && draft.name() == image.target)
        return write_in_place(image);
    host_file copy = opened ? host_file_open(draft.name(), "rb+") : nullptr;
    // The stream stands wherever the last access left it, so it is wound back before the whole
    // file is read.
    const std::optional<byte_vector> content =
        copy && std::fseek(image.file.get(), 0, SEEK_SET) == 0 ? util_read_stream(image.file.get()) : std::nullopt;
    if (!content || util_write_at(copy.get(), 0, *content) < 0) {
        // The reason is saved before the cleanup can change errno. The image has not been touched
        // yet and keeps its old stream, so it can still be read after a failure.
        const int reason = errno;
        copy.reset();
        draft.discard();
        if (image_hold_writes_in_place(image_log, "Disk image", image.name, image.hold, reason))
            return write_in_place(image);
        cannot_make_draft(image, reason);
        return -1;
    }
    std::ignore = zfile_close(image.file);
    image.file = zfile{copy.release()};
    image.draft = std::move(draft);
    image.uncommitted = true;
    return 0;
}

// The draft becomes the file and keeps it held; the stream goes on in it.
int place_draft(disk_image &image, std::string *why)
{
    // The flush comes first: bytes left in the stream's buffer would otherwise be missing from the
    // file that takes the old one's place.
    if (std::fflush(image.file.get()) != 0 || image.draft.try_commit(&image.hold) < 0) {
        const char *reason = std::strerror(errno);
        log_error(image_log, "Cannot write disk image `%s': %s.", image.name.c_str(), reason);
        if (why)
            *why = reason;
        // disk_image_commit() has already cleared this flag; setting it again lets a later commit
        // try once more.
        image.uncommitted = true;
        return -1;
    }
    return 0;
}

} // namespace

void disk_image_init()
{
    access_log = log_open("Disk Access");
    create_log = log_open("Disk Create");
    image_log = log_open("Filesystem Image");
    fsimage_gcr_init();
    fsimage_probe_init();
}

std::unique_ptr<disk_image> disk_image_open(const std::string &name, disk_image_access access, const std::string &use)
{
    auto image = std::make_unique<disk_image>();
    image->name = name;
    image->access = access;
    // A packed file that does not unpack is refused, however it is opened.
    bool unpacks = true;
    // An own draft is opened for writing without a hold, while the other writable modes need one
    // first. If the hold or the opening is refused, the image becomes read-only below instead of
    // failing.
    if (access == disk_image_access::own_draft ||
        (access != disk_image_access::read_only && hold_for_writing(*image, use))) {
        image->file = zfile_open(name, "rb+");
        unpacks = image->file || errno != EIO;
    }
    // Decided while the stream opened for writing is still there. The next step closes it for a
    // plain file, and that must not make the image read-only.
    image->read_only = !image->file;
    if (image->read_only)
        image->hold = {};

    // Until its draft is made, the file itself is only read.
    if (image->file && access == disk_image_access::through_draft && !zfile_is_copy(image->file))
        std::ignore = zfile_close(image->file);
    // Read-only access, a refused hold, a failed opening for writing and a plain file that awaits
    // its draft all arrive here without a stream.
    if (!image->file && unpacks)
        image->file = zfile_open(name, "rb");

    if (!image->file) {
        log_error(image_log, "Cannot open file `%s'.", name.c_str());
        return nullptr;
    }
    if (fsimage_probe(*image) < 0) {
        log_message(image_log, "Unknown disk image `%s'.", name.c_str());
        return nullptr;
    }
    return image;
}

std::optional<std::string> disk_image_fault(const disk_image &image)
{
    return image.type == disk_image_type::g64 ? disk_image_gcr_fault(image) : std::nullopt;
}

int disk_image_commit(disk_image &image, std::string *why)
{
    // The flag is cleared in the same step that tests it, so a second commit with no change in
    // between does nothing.
    if (image.access != disk_image_access::through_draft || !std::exchange(image.uncommitted, false))
        return 0;
    if (image.draft.is_open())
        return place_draft(image, why);

    // A packed file is packed anew, and its copy is made again from that.
    std::string reason;
    const int packed = zfile_close(image.file, &image.hold, &reason);
    errno = 0;
    // Tried even if the packing failed, so that the image stays usable where possible.
    image.file = zfile_open(image.name, "rb+");
    if (packed < 0 || !image.file) {
        if (packed == 0)
            reason = heap_format_string("it cannot be opened again: %s", std::strerror(errno));
        log_error(image_log, "Cannot write disk image `%s': %s.", image.name.c_str(), reason.c_str());
        // With no stream left, a later disk_image_close() could not find out the reason by itself,
        // so it is kept for it.
        if (!image.file)
            image.lost_changes = reason;
        if (why)
            *why = reason;
        return -1;
    }
    return 0;
}

int disk_image_close(disk_image &image, std::string *why)
{
    std::string reason;
    // Only a draft is committed here; a packed copy is left to zfile_close(). After a failed
    // commit that call gets no place for its own reason, so the first failure is the one reported.
    const bool committed = !image.draft.is_open() || disk_image_commit(image, &reason) == 0;
    errno = 0;
    const bool closed = image.file && zfile_close(image.file, nullptr, committed ? &reason : nullptr) == 0;
    image.hold = {};
    if (closed && committed)
        return 0;
    // The most exact reason wins: that of the commit or the close, then the one kept by an earlier
    // commit, then errno, which was cleared above so that no old value shows, and last a fixed
    // text.
    if (reason.empty() && !image.file)
        reason = image.lost_changes;
    if (reason.empty())
        reason = errno != 0 ? std::strerror(errno) : "its changes could not be written";
    log_error(image_log, "Cannot close file `%s'. %s.", image.name.c_str(), util_sentence_start(reason).c_str());
    if (why)
        *why = reason;
    return -1;
}

bool disk_image_is_held_elsewhere(const std::string &name)
{
    // The hold is taken only to see whether it can be had, and is dropped again with the
    // expression. Other failures, such as a missing file, do not count as held.
    return !host_fs_hold_file(name) && errno == EWOULDBLOCK;
}

int disk_image_create(const std::string &name, disk_image_type type,
                      const std::function<int(const std::string &draft)> &fill)
{
    // Held while the new one is made, the old file cannot become another program's meanwhile.
    const std::optional<host_write_hold> old_file = host_fs_hold_file(name);
    // Any other failure is let pass, since there may be no old file to hold.
    if (!old_file && errno == EWOULDBLOCK) {
        log_error(create_log, "Disk image `%s' is in use by another program.", name.c_str());
        return -1;
    }
    // `fill` works on the finished blank image under the draft's name, and is not called if that
    // could not be made.
    return util_write_through_draft(
        name, [&](const std::string &draft) { return create_blank_image(draft, name, type) < 0 ? -1 : fill(draft); });
}

int disk_create_blank_image(const std::string &name, disk_image_type type)
{
    // Writes straight to the named file, with neither a draft nor a hold, so it is the same name
    // twice.
    return create_blank_image(name, name, type);
}

const char *disk_image_type_name(disk_image_type type)
{
    return disk_geometry_of(type).name;
}

unsigned disk_image_sector_per_track(disk_image_type type, unsigned track)
{
    const unsigned sectors = disk_geometry_sectors(disk_geometry_of(type), track);
    if (sectors == 0)
        log_message(access_log, "Track %i exceeds sector map.", track);
    return sectors;
}

// Gives the block number, counted from track 1, or -1. On a 1541 disk 17 tracks of 21 sectors come
// before track 18, so its sector 0 is block 357. Track 0 depends on having a sector count of 0,
// which turns it away before `track - 1` could wrap.
int disk_image_check_sector(const disk_image &image, unsigned track, unsigned sector)
{
    const disk_geometry &geometry = disk_geometry_of(image.type);
    if (track > image.tracks || sector >= disk_geometry_sectors(geometry, track))
        return -1;
    return static_cast<int>(disk_geometry_blocks(geometry, track - 1) + sector);
}

// Gives 0, a positive DOS error, or -1 if the host file cannot be read.
int disk_image_read_sector(const disk_image &image, std::span<uint8_t, disk_sector_size> buffer, unsigned track,
                           unsigned sector)
{
    if (!image.file) {
        log_error(image_log, "Attempt to read without disk image.");
        return dos_not_ready;
    }
    if (image.type == disk_image_type::g64)
        return fsimage_gcr_read_sector(image, buffer, track, sector);

    const int block = disk_image_check_sector(image, track, sector);
    if (block < 0) {
        log_error(image_log, "Track %i, Sector %i out of bounds.", track, sector);
        return dos_illegal_block;
    }
    if (util_read_at(image.file.get(), block_offset(image, block), buffer) < 0) {
        log_error(image_log, "Error reading T:%i S:%i from disk image.", track, sector);
        return -1;
    }
    // The buffer is already filled, so a caller gets the data as well as the error recorded for
    // it.
    return recorded_error(image, block);
}

// Has to succeed before image.file is used for a change, because start_draft() may put another
// stream there.
int disk_image_begin_change(disk_image &image)
{
    if (!image.file) {
        log_error(image_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image.read_only) {
        log_error(image_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    // An own draft, a file written in place, an open draft and an unpacked copy take the bytes as
    // they are. Only the first change to a plain file goes on to make a draft.
    if (image.access != disk_image_access::through_draft || image.draft.is_open() || zfile_is_copy(image.file)) {
        image.uncommitted = true;
        return 0;
    }
    return start_draft(image);
}

int disk_image_write_sector(disk_image &image, std::span<const uint8_t, disk_sector_size> buffer, unsigned track,
                            unsigned sector)
{
    if (disk_image_begin_change(image) < 0)
        return -1;
    if (image.type == disk_image_type::g64)
        return fsimage_gcr_write_sector(image, buffer, track, sector);

    const int block = disk_image_check_sector(image, track, sector);
    if (block < 0) {
        log_error(image_log, "Track: %i, Sector: %i out of bounds.", track, sector);
        return -1;
    }
    if (util_write_at(image.file.get(), block_offset(image, block), buffer) < 0) {
        log_error(image_log, "Error writing T:%i S:%i to disk image.", track, sector);
        return -1;
    }
    return 0;
}

int disk_image_extend(disk_image &image, unsigned tracks)
{
    // The image only grows; a count that it already has is a success without any change.
    if (tracks <= image.tracks)
        return 0;
    const disk_geometry &geometry = disk_geometry_of(image.type);
    if (image.type == disk_image_type::g64 || tracks > geometry.max_tracks || disk_image_begin_change(image) < 0)
        return -1;

    // A D64 that goes from 35 to 40 tracks grows from 683 to 768 blocks. Its tail is 85 * 256 =
    // 21760 zero bytes, plus 768 bytes of error info if it has any, and is written at 683 * 256 =
    // 174848, over the old error info.
    const unsigned old_blocks = disk_geometry_blocks(geometry, image.tracks);
    const unsigned new_blocks = disk_geometry_blocks(geometry, tracks);
    byte_vector error_info = image.error_info;
    if (!error_info.empty())
        error_info.resize(new_blocks, error_info_ok);

    // The error info moves behind the new tracks.
    byte_vector tail((new_blocks - old_blocks) * disk_sector_size);
    tail.insert(tail.end(), error_info.begin(), error_info.end());

    // Taken only now, since beginning the change may have exchanged the stream.
    FILE *const file = image.file.get();
    const std::size_t old_length = util_file_length(file);
    const std::size_t old_end = block_offset(image, old_blocks);
    const auto track_count = static_cast<uint8_t>(tracks);
    // The track count in a ZYN header changes only after the blocks are there. If either write
    // fails, the file is cut to its old length, and the old error info, which the tail has
    // overwritten, is put back from the image.
    if (util_write_at(file, old_end, tail) < 0 ||
        (image.type == disk_image_type::zyn && util_write_at(file, zyn_tracks_offset, {&track_count, 1}) < 0)) {
        // A D64 is known by its size alone, so half an extension would make it unreadable.
        if (host_file_truncate(file, old_length) < 0 || util_write_at(file, old_end, image.error_info) < 0)
            log_error(image_log, "Cannot restore the size of disk image `%s'.", image.name.c_str());
        return -1;
    }
    // These change last: the old offset and the restoring above need the old values, and a failed
    // extension has to leave them as they were.
    image.error_info = std::move(error_info);
    image.tracks = tracks;
    return 0;
}

void disk_image_log_attach(const disk_image &image, log_source log, unsigned unit)
{
    log_message(log, "Unit %d: %s disk image attached: %s.", unit, disk_image_type_name(image.type),
                heap_shown_text(image.name).c_str());
}

void disk_image_log_detach(const disk_image &image, log_source log, unsigned unit)
{
    log_message(log, "Unit %d: %s disk image detached: %s.", unit, disk_image_type_name(image.type),
                heap_shown_text(image.name).c_str());
}
