/*
 * Steps a small state machine from an alarm on the drive's own clock: each step does the work of
 * the current phase, returns the cycles until the next and is scheduled again. The first phases
 * exchange handshake bytes with the DOS through the shared RAM; the last one scans the job codes,
 * serves pending jobs from the attached disk image and puts a result in place of each code.
 * Attaching or detaching an image queues notices that this scan passes on to the DOS. fdc_init has
 * to come before fdc_reset, which sets or clears the alarm made there.
 */
#include "drive/fdc.h"

#include "core/heap.h"
#include "drive/context.h"
#include "drive/rotation.h"
#include "media/bus/attach.h"
#include "media/disk/disk_image.h"
#include "media/vdrive/bam.h"

#include <algorithm>

namespace
{

// The shared RAM, which the DOS sees from $1000 on.
constexpr size_t ram_handshake = 0;
constexpr size_t ram_job_codes = 3;
// One header of eight bytes for each job: 33 + 15 * 8 = 153, which is where the zone table starts.
constexpr size_t ram_headers = 33;
constexpr size_t ram_zone_sectors = 153;
constexpr size_t ram_drive_status = 161;
constexpr size_t ram_disk_changed = 166;
constexpr size_t ram_sides = 172;
constexpr size_t ram_zone_limits = 176; // four for each side
// One buffer for each job, so the last one ends at 256 + 15 * 256 = 4096. The DOS sees buffer 0 at
// $1100.
constexpr size_t ram_buffers = 256;

constexpr int job_count = 15;
constexpr size_t header_size = 8;
enum header_field { header_id1, header_id2, header_track, header_sector };

// Set in a code that waits to be served. The results below all leave it clear, so storing one also
// marks the job as finished.
constexpr uint8_t job_pending = 0x80;
constexpr uint8_t job_drive_number = 0x01;
enum job_code : uint8_t {
    job_read = 0x80,
    job_write = 0x90,
    job_verify = 0xa0,
    job_seek = 0xb0,
    job_bump = 0xc0,
    job_execute = 0xd0,
    job_format = 0xe0, // runs the code in the buffers once the motor is up to speed
    job_check_id = 0xf0,
};

enum job_result : uint8_t {
    result_none = 0,
    result_done = 1,
    result_no_disk = 3,
    result_format_failed = 5,
    result_verify_failed = 7,
    result_write_protected = 8,
    result_wrong_id = 11,
    result_failed = 15,
};

// Drive cycles between steps.
constexpr cpu_clock reset_delay = 20;
constexpr cpu_clock handshake_interval = 2000;
constexpr cpu_clock start_delay = 10000;
constexpr cpu_clock job_interval = 30000;

// A swap is a detach and an attach, so it queues four notices, which run_jobs hands out one per
// pass.
constexpr unsigned notices_per_disk_change = 2;
constexpr unsigned zone_count = 4;
constexpr unsigned quad_side_tracks = 77;
constexpr unsigned single_density_tracks = 35;

// The controller's own code is not emulated. What the DOS sends it is recognised by comparing it with the DOS's ROM.
struct rom_routine {
    uint16_t address;
    size_t size;
};

constexpr rom_routine restart_routine_4040{0xd2f8, 256};
constexpr rom_routine format_routine_2040{0xe040, 512};
constexpr rom_routine format_routine_4040{0xd000, 512};
constexpr rom_routine format_routine_8050{0xc000, 768};
constexpr uint8_t restart_code_8050[] = {0x78, 0x6c, 0xfc, 0xff}; // SEI, JMP ($FFFC)

constexpr uint8_t snapshot_major = 0;
constexpr uint8_t snapshot_minor = 0;

log_source fdc_log = log_discard;

// The header and the buffer are views into the shared RAM, so what a job writes there is what the
// DOS reads. The unit is the mechanism's and may differ from that of the drive: 9 for the second
// mechanism of a dual drive on unit 8.
struct fdc_job {
    drive_context &drive; // whose DOS has asked
    disk_image &image;
    unsigned unit;
    std::span<uint8_t> header;
    std::span<uint8_t, disk_sector_size> buffer;
};

// The ram_ offsets count from here, not from the start of the drive's memory.
std::span<uint8_t> shared_ram(drive_context &drive)
{
    return std::span(drive.memory.ram).subspan(drive_page_size);
}

bool is_8050_family(const drive_context &drive)
{
    return drive.state.model->media == drive_media::quad_density;
}

bool is_2040(const drive_context &drive)
{
    return drive.state.model->rom == drive_rom_family::d2040;
}

// The drive record that holds the mechanism with this drive number, if there is one.
drive_context *mechanism_of(drive_context &drive, unsigned number)
{
    // Drive number 1 exists only for a dual drive on unit 8, which borrows the record of unit 9
    // for it. In other cases the caller gets a null pointer and has to check for it.
    if (number == 0)
        return &drive;
    return drive.state.index == 0 && drive.state.model->dual ? &drive_get_context(1) : nullptr;
}

// The planned time is kept because fdc_step counts the next interval from it. A step that is
// served late therefore does not delay those after it.
void schedule_step(fdc_controller &fdc, cpu_clock clock)
{
    fdc.alarm_clock = clock;
    alarm_set(fdc.alarm, clock);
}

// The comparison starts at buffer 0 whatever the number of the job, and a long routine runs on
// into the buffers that follow: 768 bytes fill three.
bool buffers_hold(drive_context &drive, byte_view code)
{
    return std::ranges::equal(code, shared_ram(drive).subspan(ram_buffers, code.size()));
}

bool buffers_hold(drive_context &drive, const rom_routine &routine)
{
    return buffers_hold(drive, std::span(drive.state.rom).subspan(routine.address - drive_rom_base, routine.size));
}

// Only changes the phase, which takes effect at the next step. The 8050 code jumps through the
// reset vector, so the handshake starts from the beginning; the 4040 routine resumes it at
// await_go. A 2040 has no routine that is recognised here, so its execute jobs fail.
job_result execute(drive_context &drive)
{
    if (is_8050_family(drive) && buffers_hold(drive, restart_code_8050))
        drive.fdc.phase = fdc_phase::announce;
    else if (!is_8050_family(drive) && !is_2040(drive) && buffers_hold(drive, restart_routine_4040))
        drive.fdc.phase = fdc_phase::await_go;
    else
        return result_failed;
    return result_none;
}

// Except in the 2040, the DOS tells the controller how a disk is laid out. The zones count from the innermost.
unsigned sectors_to_format(drive_context &drive, unsigned track)
{
    if (is_2040(drive))
        return disk_image_sector_per_track(disk_image_type::d67, track);
    const std::span<const uint8_t> ram = shared_ram(drive);
    if (!is_8050_family(drive))
        return ram[ram_zone_sectors + disk_image_speed_map_1541(track - 1)];

    const size_t limits = ram_zone_limits + (track > quad_side_tracks ? zone_count : 0);
    // A limit is the first track past its zone, so the search goes from the outermost zone, with
    // the lowest limit, inwards. With limits 78, 65, 54 and 40 for zones 0 to 3, track 50 is not
    // below 40 but is below 54, and gets the sector count of zone 2.
    for (unsigned zone = zone_count; zone-- > 0;) {
        if (track < ram[limits + zone])
            return ram[ram_zone_sectors + zone];
    }
    // A track beyond all the limits has no sectors, so clear_disk passes over it.
    return 0;
}

bool write_block(const fdc_job &job, std::span<const uint8_t, disk_sector_size> data, unsigned track, unsigned sector)
{
    if (disk_image_write_sector(job.image, data, track, sector) == 0)
        return true;
    log_error(fdc_log, "Could not update T:%d S:%d on disk image.", track, sector);
    return false;
}

bool read_block(const fdc_job &job, std::span<uint8_t, disk_sector_size> data)
{
    const unsigned track = job.header[header_track];
    const unsigned sector = job.header[header_sector];
    if (disk_image_check_sector(job.image, track, sector) >= 0 &&
        disk_image_read_sector(job.image, data, track, sector) >= 0)
        return true;
    log_error(fdc_log, "Cannot read T:%d S:%d from disk image.", track, sector);
    return false;
}

// Overwrites each block with zeros and gives up at the first that fails. The tracks of a second
// side are numbered on from the first, 78 to 154.
bool clear_disk(const fdc_job &job)
{
    unsigned tracks = single_density_tracks;
    if (is_8050_family(job.drive))
        tracks = quad_side_tracks * (shared_ram(job.drive)[ram_sides] < 2 ? 1 : 2);
    for (unsigned track = 1; track <= tracks; track++) {
        for (unsigned sector = 0; sector < sectors_to_format(job.drive, track); sector++) {
            if (!write_block(job, disk_sector{}, track, sector))
                return false;
        }
    }
    return true;
}

// The formatting code in the buffers is only recognised, never run. Any other code is reported as
// done and leaves the image as it was.
job_result format(const fdc_job &job)
{
    const rom_routine &routine = is_8050_family(job.drive) ? format_routine_8050
                                 : is_2040(job.drive)      ? format_routine_2040
                                                           : format_routine_4040;
    if (!buffers_hold(job.drive, routine))
        return result_done;
    if (job.image.read_only)
        return result_write_protected;
    const bool cleared = clear_disk(job);
    // Has to follow the clearing, which wipes the BAM too. Later jobs compare their headers with
    // the ID stored here.
    vdrive_bam_set_disk_id(job.unit, {job.header[header_id1], job.header[header_id2]});
    return cleared ? result_done : result_format_failed;
}

job_result transfer(const fdc_job &job, uint8_t code)
{
    if (code == job_read)
        return read_block(job, job.buffer) ? result_done : result_failed;
    if (code == job_write) {
        if (job.image.read_only)
            return result_write_protected;
        const bool written = write_block(job, job.buffer, job.header[header_track], job.header[header_sector]);
        return written ? result_done : result_failed;
    }
    // Verifying reads into a block of its own, as the DOS's buffer holds the data to compare with.
    disk_sector on_disk;
    if (!read_block(job, on_disk))
        return result_failed;
    return std::ranges::equal(on_disk, job.buffer) ? result_done : result_verify_failed;
}

job_result run_disk_job(const fdc_job &job, uint8_t code)
{
    // An image has no sector headers, so the ID in the BAM stands for theirs.
    const disk_id id = vdrive_bam_get_disk_id(job.unit).value_or(disk_id{});
    const bool id_matches = std::ranges::equal(id, job.header.first(id.size()));

    switch (code) {
    case job_read:
    case job_write:
    case job_verify: return id_matches ? transfer(job, code) : result_wrong_id;
    case job_seek:
        // The DOS learns the ID of the disk from the header that a seek fills in.
        std::ranges::copy(id, job.header.begin());
        job.header[header_sector] = 1;
        return result_done;
    case job_bump:
        if (is_2040(job.drive))
            job.header[header_track] = 18;
        return result_done;
    case job_format: return format(job);
    case job_check_id: return id_matches ? result_done : result_wrong_id;
    // Codes with any of bits 1 to 3 set, such as $82, match no job and are just cleared.
    default: return result_none;
    }
}

// The lowest bit of the code picks the mechanism, while the job's number picks the header and
// buffer. If job 2 holds $81, it is a read on drive 1 with the header at 33 + 2 * 8 = 49 and the
// buffer at 256 + 2 * 256 = 768, which is $1300 to the DOS. Only an execute job can do without a
// disk.
job_result run_job(drive_context &drive, int number)
{
    const std::span<uint8_t> ram = shared_ram(drive);
    const uint8_t code = ram[ram_job_codes + number] & ~job_drive_number;
    drive_context *mechanism = mechanism_of(drive, ram[ram_job_codes + number] & job_drive_number);
    if (!mechanism || (!mechanism->fdc.image && code != job_execute))
        return result_no_disk;

    const std::span<uint8_t> header = ram.subspan(ram_headers + number * header_size, header_size);
    const auto buffer = ram.subspan(ram_buffers + number * disk_sector_size).first<disk_sector_size>();
    const unsigned unit = drive_first_unit + mechanism->state.index;
    const job_result result =
        code == job_execute ? execute(drive) : run_disk_job({drive, *mechanism->fdc.image, unit, header, buffer}, code);

    // The header is looked at after the job, since a seek or a bump may have changed it. The head
    // moves even if the job failed, but not if there was no disk.
    mechanism->fdc.track = code == job_bump ? 1 : header[header_track];
    mechanism->fdc.sector = header[header_sector];
    drive_set_half_track(2 * mechanism->fdc.track, mechanism->state);
    return result;
}

// Each of the four steps returns the cycles until the next.

cpu_clock announce(drive_context &drive)
{
    drive_set_half_track(drive_model_home_half_track(*drive.state.model), drive.state);
    shared_ram(drive)[ram_handshake] = is_8050_family(drive) ? 0x02 : 0x3f;
    // A 2040 takes part in no further handshake and goes straight to its jobs.
    drive.fdc.phase = is_2040(drive) ? fdc_phase::running : fdc_phase::await_dos;
    return handshake_interval;
}

// An 8050 DOS answers by clearing the handshake byte, which gets a 1 in reply. The others leave an
// execute job in slot 0; it is taken as a signal here, without a look at the buffers. Until the
// answer comes, the phase stays and the byte is polled every 2000 cycles.
cpu_clock await_dos(drive_context &drive)
{
    const std::span<uint8_t> ram = shared_ram(drive);
    if (is_8050_family(drive) && ram[ram_handshake] == 0) {
        ram[ram_handshake] = 1;
        drive.fdc.phase = fdc_phase::await_go;
    } else if (!is_8050_family(drive) && ram[ram_job_codes] == job_execute) {
        ram[ram_job_codes] = 0;
        drive.fdc.phase = fdc_phase::await_go;
    }
    return handshake_interval;
}

cpu_clock await_go(drive_context &drive)
{
    const std::span<uint8_t> ram = shared_ram(drive);
    if (ram[ram_handshake] != 0)
        return handshake_interval;

    ram[ram_handshake] = is_8050_family(drive) ? 3 : 15;
    if (is_8050_family(drive)) {
        // The parameters of its mechanisms, as the controller's own start-up code leaves them.
        ram[1] = 14;
        ram[2] = 45;
        // clear_disk reads this back to choose between 77 and 154 tracks.
        ram[ram_sides] = drive.state.type == 8050 ? 1 : 2;
        ram[234] = 1;
        ram[238] = 5;
    }
    drive.fdc.phase = fdc_phase::running;
    return start_delay;
}

cpu_clock run_jobs(drive_context &drive)
{
    const std::span<uint8_t> ram = shared_ram(drive);
    // The count belongs to the mechanism, but the notice goes to the RAM of the drive whose DOS
    // uses it.
    for (const unsigned number : {0, 1}) {
        drive_context *mechanism = mechanism_of(drive, number);
        if (mechanism && mechanism->fdc.change_count > 0) {
            mechanism->fdc.change_count--;
            ram[ram_disk_changed + number] = 1;
        }
    }
    // From the highest slot down to 0. An execute job that changes the phase does not end the
    // pass: the lower slots are still served before the next step.
    for (int number = job_count - 1; number >= 0; number--) {
        if (ram[ram_job_codes + number] & job_pending)
            ram[ram_job_codes + number] = run_job(drive, number);
    }
    ram[ram_drive_status] = ram[ram_drive_status + 1] = 0;
    return job_interval;
}

void fdc_step(cpu_clock, void *data)
{
    // Indexed by fdc_phase, so the order has to match that of the enumeration. Phase off has no
    // step, which is why the alarm must not be set in it.
    constexpr cpu_clock (*steps[])(drive_context &) = {nullptr, announce, await_dos, await_go, run_jobs};
    drive_context &drive = *static_cast<drive_context *>(data);
    schedule_step(drive.fdc, drive.fdc.alarm_clock + steps[static_cast<size_t>(drive.fdc.phase)](drive));
}

// When the drive's clock is set back, the planned time has to go back by the same amount, or the
// next step would be scheduled far too late.
void fdc_clock_overflow(cpu_clock amount, void *data)
{
    static_cast<fdc_controller *>(data)->alarm_clock -= amount;
}

// The drive's type may have changed, and with it whether the unit's image fits.
void reinsert_disk(drive_context &mechanism)
{
    // Cleared first, so that only the detach and attach below count: the DOS gets at most four
    // notices after a reset, however many were still waiting.
    mechanism.fdc.change_count = 0;
    fdc_detach_image(mechanism);
    const vdrive *unit = attach_get_vdrive(drive_first_unit + mechanism.state.index);
    // An image that no longer fits is refused, and the mechanism stays empty.
    if (unit && unit->image)
        (void)fdc_attach_image(mechanism, *unit->image);
}

std::string snapshot_name(const drive_context &drive)
{
    return heap_format_string("FDC%i", drive.state.index);
}

} // namespace

