/*
 * Ties a disk image to a virtual drive record and lets go of it again, and runs jobs on image
 * files that no emulated unit holds. Attaching picks the layout for the image type and then reads
 * the BAM by it, so the other modules take their block addresses and limits from `drive.layout`.
 * Detaching closes the channels while the image is still there. The internal functions go through
 * the same steps with a private drive, and formatting a new file is one such job.
 */
#include "media/vdrive/vdrive.h"

#include "core/cbm_dos.h"
#include "core/util.h"
#include "media/vdrive/bam.h"
#include "media/vdrive/command.h"
#include "media/vdrive/hooks.h"
#include "media/vdrive/iec.h"
#include "media/vdrive/logs.h"

namespace
{

constexpr block_address bam_1541[] = {{18, 0}};
constexpr block_address bam_1571[] = {{18, 0}, {53, 0}};
constexpr block_address bam_1581[] = {{40, 0}, {40, 1}, {40, 2}};
constexpr block_address bam_8050[] = {{39, 0}, {38, 0}, {38, 3}};
// Five sectors are the most that `vdrive::bam` has room for.
constexpr block_address bam_8250[] = {{39, 0}, {38, 0}, {38, 3}, {38, 6}, {38, 9}};

// The values are positional and follow the order of the fields in `vdrive_layout`. Each layout
// keeps only a span of its BAM list, so the lists must live as long as the layouts.
constexpr vdrive_layout layout_d64{vdrive_image_format::d64, 1541, 1541, bam_1541, 144, 162, {18, 1}, 10, 706, false};
constexpr vdrive_layout layout_d71{vdrive_image_format::d71, 1571, 1571, bam_1571, 144, 162, {18, 1}, 6, 706, false};
constexpr vdrive_layout layout_d81{vdrive_image_format::d81, 1581, 1581, bam_1581, 4, 22, {40, 3}, 1, 3026, true};
constexpr vdrive_layout layout_d80{vdrive_image_format::d80, 8050, 1001, bam_8050, 6, 24, {39, 1}, 6, 726, false};
constexpr vdrive_layout layout_d82{vdrive_image_format::d82, 8250, 1001, bam_8250, 6, 24, {39, 1}, 7, 4126, true};
constexpr vdrive_layout layout_d67{vdrive_image_format::d67, 2040, 2040, bam_1541, 144, 162, {18, 1}, 10, 706, false};

// One record for all drives: a read in any of them replaces it.
vdrive_last_read last_read;

} // namespace

vdrive_log_sources vdrive_logs;

const vdrive_layout &vdrive_layout_of(disk_image_type type)
{
    switch (type) {
    case disk_image_type::d71: return layout_d71;
    case disk_image_type::d81: return layout_d81;
    case disk_image_type::d80: return layout_d80;
    case disk_image_type::d82: return layout_d82;
    case disk_image_type::d67: return layout_d67;
    default: return layout_d64;
    }
}

void vdrive_init()
{
    // The order must match the fields of `vdrive_log_sources`, or messages appear under another
    // module's name.
    vdrive_logs = {log_open("VDrive"),    log_open("VDriveCommand"),   log_open("VDriveDIR"),
                   log_open("VDriveIEC"), log_open("VDrive Internal"), log_open("VDriveREL")};
}

void vdrive_setup_unit(vdrive &drive, unsigned unit)
{
    drive.unit = unit;
    drive.buffers = {};
    drive.status = {};
    vdrive_command_set_error(drive, dos_version);
}

int vdrive_attach_image(disk_image &image, unsigned unit, vdrive &drive)
{
    disk_image_log_attach(image, vdrive_logs.core, unit);
    drive.unit = unit;
    drive.image = &image;
    drive.layout = &vdrive_layout_of(image.type);

    // A G64 has room for 42 tracks whether the disk uses them or not.
    const bool is_g64 = image.type == disk_image_type::g64;
    drive.num_tracks = is_g64 ? disk_geometry_of(disk_image_type::d64).tracks : image.tracks;

    drive.bam = {};
    if (vdrive_bam_read(drive) != dos_ok) {
        log_error(vdrive_logs.core, "Cannot access BAM.");
        return -1;
    }
    return 0;
}

void vdrive_detach_image(vdrive &drive)
{
    if (!drive.image)
        return;
    disk_image_log_detach(*drive.image, vdrive_logs.core, drive.unit);
    // Must come before the image pointer is cleared, because closing a written file still stores
    // data through it.
    vdrive_close_all_channels(drive);
    drive.image = nullptr;
    drive.bam_valid = false;
}

void vdrive_close_all_channels(vdrive &drive)
{
    // `buffers` has 15 entries, so this covers channels 0 to 14.
    for (unsigned channel = 0; channel < drive.buffers.size(); ++channel)
        vdrive_iec_close(drive, channel);
}

int vdrive_check_writable(const vdrive &drive)
{
    // Write protection is tested first: a read-only image whose BAM is unreadable gives
    // `dos_write_protected`, not `dos_not_ready`.
    if (drive.image && drive.image->read_only)
        return dos_write_protected;
    return drive.image && drive.bam_valid ? dos_ok : dos_not_ready;
}

const vdrive_last_read &vdrive_get_last_read()
{
    return last_read;
}

void vdrive_set_last_read(block_address block, const disk_sector &data)
{
    last_read = {block.track, block.sector, data};
}

int vdrive_internal_use_disk_image(const std::string &file_name, disk_image_access access,
                                   const std::function<int(vdrive &)> &job)
{
    // The file may be in a true drive, which has yet to write its current track back.
    drive_machine_flush_images();

    const auto image = disk_image_open(file_name, access);
    if (!image) {
        log_error(vdrive_logs.internal, "Cannot open file `%s'", file_name.c_str());
        return -1;
    }
    const auto drive = std::make_unique<vdrive>();
    vdrive_setup_unit(*drive, vdrive_internal_unit);
    // A failed attach skips the job, but the detach below is still needed, since the drive already
    // points to the image.
    const int result = vdrive_attach_image(*image, vdrive_internal_unit, *drive) < 0 ? -1 : job(*drive);
    vdrive_detach_image(*drive);
    // The image is closed whatever the job gave, and a failed close overrides even a result of 0.
    return disk_image_close(*image) < 0 ? -1 : result;
}

int vdrive_internal_create_format_disk(const std::string &file_name, const std::string &disk_name, disk_image_type type)
{
    return disk_image_create(file_name, type, [&](const std::string &draft) {
        return vdrive_internal_use_disk_image(draft, disk_image_access::own_draft, [&](vdrive &drive) {
            // The last comma splits the text: "GAMES,01" gives the name "GAMES" and the ID "01".
            // An empty text becomes a single space, with an ID of spaces.
            return vdrive_command_format(drive, disk_name.empty() ? " " : disk_name) == dos_ok ? 0 : -1;
        });
    });
}
