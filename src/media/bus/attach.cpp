/*
 * Keeps a virtual drive, an optional disk image and two settings for each disk unit, and decides
 * which device answers for the unit on the serial bus. Attaching opens the new image, releases the
 * old one, offers the new one to the drives and then installs the device. Detaching writes the
 * image back, drops it and installs the device again, since an empty unit may serve a host folder.
 * The public calls differ mainly in whether they work during event playback and in who hears of a
 * failure.
 */
#include "media/bus/attach.h"

#include "core/cmdline.h"
#include "core/control/event.h"
#include "core/control/fliplist.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/image_hold.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/ui.h"
#include "core/zfile.h"
#include "drive/image.h"
#include "drive/machine.h"
#include "host/filesystem.h"
#include "media/bus/fsdevice.h"
#include "media/bus/serial_device.h"
#include "media/disk/disk_image.h"
#include "media/vdrive/iec.h"

namespace
{

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;

// Owns the image; a null pointer means an empty unit. The drives are given the image by reference,
// so they have to be detached before it is destroyed. The two settings are written through
// pointers held by the resource tables.
struct disk_unit {
    vdrive drive;
    std::unique_ptr<disk_image> image;
    int read_only = 0;
    int file_system_device = 0;
};

log_source attach_log = log_discard;
log_source snapshot_log = log_discard;
std::array<disk_unit, disk_unit_count> units;
// Until attach_init() has run, a change of the device setting is only stored and installs nothing.
bool initialised;

// Does not check its argument: callers test is_disk_unit() first or loop over valid units. Unit 8
// is entry 0, unit 11 is entry 3.
disk_unit &unit_of(unsigned unit)
{
    return units[unit - first_disk_unit];
}

vdrive &drive_of(unsigned unit)
{
    return unit_of(unit).drive;
}

constexpr serial_device_ops vdrive_ops{
    .read = [](unsigned unit, uint8_t &byte,
               unsigned channel) { return vdrive_iec_read(drive_of(unit), byte, channel); },
    .write = [](unsigned unit, uint8_t byte,
                unsigned channel) { return vdrive_iec_write(drive_of(unit), byte, channel); },
    .open = [](unsigned unit, byte_view name,
               unsigned channel) { return vdrive_iec_open(drive_of(unit), name, channel); },
    .close = [](unsigned unit, unsigned channel) { return vdrive_iec_close(drive_of(unit), channel); },
    .flush = [](unsigned unit, unsigned channel) { vdrive_iec_flush(drive_of(unit), channel); },
    .listen = [](unsigned unit, unsigned channel) { vdrive_iec_listen(drive_of(unit), channel); },
};

// A unit with an image is always a virtual drive; without one it is what its setting says.
void install_device(unsigned unit)
{
    // Files that the file system device still has open are finished before another device may take
    // over the unit, and a file that cannot be written is reported.
    for (const std::string &lost : fsdevice_close_all_channels(unit))
        machine_report_loss(lost);
    if (!unit_of(unit).image && unit_of(unit).file_system_device) {
        serial_device_set_type(serial_device_type::file_system, unit);
        if (fsdevice_attach(unit, "FS Drive") != 0)
            log_error(attach_log, "Could not initialize FS drive for device #%i.", unit);
    } else {
        serial_device_set_type(serial_device_type::disk_image, unit);
        if (serial_device_attach(unit, "CBM Disk Drive", vdrive_ops) != 0)
            log_error(attach_log, "Could not initialize vdrive emulation for device #%i.", unit);
    }
}

// Each user of the image writes back what it still holds before the file is closed. Gives what was lost, if anything.
std::optional<std::string> release_image(unsigned unit)
{
    // Taken out of the table first, so the unit already counts as empty while its users let go.
    // The local pointer keeps the image alive for them and frees it on return, whether or not the
    // close worked.
    const std::unique_ptr<disk_image> image = std::move(unit_of(unit).image);
    if (!image)
        return std::nullopt;

    drive_machine_image_detach(*image, static_cast<int>(unit));
    drive_detach_image(*image, static_cast<int>(unit));
    vdrive_detach_image(drive_of(unit));

    // Copied before the close, so the message does not depend on what the close leaves of the
    // image.
    const std::string name = image->name;
    if (std::string why; disk_image_close(*image, &why) < 0)
        return heap_format_string("Cannot write the changes back to disk image `%s': %s.", name.c_str(), why.c_str());
    return std::nullopt;
}

void attach_release_image(unsigned unit)
{
    if (const std::optional<std::string> lost = release_image(unit))
        machine_report_loss(*lost);
}

void empty_unit(unsigned unit)
{
    if (unit_of(unit).image) {
        attach_release_image(unit);
        ui_display_drive_current_image(unit - first_disk_unit, "");
    }
    // Also needed for a unit that had no image, and it must follow the release: install_device()
    // looks at whether an image is there to choose between the folder and the virtual drive.
    install_device(unit);
}

// Whether any of the three takes it: the true drive, the virtual drive or a sector-level disk controller.
bool offer_image(disk_image &image, unsigned unit)
{
    // All three are asked before the answers are combined. Joined directly with `||`, the first to
    // accept would keep the others from ever seeing the image.
    const bool for_true_drive = drive_attach_image(image, static_cast<int>(unit)) == 0;
    const bool for_virtual_drive = vdrive_attach_image(image, unit, drive_of(unit)) == 0;
    const bool for_controller = drive_machine_image_attach(image, static_cast<int>(unit)) == 0;
    return for_true_drive || for_virtual_drive || for_controller;
}

// A file that the user names and that cannot be used is told with its name and the reason. A probe says nothing, but
// hears the reason of a file that is a disk image all the same.
int refuse_image(unsigned unit, const std::string &file_name, std::string *probe, const std::string &reason,
                 bool is_disk_image)
{
    // No probe means that the user asked for this file and is told. The result is -1 either way,
    // so callers can return it directly.
    if (!probe)
        ui_report_failure(
            zfile_failure_text(heap_format_string("Cannot attach disk image `%s' to unit %u.", file_name.c_str(), unit),
                               file_name, reason));
    else if (is_disk_image)
        *probe = reason;
    return -1;
}

// With `probe`, the file is tried as one that may be no disk image at all.
int insert_image(unsigned unit, const std::string &file_name, std::string *probe = nullptr)
{
    if (!is_disk_unit(unit)) {
        log_error(attach_log, "Wrong unit for vdrive");
        return -1;
    }
    if (file_name.empty()) {
        log_error(attach_log, "No name, cannot attach floppy image.");
        return -1;
    }

    // The file that is in the drive is not up to date until it has been closed, least of all a compressed one.
    disk_unit &target = unit_of(unit);
    if (target.image && host_fs_same_file(target.image->name, file_name))
        empty_unit(unit);

    // Two units that wrote to one file, each by its own BAM, would overwrite each other's blocks.
    const auto other = std::ranges::find_if(units, [&](const disk_unit &each) {
        return &each != &target && each.image && host_fs_same_file(each.image->name, file_name);
    });
    // With the image in unit 8 already, unit 9 gets it read-only for this attachment, while its
    // own setting stays 0.
    const bool read_only = target.read_only != 0 || other != units.end();
    std::unique_ptr<disk_image> image =
        disk_image_open(file_name, read_only ? disk_image_access::read_only : disk_image_access::in_place,
                        heap_format_string("the disk of unit %u", unit));
    if (!image)
        return refuse_image(unit, file_name, probe, "it is no disk image of a known kind", false);
    // Said only when the setting would have allowed writing; a unit set to read-only gets what it
    // asked for.
    if (other != units.end() && target.read_only == 0)
        ui_message("Disk image `%s' is in unit %u already; unit %u gets it read-only.", file_name.c_str(),
                   first_disk_unit + static_cast<unsigned>(other - units.begin()), unit);
    if (image->held_elsewhere || !image->in_use_as.empty())
        ui_message("%s", image_hold_in_use_text("Disk image", file_name, image->in_use_as,
                                                heap_format_string("unit %u gets it read-only", unit))
                             .c_str());

    // A different file that fails to open has returned above and left the old image in the drive.
    // Only now is the old one written back and dropped.
    attach_release_image(unit);
    // The release still has to detach the old image from this drive, so the drive is set up anew
    // after it and before the new image is offered.
    vdrive_setup_unit(target.drive, unit);
    // The unit owns the image before any drive sees it, so empty_unit() can undo everything if
    // none takes it.
    target.image = std::move(image);
    if (!offer_image(*target.image, unit)) {
        // Asked before the unit is emptied, which destroys the image that holds the answer.
        const std::optional<std::string> damage = disk_image_fault(*target.image);
        empty_unit(unit);
        return refuse_image(unit, file_name, probe, damage.value_or("no drive of this unit takes an image of its kind"),
                            true);
    }

    install_device(unit);
    fliplist_set_current(unit, file_name);
    ui_display_drive_current_image(unit - first_disk_unit, file_name);
    // Records how the image was really opened, which can be read-only although the setting is not.
    event_record_attach_image(unit, file_name, target.image->read_only);
    return 0;
}

// Access is fixed when an image is opened, so a real change takes the image out, stores the value
// and puts the image back. The value must be stored in between, because insert_image() reads it.
// Setting 1 over 1 reopens nothing. During playback the detach is ignored and nothing is
// reinserted: only the value changes.
int attach_set_read_only(int value, unsigned unit)
{
    // A copy, since the detach destroys the image that the name belongs to.
    const std::string image_name = attach_get_image_name(unit);
    const bool reopen = !image_name.empty() && value != unit_of(unit).read_only;
    if (reopen)
        attach_detach_disk_image(static_cast<int>(unit));
    unit_of(unit).read_only = value;
    return reopen && !event_is_playing_back() ? insert_image(unit, image_name) : 0;
}

int attach_set_file_system_device(int value, unsigned unit)
{
    unit_of(unit).file_system_device = value;
    // With an image in the unit the new value only waits: empty_unit() installs the device again
    // and then follows it.
    if (initialised && !unit_of(unit).image)
        install_device(unit);
    return 0;
}

// Shared by the writer and the reader of snapshots, which must agree on it: unit 8 gives
// `VDRIVEIMAGE8`.
std::string snapshot_module_name(unsigned unit)
{
    return heap_format_string("VDRIVEIMAGE%i", unit);
}

} // namespace

