/*
 * Saves and restores the first two true drives: their mechanisms, processors, chips, disks and
 * ROMs, each in modules of its own. Saving writes changed tracks back to the images first, then
 * captures each drive into a saved_drive and writes it by tables of fields, which loading walks in
 * the same order. Loading checks these values before it changes a drive, rebuilds the drives,
 * switches true emulation on, inserts the disks, restores processors and chips, and sets the
 * mechanisms last. Units without a true drive go through the virtual drive's module.
 */
#include "drive/snapshot.h"

#include "arch/os2/system/archdep.h"
#include "c64/timing.h"
#include "core/heap.h"
#include "core/resources.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "drive/iecbus.h"
#include "drive/image.h"
#include "drive/machine.h"
#include "drive/parallel_cable.h"
#include "drive/rom.h"
#include "drive/rotation.h"
#include "media/bus/attach.h"
#include "media/disk/disk_image.h"
#include "media/vdrive/vdrive.h"

#include <algorithm>

namespace
{

// All modules of this file have the same version.
constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;

constexpr int saved_drive_count = 2;
// Unit 10. With true emulation on, the virtual drive's module starts here, because units 8 and 9
// are covered by the modules of this file.
constexpr int first_unsaved_unit = drive_first_unit + saved_drive_count;
// The file holds a speed zone as an offset and not as a number: zone 2 is stored as 8192.
constexpr uint32_t zone_stride = 4096;

// One drive's share of the module "DRIVE".
struct saved_drive {
    // Every member is a uint32_t, whatever its size in the file, so that one type of member
    // pointer reaches them all. The real sizes stand in the field tables.
    uint32_t bit_fraction, attach_clock, bit_count, byte_ready_level, clock_multiplier, half_track, detach_clock;
    uint32_t disk_id1, disk_id2, extend_image_policy, mode_change_pending, head_offset, read_byte, write_byte;
    uint32_t idle_method, reading, parallel_cable, read_only, last_clock, zone_offset, type;
    uint32_t reattach_clock, byte_ready_edge, byte_ready_active;
};

// `size` is the number of bytes in the file, lowest byte first. It must not exceed 4, the width of
// the member.
struct saved_field {
    uint32_t saved_drive::*member;
    int size;
};

// The order and sizes here are the file format: moving, adding or resizing an entry shifts
// everything behind it and makes existing snapshots unreadable. One drive takes 46 bytes in this
// table.
constexpr saved_field main_fields[] = {
    {&saved_drive::bit_fraction, 4},
    {&saved_drive::attach_clock, 4},
    {&saved_drive::bit_count, 4},
    {&saved_drive::byte_ready_level, 1},
    {&saved_drive::clock_multiplier, 1},
    {&saved_drive::half_track, 2},
    {&saved_drive::detach_clock, 4},
    {&saved_drive::disk_id1, 1},
    {&saved_drive::disk_id2, 1},
    {&saved_drive::extend_image_policy, 1},
    {&saved_drive::mode_change_pending, 1},
    {&saved_drive::head_offset, 4},
    {&saved_drive::read_byte, 1},
    {&saved_drive::write_byte, 1},
    {&saved_drive::idle_method, 1},
    {&saved_drive::reading, 1},
    {&saved_drive::parallel_cable, 1},
    {&saved_drive::read_only, 1},
    {&saved_drive::last_clock, 4},
    {&saved_drive::zone_offset, 4},
    {&saved_drive::type, 4},
};
// Separate tables, because these fields don't follow a drive's main fields directly. After the 4
// bytes of the video standard come 46 bytes for each drive, so unit 8's reattach clock is at
// offset 96.
constexpr saved_field reattach_fields[] = {{&saved_drive::reattach_clock, 4}};
constexpr saved_field byte_ready_fields[] = {{&saved_drive::byte_ready_edge, 1}, {&saved_drive::byte_ready_active, 1}};

// The module has each group for unit 8 and then for unit 9.
constexpr std::span<const saved_field> field_groups[] = {main_fields, reattach_fields, byte_ready_fields};

using saved_drives = std::array<saved_drive, saved_drive_count>;

// The fixed length makes two contexts a precondition, and it matches the length of saved_drives,
// which is indexed by the same drive index.
std::span<drive_context, saved_drive_count> snapshot_drives()
{
    return drive_contexts().first<saved_drive_count>();
}

int unit_of(const drive_state &state)
{
    return drive_first_unit + state.index;
}

// Module names carry the index, not the unit: the sectors of unit 8 are in "IMAGE0".
snapshot_module create_module(snapshot &file, const char *name_format, const drive_state &state)
{
    return snapshot_module_create(file, heap_format_string(name_format, state.index), snapshot_major, snapshot_minor);
}

// A newer version is reported and read all the same.
std::optional<snapshot_module> open_module(snapshot &file, const std::string &name, const drive_state &state)
{
    // A module that isn't there gives an empty optional, which read_disk and rebuild_drive use as
    // a plain question of whether it exists.
    std::optional<snapshot_module> module = snapshot_module_open(file, name);
    if (module)
        snapshot_module_note_version(*module, state.log, snapshot_major, snapshot_minor);
    return module;
}

std::optional<snapshot_module> open_unit_module(snapshot &file, const char *name_format, const drive_state &state)
{
    return open_module(file, heap_format_string(name_format, state.index), state);
}

// The mechanisms

saved_drive capture(const drive_state &state)
{
    // The disk is not turned first. Since last_clock is saved too, cycles that have not yet become
    // bits are still due after loading.
    const drive_rotation &rotation = state.rotation;
    // Braces forbid narrowing, hence the casts for the signed members. bit_count_copy is not
    // saved; restore_mechanism sets it from bit_count.
    return {
        .bit_fraction = rotation.bit_fraction,
        .attach_clock = state.attach_clock,
        .bit_count = rotation.bit_count,
        .byte_ready_level = state.byte_ready_level,
        .clock_multiplier = static_cast<uint32_t>(state.clock_multiplier),
        .half_track = static_cast<uint32_t>(state.half_track),
        .detach_clock = state.detach_clock,
        .disk_id1 = state.disk_id[0],
        .disk_id2 = state.disk_id[1],
        .extend_image_policy = static_cast<uint32_t>(state.extend_image_policy),
        .mode_change_pending = rotation.mode_change_pending,
        .head_offset = state.head_offset,
        .read_byte = state.read_byte,
        .write_byte = state.write_byte,
        .idle_method = static_cast<uint32_t>(state.idle_method),
        .reading = rotation.reading,
        .parallel_cable = static_cast<uint32_t>(state.parallel_cable),
        .read_only = state.read_only,
        .last_clock = rotation.last_clock,
        .zone_offset = rotation.zone * zone_stride,
        .type = static_cast<uint32_t>(state.type),
        .reattach_clock = state.reattach_clock,
        .byte_ready_edge = state.byte_ready_edge,
        .byte_ready_active = state.byte_ready_active,
    };
}

// Guards values that later serve as indexes, positions or choices. The half-track must exist on
// the saved model, and the zone offset must be a whole multiple: 8192 is zone 2, while 8200 is
// refused. The head offset is held to the largest possible track here, and to the real one once
// the disk is in.
bool is_possible(const saved_drive &saved)
{
    const drive_model *model = drive_find_model(saved.type);
    return model && saved.half_track >= 2 && static_cast<int>(saved.half_track) <= model->last_half_track &&
           saved.head_offset < gcr_max_track_size && saved.zone_offset % zone_stride == 0 &&
           saved.zone_offset / zone_stride < gcr_raw_track_sizes.size() && saved.clock_multiplier >= 1 &&
           saved.clock_multiplier <= 2 && saved.extend_image_policy <= drive_extend_on_access &&
           saved.idle_method <= drive_idle_trap && saved.parallel_cable <= parallel_cable_dolphin_dos3;
}

// This comes last, because attaching the disk and restoring the chips' ports both disturb the mechanism.
void restore_mechanism(drive_state &state, const saved_drive &saved)
{
    state.clock_multiplier = saved.clock_multiplier;
    state.rotation = {
        .fast_clock = saved.clock_multiplier == 2,
        .zone = saved.zone_offset / zone_stride,
        .bit_count = saved.bit_count,
        .bit_fraction = saved.bit_fraction,
        .bit_count_copy = saved.bit_count,
        .mode_change_pending = saved.mode_change_pending != 0,
        .reading = saved.reading != 0,
        .last_clock = saved.last_clock,
    };
    // Must precede the next line: it selects the track, whose size is needed there, and moves the
    // head offset itself.
    drive_set_half_track(saved.half_track, state);
    // The track may be shorter than the one in the snapshot, for instance when the disk didn't
    // travel. The head then starts at 0, as it does on an empty track.
    state.head_offset = saved.head_offset < state.track.size() ? saved.head_offset : 0;
    state.byte_ready_level = saved.byte_ready_level;
    state.byte_ready_edge = saved.byte_ready_edge;
    state.byte_ready_active = saved.byte_ready_active;
    state.read_byte = saved.read_byte;
    state.write_byte = saved.write_byte;
    state.disk_id = {static_cast<uint8_t>(saved.disk_id1), static_cast<uint8_t>(saved.disk_id2)};
    // The image now attached can be read-only although the saved disk was not, so either one is
    // enough to protect the disk.
    state.read_only = saved.read_only || (state.image && state.image->read_only);
    state.attach_clock = saved.attach_clock;
    state.detach_clock = saved.detach_clock;
    state.reattach_clock = saved.reattach_clock;
}

int write_mechanisms(snapshot &file)
{
    snapshot_module module = snapshot_module_create(file, "DRIVE", snapshot_major, snapshot_minor);
    snapshot_module_write_dword(module, machine_get_timing().video_standard);
    // The groups are the outer loop and the drives the inner one. Swapping them would change the
    // file format.
    for (const std::span<const saved_field> group : field_groups) {
        for (const drive_context &drive : snapshot_drives()) {
            const saved_drive saved = capture(drive.state);
            for (const saved_field &field : group) {
                // Writes the lowest byte first: half-track 36 becomes 0x24, 0x00. The member is
                // fetched before the shift, and 8 * byte is worked out before it too.
                for (int byte = 0; byte < field.size; byte++)
                    snapshot_module_write_byte(module, saved.*field.member >> 8 * byte);
            }
        }
    }
    return snapshot_module_close(module);
}

saved_drives read_mechanisms(snapshot_module &module)
{
    // The braces clear every member, which the ORing of single bytes below depends on.
    saved_drives drives{};
    for (const std::span<const saved_field> group : field_groups) {
        for (saved_drive &saved : drives) {
            for (const saved_field &field : group) {
                // Each byte is widened to uint32_t before the shift, because a top byte of 0x80 or
                // more would not fit a signed int when moved up by 24.
                for (int byte = 0; byte < field.size; byte++)
                    saved.*field.member |= uint32_t{snapshot_module_read_byte(module)} << 8 * byte;
            }
        }
    }
    // One impossible drive spoils the module for both. The caller learns of it from
    // snapshot_module_close, before it has changed a drive.
    if (!std::ranges::all_of(drives, is_possible))
        snapshot_module_refuse(module);
    return drives;
}

// Disks

// The image types that can travel as a plain run of sectors.
const disk_geometry *sector_image_geometry(unsigned type_number)
{
    using enum disk_image_type;
    // The number may come from a file, so it is compared with known types and not cast to the
    // enumeration. A null result means that the type can't travel.
    for (const disk_image_type type : {d64, d67, d81, d80, d82}) {
        if (static_cast<unsigned>(type) == type_number)
            return &disk_geometry_of(type);
    }
    return nullptr;
}

int drive_gcr_write_snapshot(snapshot &file, const drive_state &state)
{
    snapshot_module module = create_module(file, "GCRIMAGE%i", state);
    // All track data comes first, then all speed zones, then the sizes. Tracks are written at full
    // capacity, however much of them is used, so that the module has a fixed length.
    for (const auto *area : {&state.gcr->track_data, &state.gcr->speed_zones}) {
        for (const gcr_track_bytes &track : *area)
            snapshot_module_write_byte_array(module, track);
    }
    snapshot_module_write_dword_array(module, state.gcr->track_sizes);
    return snapshot_module_close(module);
}

int drive_image_write_snapshot(snapshot &file, const drive_state &state, const disk_image &image)
{
    snapshot_module module = create_module(file, "IMAGE%i", state);
    snapshot_module_write_word(module, static_cast<uint16_t>(image.type));
    for (unsigned track = 1; track <= image.tracks; track++) {
        // The image itself says where a track ends: the first sector number that it rejects stops
        // the loop. Tracks count from 1, sectors from 0.
        for (unsigned sector = 0; disk_image_check_sector(image, track, sector) >= 0; sector++) {
            disk_sector data;
            if (disk_image_read_sector(image, data, track, sector) < 0)
                return -1;
            snapshot_module_write_byte_array(module, data);
        }
    }
    return snapshot_module_close(module);
}

// An image that no true drive holds, or that can't travel, gets no module, and so is left alone by a load.
int write_disk(snapshot &file, const drive_context &drive)
{
    const drive_state &state = drive.state;
    // Tracks in memory win over an attached image, since they can hold what sectors can't express.
    if (state.gcr_loaded)
        return drive_gcr_write_snapshot(file, state);

    if (const disk_image *image = state.image ? state.image : drive.fdc.image) {
        const disk_geometry *geometry = sector_image_geometry(static_cast<unsigned>(image->type));
        // The module doesn't store the number of tracks, and the reader works out its length from
        // the geometry. An image with extra tracks would not fit that, so it gets no module.
        return geometry && geometry->tracks == image->tracks ? drive_image_write_snapshot(file, state, *image) : 0;
    }
    // A disk is attached but no true drive holds it, which is not the same as an empty drive.
    if (!attach_get_image_name(unit_of(state)).empty())
        return 0;
    // The module has no content; its presence alone tells read_disk to empty the drive.
    snapshot_module module = create_module(file, "NOIMAGE%i", state);
    return snapshot_module_close(module);
}

// From now on the disk exists only as these tracks.
int drive_gcr_read_snapshot(snapshot_module &module, drive_state &state)
{
    // Read into a separate image, so that a damaged module leaves the present disk as it is. It
    // goes on the heap because of its size.
    const auto gcr = std::make_unique<gcr_image>();
    for (auto *area : {&gcr->track_data, &gcr->speed_zones}) {
        for (gcr_track_bytes &track : *area)
            snapshot_module_read_byte_array(module, track);
    }
    snapshot_module_read_dword_array(module, gcr->track_sizes);
    // A larger size would let the head run past the end of a track's array.
    if (std::ranges::max(gcr->track_sizes) > gcr_max_track_size)
        snapshot_module_refuse(module);
    if (snapshot_module_close(module) < 0)
        return -1;

    // The old disk has to leave before its tracks are overwritten in place.
    drive_eject_disk(state);
    *state.gcr = *gcr;
    state.gcr_loaded = true;
    // The head stays on its half-track, but this call makes it take up the new track's size.
    drive_set_half_track(state.half_track, state);
    return 0;
}

int fail(snapshot_module &module, const drive_state &state, const char *message)
{
    // The message travels as an argument and not as the format, so a percent sign in it would do
    // no harm.
    return snapshot_module_fail(module, state.log, "%s", message);
}

// The sectors become a temporary image file, which goes when it is detached.
int drive_image_read_snapshot(snapshot_module &module, const drive_state &state)
{
    const unsigned type = snapshot_module_read_word(module);
    const disk_geometry *geometry = sector_image_geometry(type);
    if (!geometry)
        return snapshot_module_fail(module, state.log, "Snapshot of disk image unknown (type %d)", type);
    // The length follows from the type alone: a D64 of 35 tracks has 683 sectors of 256 bytes,
    // which makes 174,848 bytes.
    byte_vector sectors(disk_geometry_blocks(*geometry, geometry->tracks) * disk_sector_size);
    snapshot_module_read_byte_array(module, sectors);
    // The module is closed before any file is made, so a short or damaged one leaves nothing
    // behind and the old disk stays attached.
    if (snapshot_module_close(module) < 0)
        return -1;

    std::optional<temp_file> temporary = archdep_make_temp_file();
    file_writer writer;
    if (!temporary || writer.open(temporary->name()) < 0)
        return fail(module, state, "Could not create temporary file!");
    writer.write(sectors);
    // Closing is where the write is judged: the call above has its result ignored, so this test
    // must stay ahead of the attach.
    if (writer.close() < 0)
        return fail(module, state, "Could not create large temporary file");
    if (attach_disk_image_internal(unit_of(state), temporary->name()) < 0)
        return fail(module, state, "Invalid Disk Image");
    // The file is released only after the attach has worked. From then on, closing the image is
    // what removes it.
    return zfile_set_close_action(temporary->release(), zfile_close_action::remove,
                                  heap_format_string("Disk image unit #%d imported from snapshot", unit_of(state)));
}

int read_disk(snapshot &file, drive_state &state)
{
    if (open_unit_module(file, "NOIMAGE%i", state)) {
        // Both calls are needed: a disk that came from a GCRIMAGE module sits in the drive without
        // being attached as an image.
        attach_detach_disk_image_internal(unit_of(state));
        drive_eject_disk(state);
        return 0;
    }
    if (std::optional<snapshot_module> module = open_unit_module(file, "IMAGE%i", state))
        return drive_image_read_snapshot(*module, state);
    if (std::optional<snapshot_module> module = open_unit_module(file, "GCRIMAGE%i", state))
        return drive_gcr_read_snapshot(*module, state);
    return 0;
}

// Whole drives

std::span<uint8_t> dos_of(drive_state &state)
{
    // The DOS fills the end of the ROM area, and its size depends on the model, so the drive must
    // already have its type.
    return std::span(state.rom).last(drive_rom_dos_size(*state.model));
}

int write_rom(snapshot &file, drive_state &state)
{
    snapshot_module module = create_module(file, "DRIVEROM%i", state);
    snapshot_module_write_byte_array(module, dos_of(state));
    return snapshot_module_close(module);
}

int drive_rom_read_snapshot(snapshot_module &module, drive_state &state)
{
    // The length comes from the drive's present model, which is why rebuild_drive calls
    // drive_set_type first. The ROM is replaced only after the module has closed without error.
    byte_vector dos(drive_rom_dos_size(*state.model));
    snapshot_module_read_byte_array(module, dos);
    if (snapshot_module_close(module) < 0)
        return -1;
    drive_rom_restore(state, dos);
    return 0;
}

// Makes the drive what it was, with its ROM from the snapshot or else from the user's files.
int rebuild_drive(snapshot &file, drive_context &drive, const saved_drive &saved)
{
    drive_state &state = drive.state;
    const drive_model *model = drive_find_model(saved.type);
    // A dual drive can't be the second one. With quad density media the entry is accepted and
    // becomes "no drive"; any other dual type makes the load fail.
    if (state.index != 0 && model->dual) {
        if (model->media != drive_media::quad_density)
            return snapshot_fail(file, "DRIVE", state.log, "Drive type %d has no second drive.", model->type);
        model = drive_find_model(drive_type_none);
    }

    std::optional<snapshot_module> rom = open_unit_module(file, "DRIVEROM%i", state);
    // A ROM in the snapshot makes up for a missing file, unless the model belongs to no ROM
    // family. The test comes before the drive is touched.
    if (drive_rom_missing(*model) && (!rom || model->rom == drive_rom_family::none))
        return snapshot_fail(file, "DRIVE", state.log, "The snapshot needs the ROM of drive type %d.", model->type);

    // Stored before drive_set_type, so that the drive is set up with the restored cable and idle
    // method already in place. They bypass the setters in the settings.
    state.extend_image_policy = saved.extend_image_policy;
    state.idle_method = saved.idle_method;
    state.parallel_cable = saved.parallel_cable;
    drive_set_type(*model, drive);
    // Lets all cable lines go high without a handshake, so that nothing remains of what the drive
    // put there before. Restoring the chips' ports sets the real levels later.
    parallel_cable_drive_write(0xff, false, state.index);
    return rom ? drive_rom_read_snapshot(*rom, state) : 0;
}

} // namespace

