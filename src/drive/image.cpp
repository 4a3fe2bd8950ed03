/*
 * Puts disk images into the drives and carries what a GCR drive has written back to them. On
 * attaching, a G64 image is read as raw tracks, while the sectors of other images are encoded into
 * tracks; drives that don't read GCR just keep the pointer. Writing goes to the current track's
 * buffer and marks it dirty, and the writeback turns that one track into image data again.
 * Ejecting drops a dirty track, so the writeback has to come before it.
 */
#include "drive/image.h"

#include "core/ui.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "drive/rotation.h"
#include "media/bus/attach.h"
#include "media/disk/g64.h"
#include "media/vdrive/hooks.h"
#include "media/vdrive/vdrive.h"

#include <algorithm>

namespace
{

constexpr block_address bam_block{18, 0};
// The two ID bytes are at 162 and 163 of the block, and go into every sector header that is
// encoded.
constexpr size_t bam_disk_id_offset = 162;

constexpr unsigned single_sided_tracks = 42;
constexpr unsigned extended_tracks = 40;

constexpr int dos_error_no_sync = 21;

log_source image_log = log_default;

void set_zones(gcr_image &gcr, unsigned tracks, unsigned (*speed_map)(unsigned))
{
    // The speed map is asked with an index from 0, so track 1 is index 0. Entries from the given
    // count on are left as they were.
    for (unsigned index = 0; index < tracks; index++) {
        const unsigned zone = speed_map(index);
        gcr.track_sizes[index] = gcr_raw_track_sizes[zone];
        gcr.speed_zones[index].fill(zone);
    }
}

// The sectors are spread evenly round the track, with SYNC in the gaps.
void convert_track(drive_state &state, unsigned track)
{
    const disk_image &image = *state.image;
    gcr_track_bytes &bytes = state.gcr->track_data[track - 1];
    bytes.fill(0xff);

    const unsigned sectors = disk_image_sector_per_track(image.type, track);
    for (unsigned sector = 0; sector < sectors; sector++) {
        disk_sector data;
        const int error = disk_image_read_sector(image, data, track, sector);
        // One sector with this error makes the whole track blank, including the sectors already
        // encoded, for without SYNC none of them could be found.
        if (error == dos_error_no_sync) {
            bytes.fill(0);
            return;
        }
        // Only a negative result means that there is no data. The sector is then left as a gap of
        // 0xff, while a positive error code goes on to the encoder together with the data.
        if (error < 0) {
            log_error(state.log, "Cannot read T:%d S:%d from disk image.", track, sector);
            continue;
        }
        // Multiplying before dividing keeps the rounding below one byte for each sector instead of
        // letting it add up. On a track of 7000 bytes with 20 sectors, sector 3 starts at 1050.
        const size_t start = sector * state.gcr->track_sizes[track - 1] / sectors;
        gcr_convert_sector_to_gcr(data, std::span(bytes).subspan(start), track, sector, state.disk_id[0],
                                  state.disk_id[1], error);
    }
}

int drive_gcr_from_image(drive_state &state)
{
    // The ID and the zones have to be in place before the tracks are converted, as convert_track
    // uses both. Without a readable BAM there is no ID, and the whole attach fails.
    disk_sector bam;
    if (disk_image_read_sector(*state.image, bam, bam_block.track, bam_block.sector) < 0)
        return -1;
    state.disk_id = {bam[bam_disk_id_offset], bam[bam_disk_id_offset + 1]};

    if (state.model->media == drive_media::gcr_double_sided || state.model->board == drive_board::d2031)
        set_zones(*state.gcr, gcr_max_tracks, disk_image_speed_map_1571);
    else
        drive_gcr_set_zones_1541(state);
    for (unsigned track = 1; track <= state.image->tracks; track++)
        convert_track(state, track);
    return 0;
}

bool may_extend_image(drive_state &state)
{
    if (state.extend_image_policy != drive_extend_ask) {
        state.may_ask_to_extend = true;
        return state.extend_image_policy == drive_extend_on_access;
    }
    // A refusal is remembered: the flag goes false and the question is not put again until another
    // image is attached or the policy has been something other than asking.
    state.may_ask_to_extend = state.may_ask_to_extend && ui_ask_extend_image();
    return state.may_ask_to_extend;
}

// Whether the image has a place for the track, if need be after growing to 40 tracks.
bool make_room_for_track(drive_state &state, unsigned track)
{
    disk_image &image = *state.image;
    if (track <= image.tracks)
        return true;
    // The user is asked last, so nobody gets the question for an image that couldn't grow anyway.
    // With 35 tracks in a D64, track 36 grows it to 40, but track 41 is turned down at once.
    const bool can_grow = image.type == disk_image_type::d64 || image.type == disk_image_type::zyn;
    if (!can_grow || track > extended_tracks || !may_extend_image(state))
        return false;
    if (disk_image_extend(image, extended_tracks) == 0)
        return true;
    log_error(state.log, "Could not update T:%d S:%d.", track, 0);
    return false;
}

// A disk that goes in or out of a drive that is off starts settling at the time the drive will skip from.
cpu_clock sensor_clock(const drive_context &drive)
{
    return drive.state.enabled ? drive.state.clock : drivecpu_clock_now(drive);
}

void write_back_sector(drive_state &state, unsigned track, unsigned sector)
{
    // The data block is found by position: first the header with this track and sector, then the
    // next SYNC after it. Byte 0 of the decoded block must be the data mark, and the sector's
    // bytes follow from 1. A sector that fails is logged and left as it was in the image, and the
    // caller goes on with the next.
    const std::optional<size_t> header = gcr_find_sector_header(track, sector, state.track);
    if (!header) {
        log_error(state.log, "Could not find header of T:%d S:%d.", track, sector);
        return;
    }
    const std::optional<size_t> data = gcr_find_sync(*header, state.track);
    if (!data) {
        log_error(state.log, "Could not find data sync of T:%d S:%d.", track, sector);
        return;
    }
    const gcr_data_block block = gcr_decode_data_block(*data, state.track);
    if (block[0] != gcr_data_mark)
        log_error(state.log, "Could not find data block id of T:%d S:%d.", track, sector);
    else if (disk_image_write_sector(*state.image, std::span(block).subspan<1, disk_sector_size>(), track, sector) < 0)
        log_error(state.log, "Could not update T:%d S:%d.", track, sector);
}

} // namespace