int attach_resources_init()
{
    for (unsigned unit = first_disk_unit; is_disk_unit(unit); unit++) {
        // The tables keep addresses of entries in `units`, which is static and never moves. Each
        // setter captures its unit number by value, because the loop variable is gone by the time
        // it is called.
        if (resources_register_int_table({
                {heap_format_string("AttachDevice%uReadonly", unit), 0, &unit_of(unit).read_only, resource_switch(),
                 [unit](int value) { return attach_set_read_only(value, unit); }},
                {heap_format_string("FileSystemDevice%u", unit), 1, &unit_of(unit).file_system_device,
                 resource_one_of("0 (the disk drive) or 1 (a folder of the host)", {0, 1}),
                 [unit](int value) { return attach_set_file_system_device(value, unit); }},
            }) < 0)
            return -1;
    }
    return 0;
}

int attach_cmdline_options_init()
{
    for (unsigned unit = first_disk_unit; is_disk_unit(unit); unit++) {
        const std::string number = std::to_string(unit);
        const std::string read_only = "AttachDevice" + number + "Readonly";
        const std::string attach_help = "Attach disk image for drive #" + number;
        // For unit 8, `-attach8ro` sets `AttachDevice8Readonly` to 1 and `-attach8rw` sets it to
        // 0.
        if (cmdline_register_options({
                option_value("-device" + number, "FileSystemDevice" + number, "<type>",
                             "Set device type for device #" + number +
                                 " (0: NONE, 1: FILESYSTEM, 2: OPENCBM, 3: BLOCK DEVICE)"),
                option_set("-attach" + number + "ro", read_only, 1, attach_help + " read only"),
                option_set("-attach" + number + "rw", read_only, 0, attach_help + " read write (if possible)"),
            }) < 0)
            return -1;
    }
    return 0;
}