int drive_write_snapshot_module(snapshot &file, bool save_disks, bool save_roms)
{
    const bool true_emulation = resources_get_int("DriveTrueEmulation").value_or(0);
    // Without true emulation the virtual drive's module covers unit 8 onwards, and no "DRIVE"
    // module follows. Loading takes that absence as the sign to switch true emulation off.
    if (vdrive_snapshot_module_write(file, true_emulation ? first_unsaved_unit : drive_first_unit) < 0)
        return -1;
    if (!true_emulation || !drive_is_initialised())
        return 0;

    // Tracks changed in memory must reach the images first, or write_disk would save old sectors.
    drive_gcr_data_writeback_all();
    int result = write_mechanisms(file);
    for (drive_context &drive : snapshot_drives()) {
        if (drive.state.enabled) {
            result |= drivecpu_write_snapshot(drive, file);
            result |= drive_machine_write_snapshot(drive, file);
        }
    }
    // Disks are saved for both drives, enabled or not, while processors, chips and ROMs are saved
    // for enabled drives alone.
    for (const drive_context &drive : snapshot_drives())
        result |= save_disks ? write_disk(file, drive) : 0;
    for (drive_context &drive : snapshot_drives())
        result |= save_roms && drive.state.enabled ? write_rom(file, drive.state) : 0;
    return result;
}