void fdc_init(drive_context &drive)
{
    if (fdc_log == log_discard)
        fdc_log = log_open("fdc");
    // The alarm passes the whole drive to its callback, the clock guard only the controller. The
    // casts in fdc_step and fdc_clock_overflow depend on this.
    drive.fdc.alarm = alarm_new(drive.cpu.alarms, heap_format_string("fdc%i", drive.state.index), fdc_step, &drive);
    clock_guard_add_callback(drive.cpu.guard, fdc_clock_overflow, &drive.fdc);
}

// The disks are reinserted for a model without this controller as well, so that an image left from
// the previous type is detached.
void fdc_reset(drive_context &drive)
{
    if (drive.state.model->board == drive_board::d2040) {
        drive.fdc.phase = fdc_phase::announce;
        schedule_step(drive.fdc, drive.state.clock + reset_delay);
    } else {
        drive.fdc.phase = fdc_phase::off;
        alarm_unset(drive.fdc.alarm);
    }
    for (const unsigned number : {0, 1}) {
        if (drive_context *mechanism = mechanism_of(drive, number))
            reinsert_disk(*mechanism);
    }
}

int fdc_attach_image(drive_context &drive, disk_image &image)
{
    // A dual drive on unit 8 also runs the mechanism of unit 9, so its model decides there,
    // whatever unit 9 itself is set to.
    const drive_model &first = *drive_get_context(0).state.model;
    const drive_model &model = first.dual ? first : *drive.state.model;
    if (drive.state.index > 1 || model.board != drive_board::d2040 || !drive_image_type_fits(image.type, model))
        return -1;
    disk_image_log_attach(image, fdc_log, drive_first_unit + drive.state.index);
    // Kept by address, so the image has to outlive its stay in the drive.
    drive.fdc.image = &image;
    drive.fdc.change_count += notices_per_disk_change;
    return 0;
}