void attach_init()
{
    // The logs come first, since install_device() writes its failures to one of them.
    attach_log = log_open("Attach");
    snapshot_log = log_open("VDriveSnapshot");
    for (unsigned unit = first_disk_unit; is_disk_unit(unit); unit++) {
        vdrive_setup_unit(drive_of(unit), unit);
        install_device(unit);
    }
    initialised = true;
}

vdrive *attach_get_vdrive(unsigned unit)
{
    if (is_disk_unit(unit))
        return &drive_of(unit);
    log_error(attach_log, "Wrong unit for vdrive");
    return nullptr;
}

std::string attach_get_image_name(unsigned unit)
{
    return is_disk_unit(unit) && unit_of(unit).image ? unit_of(unit).image->name : "";
}

int attach_disk_image(unsigned unit, const std::string &file_name)
{
    // Playback brings its own attachments through attach_disk_image_internal(), so others are
    // turned away without a message.
    return event_is_playing_back() ? -1 : insert_image(unit, file_name);
}

int attach_try_disk_image(unsigned unit, const std::string &file_name, std::string &damage)
{
    damage.clear();
    return event_is_playing_back() ? -1 : insert_image(unit, file_name, &damage);
}

int attach_disk_image_internal(unsigned unit, const std::string &file_name)
{
    if (!file_name.empty())
        return insert_image(unit, file_name);

    // An event holds the unit in one byte.
    const bool all_units = unit == static_cast<uint8_t>(attach_all_units);
    attach_detach_disk_image_internal(all_units ? attach_all_units : static_cast<int>(unit));
    return 0;
}