void drive_image_log_init()
{
    image_log = log_open("DriveImage");
}

int drive_attach_image(disk_image &image, int unit)
{
    drive_context *drive = drive_find_unit(unit);
    if (!drive)
        return -1;
    drive_state &state = drive->state;
    // The old disk goes out first, so a failure from here on leaves the drive empty. A dirty track
    // is lost by this, and callers who want it must write it back beforehand.
    drive_eject_disk(state);
    if (!drive_image_type_fits(image.type, *state.model))
        return -1;

    // Only the address is kept, so the image has to live until it is ejected.
    state.image = &image;
    state.read_only = image.read_only;
    state.may_ask_to_extend = true;
    state.attach_clock = sensor_clock(*drive);
    // A detach clock of 0 means that no disk has been taken out yet, and then there is no change
    // of disks to time.
    if (state.detach_clock != 0)
        state.reattach_clock = state.attach_clock;
    if (!drive_model_reads_gcr(*state.model))
        return 0;

    disk_image_log_attach(image, image_log, unit);
    const bool is_g64 = image.type == disk_image_type::g64;
    const int result = is_g64 ? disk_image_read_gcr_image(image, *state.gcr) : drive_gcr_from_image(state);
    drive_set_half_track(state.half_track, state);
    // This is set even after a failed read, because drive_eject_disk clears the track data only
    // when the flag is set, and half-filled tracks must not stay behind.
    state.gcr_loaded = true;
    if (result < 0)
        drive_eject_disk(state);
    return result;
}

void drive_detach_image(disk_image &image, int unit)
{
    drive_context *drive = drive_find_unit(unit);
    if (!drive)
        return;
    drive_state &state = drive->state;
    if (state.image && state.gcr_loaded)
        disk_image_log_detach(image, image_log, unit);
    // The writeback needs the image pointer and the dirty flag, and ejecting clears both.
    drive_gcr_data_writeback(state);
    drive_eject_disk(state);
    state.detach_clock = sensor_clock(*drive);
}

void drive_reload_image(drive_state &state)
{
    const int unit = drive_first_unit + state.index;
    const vdrive *virtual_drive = attach_get_vdrive(unit);
    // GCR data without an image has no source to be read from again, so reloading would lose the
    // disk.
    const bool holds_snapshot_disk = state.gcr_loaded && !state.image;
    if (holds_snapshot_disk || !virtual_drive || !virtual_drive->image)
        return;
    // Attaching begins by ejecting, which would drop the track that the head is on.
    drive_gcr_data_writeback(state);

    // The virtual drive may have written to the disk, so its tracks are read again; but it is the disk that was in the
    // drive all along, and the sensor sees no new one. One swapped meanwhile set these clocks when it went in.
    const cpu_clock attached = state.attach_clock, detached = state.detach_clock, reattached = state.reattach_clock;
    // An image that doesn't fit stays in the unit, and the drive is empty.
    (void)drive_attach_image(*virtual_drive->image, unit);
    state.attach_clock = attached;
    state.detach_clock = detached;
    state.reattach_clock = reattached;
}

void drive_eject_disk(drive_state &state)
{
    if (state.gcr_loaded)
        state.gcr->track_data.fill({});
    // The image itself is not freed; it only loses its link to the GCR data.
    if (state.image)
        state.image->gcr = nullptr;
    state.image = nullptr;
    state.gcr_loaded = state.read_only = state.track_dirty = false;
}

void drive_gcr_set_zones_1541(drive_state &state)
{
    set_zones(*state.gcr, single_sided_tracks, disk_image_speed_map_1541);
}

void drive_gcr_data_writeback(drive_state &state)
{
    if (!state.track_dirty || !state.image || !state.gcr_loaded)
        return;
    // The flag is cleared before the attempt, so a track that can't be written is logged or passed
    // over once and not tried again at each call.
    state.track_dirty = false;

    // Two half tracks share a number: 36 and 37 both belong to track 18.
    const unsigned track = state.half_track / 2;
    if (state.image->type == disk_image_type::g64) {
        if (disk_image_write_track(*state.image, track, state.track, state.gcr->speed_zones[track - 1]) < 0)
            log_error(state.log, "Failed writing track %i to disk image.", track);
    } else if (make_room_for_track(state, track)) {
        // A G64 takes the raw track whole, but here the sectors must be decoded one by one. If
        // there is no room for the track, its data stays in the GCR copy only.
        for (unsigned sector = 0; sector < disk_image_sector_per_track(state.image->type, track); sector++)
            write_back_sector(state, track, sector);
    }
}

void drive_gcr_data_writeback_all()
{
    for (drive_context &drive : drive_contexts())
        drive_gcr_data_writeback(drive.state);
}

void drive_machine_flush_images()
{
    drive_gcr_data_writeback_all();
}