void fdc_detach_image(drive_context &drive)
{
    if (!drive.fdc.image)
        return;
    disk_image_log_detach(*drive.fdc.image, fdc_log, drive_first_unit + drive.state.index);
    drive.fdc.image = nullptr;
    drive.fdc.change_count += notices_per_disk_change;
}

int fdc_write_snapshot(drive_context &drive, snapshot &file)
{
    const fdc_controller &fdc = drive.fdc;
    snapshot_module module = snapshot_module_create(file, snapshot_name(drive), snapshot_major, snapshot_minor);
    snapshot_module_write_byte(module, static_cast<uint8_t>(fdc.phase));
    // Stored relative to the drive's clock. A step that is 100 cycles overdue wraps round to
    // $FFFFFF9C, which the reader takes as -100.
    snapshot_module_write_dword(module, fdc.alarm_clock - drive.state.clock);
    snapshot_module_write_byte(module, 1); // the number of track and sector pairs
    snapshot_module_write_byte(module, fdc.track);
    snapshot_module_write_byte(module, fdc.sector);
    return snapshot_module_close(module);
}

int fdc_read_snapshot(drive_context &drive, snapshot &file)
{
    const std::string name = snapshot_name(drive);
    std::optional<snapshot_module> found = snapshot_module_open(file, name);
    if (!found) {
        log_message(fdc_log, "Could not find snapshot module %s", heap_shown_text(name).c_str());
        return snapshot_module_missing(file, name);
    }
    snapshot_module &module = *found;
    if (module.major_version != snapshot_major)
        return snapshot_module_report_version(module, fdc_log, snapshot_major, snapshot_minor);

    fdc_controller &fdc = drive.fdc;
    const auto phase = static_cast<fdc_phase>(snapshot_module_read_byte(module));
    const auto until_step = static_cast<int32_t>(snapshot_module_read_dword(module));
    // Checked before anything is changed, since the phase becomes an index into the table of
    // steps.
    if (phase > fdc_phase::running)
        return snapshot_module_reject(module);
    if (phase != fdc_phase::off) {
        fdc.phase = phase;
        // An overdue step may lie at most one job interval back, and never before cycle 0: at
        // clock 500, a stored -2000 becomes -500, not a time that wraps round.
        const int32_t overdue_at_most = std::min(drive.state.clock, job_interval);
        schedule_step(fdc, drive.state.clock + std::clamp<int32_t>(until_step, -overdue_at_most, job_interval));
    }
    snapshot_module_read_byte(module);
    fdc.track = snapshot_module_read_byte(module);
    fdc.sector = snapshot_module_read_byte(module);

    // To the DOS these are the disks that it had all along.
    for (const unsigned number : {0, 1}) {
        if (drive_context *mechanism = mechanism_of(drive, number))
            mechanism->fdc.change_count = 0;
    }
    return snapshot_module_close(module);
}