void attach_detach_disk_image(int unit)
{
    if (!event_is_playing_back())
        attach_detach_disk_image_internal(unit);
}

void attach_detach_disk_image_internal(int unit)
{
    if (unit == attach_all_units) {
        for (unsigned each = first_disk_unit; is_disk_unit(each); each++)
            empty_unit(each);
    } else if (is_disk_unit(static_cast<unsigned>(unit))) {
        empty_unit(static_cast<unsigned>(unit));
    } else {
        log_error(attach_log, "Cannot detach unit %i.", unit);
    }

    // The unit and an empty name, the form that attach_disk_image_internal() treats as a detach.
    // For all units the first byte is 255.
    const uint8_t unit_and_no_name[] = {static_cast<uint8_t>(unit), 0};
    event_record(event_type::attach_disk, unit_and_no_name);
}

// Uses release_image() rather than empty_unit(), so no device is installed again, no display
// changes and no event is recorded. Losses are handed to the shutdown instead of being reported at
// once.
void attach_detach_all_images()
{
    for (unsigned unit = first_disk_unit; is_disk_unit(unit); unit++) {
        for (std::string &lost : fsdevice_close_all_channels(unit))
            machine_shutdown_failed(std::move(lost));
        if (std::optional<std::string> lost = release_image(unit))
            machine_shutdown_failed(std::move(*lost));
    }
}

int vdrive_snapshot_module_write(snapshot &file, unsigned first_unit)
{
    for (unsigned unit = first_unit; is_disk_unit(unit); unit++) {
        // Units without an image get no module, so its presence alone is the mark.
        if (!unit_of(unit).image)
            continue;
        snapshot_module module =
            snapshot_module_create(file, snapshot_module_name(unit), snapshot_major, snapshot_minor);
        if (snapshot_module_close(module) < 0)
            return -1;
    }
    return 0;
}

int vdrive_snapshot_module_read(snapshot &file, unsigned first_unit)
{
    for (unsigned unit = first_unit; is_disk_unit(unit); unit++) {
        const std::optional<snapshot_module> module = snapshot_module_open(file, snapshot_module_name(unit));
        // A missing module ends the search but is no failure; nothing is restored here, and the
        // result stays 0.
        if (!module)
            break;
        // The module holds nothing, so a newer one is worth a log line and no more.
        snapshot_module_note_version(*module, snapshot_log, snapshot_major, snapshot_minor);
    }
    return 0;
}