int drive_read_snapshot_module(snapshot &file)
{
    std::optional<snapshot_module> module = open_module(file, "DRIVE", drive_get_context(0).state);
    if (!module || !drive_is_initialised())
        return resources_set_int("DriveTrueEmulation", 0);

    const int video_standard = snapshot_module_read_dword(*module);
    const saved_drives saved = read_mechanisms(*module);
    // Nothing has been changed up to here, so a module that is damaged or holds impossible values
    // leaves the running drives as they are.
    if (snapshot_module_close(*module) < 0)
        return -1;
    if (machine_restore_video_standard(video_standard) < 0)
        return snapshot_module_fail(*module, drive_get_context(0).state.log, "Video standard %d not valid.",
                                    video_standard);

    // The disks now in the drives may hold unsaved tracks, which would be lost when the drives are
    // rebuilt.
    drive_gcr_data_writeback_all();
    for (drive_context &drive : snapshot_drives()) {
        if (rebuild_drive(file, drive, saved[drive.state.index]) < 0)
            return -1;
    }
    // Enabling needs the rebuilt models, so it follows them. It also resynchronises the
    // processors, so it must come before their saved state is loaded.
    resources_set_int("DriveTrueEmulation", 1);
    for (drive_context &drive : snapshot_drives()) {
        if (read_disk(file, drive.state) < 0)
            return -1;
    }
    for (drive_context &drive : snapshot_drives()) {
        // Whether a drive is enabled was settled by the steps above, so a unit without a drive
        // looks for no processor or chip modules. Its mechanism is still restored.
        if (drive.state.enabled &&
            (drivecpu_read_snapshot(drive, file) < 0 || drive_machine_read_snapshot(drive, file) < 0))
            return -1;
        restore_mechanism(drive.state, saved[drive.state.index]);
    }

    // The bus lines depend on the ports of both drives, so they are worked out again after the
    // last one is restored.
    iecbus_refresh();
    drive_update_ui_status();
    return vdrive_snapshot_module_read(file, first_unsaved_unit);
}
