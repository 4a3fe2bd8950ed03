/*
 * Runs a floppy controller as four registers in front of a one-track buffer. A store to the
 * command register does the head movement or disk read at once, then sets up a transfer that the
 * drive's CPU drains or fills through the data register, one byte per access. Written data reaches
 * the image only when the last expected byte arrives. The position and length in the chip tie
 * these steps together: the status bits, the data register and the end of a write all depend on
 * them. Time matters only for the busy, spin-up and disk-change delays, which compare saved clocks
 * with the drive's clock.
 */
#include "drive/wd1770.h"

#include "core/heap.h"
#include "drive/context.h"
#include "drive/rotation.h"
#include "media/disk/disk_image.h"

#include <algorithm>

namespace
{

// The values are the low two address bits that wd1770_read and wd1770_store decode.
enum wd1770_register { command_or_status, track_register, sector_register, data_register };

// Commands, by the lowest of their codes.
constexpr uint8_t command_seek = 0x10;
constexpr uint8_t command_step = 0x20;
constexpr uint8_t command_step_in = 0x40;
constexpr uint8_t command_step_out = 0x60;
constexpr uint8_t command_read_sector = 0x80;
constexpr uint8_t command_write_sector = 0xa0;
constexpr uint8_t command_read_address = 0xc0;
constexpr uint8_t command_force_interrupt = 0xd0;
constexpr uint8_t command_read_track = 0xe0;
constexpr uint8_t command_write_track = 0xf0;

constexpr uint8_t flag_motor = 0x08;
constexpr uint8_t flag_update_track = 0x10;
// The same bit as flag_update_track: it means this for sector commands and the other for steps.
// Because the bit belongs to the operand, such a command covers two high nibbles, such as 0x80 and
// 0x90, and is recognised by range.
constexpr uint8_t flag_multiple = 0x10;

constexpr uint8_t status_busy = 0x01;
constexpr uint8_t status_index = 0x02;        // after a head movement
constexpr uint8_t status_data_request = 0x02; // after any other command
constexpr uint8_t status_track_0 = 0x04;
constexpr uint8_t status_not_found = 0x10;
constexpr uint8_t status_spin_up_done = 0x20;
constexpr uint8_t status_write_protect = 0x40;
constexpr uint8_t status_motor_on = 0x80;

constexpr cpu_clock busy_cycles = 100;
constexpr cpu_clock spin_up_cycles = 50;
// Counted by wd1770_frame, so the index bit shows during one frame in eleven.
constexpr int frames_per_turn = 11;

constexpr uint8_t last_track = 79;
constexpr unsigned sectors_per_track = 10;
constexpr unsigned blocks_per_sector = 2;
// Two blocks of 256 bytes make 512, the size that code 2 stands for in an address field. Ten such
// sectors take 5120 bytes, which fit the 6800-byte buffer.
constexpr unsigned sector_size = blocks_per_sector * disk_sector_size;
constexpr uint8_t sector_size_code = 2;
constexpr uint8_t data_address_mark = 0xfb;
constexpr unsigned address_field_size = 6;

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;

// The discarding log also marks that wd1770_init has not yet opened the real one.
log_source wd_log = log_discard;

bool in_transfer(const wd1770_chip &chip)
{
    return chip.position < chip.length;
}

void start_transfer(wd1770_chip &chip, size_t length, bool writing)
{
    // A length of 0 means no transfer, which is how start_command cancels the previous one.
    chip.position = 0;
    chip.length = length;
    chip.writing = writing;
}

// A track of the image is a cylinder: 20 blocks of one side, then 20 of the other.
block_address block_of(const wd1770_controller &controller, unsigned sector, unsigned half)
{
    // The track register counts from 0 and the image from 1; sectors count from 1 on the chip and
    // blocks from 0 in the image. Track 39, side 1, sector 3, second half is block (10 + 3 - 1) *
    // 2 + 1 = 25 of track 40.
    return {controller.chip.track + 1u, (controller.side * sectors_per_track + sector - 1) * blocks_per_sector + half};
}

// How many sectors the command is about; 0, with the status saying so, if the first doesn't exist.
unsigned count_sectors(wd1770_chip &chip)
{
    chip.not_found = chip.sector < 1 || chip.sector > sectors_per_track;
    if (chip.not_found)
        return 0;
    // A multiple command runs to the end of the track: from sector 8 it covers 10 - 8 + 1 = 3
    // sectors.
    return (chip.command & flag_multiple) ? sectors_per_track - chip.sector + 1 : 1;
}

void read_sectors(wd1770_controller &controller)
{
    wd1770_chip &chip = controller.chip;
    const unsigned blocks = count_sectors(chip) * blocks_per_sector;
    size_t length = 0;
    for (unsigned i = 0; i < blocks; i++) {
        // Here the half runs past 1 and so walks on into the following sectors. A multiple read
        // from sector 8 on side 0 takes blocks 14 to 19.
        const block_address block = block_of(controller, chip.sector, i);
        const auto bytes = std::span(controller.buffer).subspan(length).first<disk_sector_size>();
        if (controller.image && disk_image_read_sector(*controller.image, bytes, block.track, block.sector) == 0)
            length += disk_sector_size;
        else
            log_error(wd_log, "Cannot read T:%d S:%d from disk image.", block.track, block.sector);
    }
    // The length counts only what was read, so without an image, or with a sector number out of
    // range, the transfer is empty and no data request appears.
    start_transfer(chip, length, false);
}

void write_sector(wd1770_controller &controller, unsigned sector, size_t buffer_offset)
{
    for (unsigned half = 0; half < blocks_per_sector; half++) {
        const block_address block = block_of(controller, sector, half);
        const auto bytes =
            std::span(controller.buffer).subspan(buffer_offset + half * disk_sector_size).first<disk_sector_size>();
        if (!controller.image || disk_image_write_sector(*controller.image, bytes, block.track, block.sector) < 0) {
            log_error(wd_log, "Cannot write T:%d S:%d to disk image.", block.track, block.sector);
            // A failed first half leaves the second half unwritten.
            return;
        }
    }
}

// An image has no gaps or headers, so all that is kept of a track is what follows its data marks.
void write_track(wd1770_controller &controller)
{
    const auto &buffer = controller.buffer;
    size_t offset = 0;
    for (unsigned sector = 1; sector <= sectors_per_track; sector++) {
        // The search starts behind the previous sector's data, so a byte of that data equal to the
        // mark is not mistaken for one. Sectors are numbered by the order of their marks.
        offset = std::find(buffer.begin() + offset, buffer.end(), data_address_mark) - buffer.begin() + 1;
        // This catches both a sector cut off by the end of the buffer and a missing mark, where
        // the search has left the offset one past the size. It also keeps the next search inside
        // the buffer.
        if (offset + sector_size > buffer.size())
            return;
        write_sector(controller, sector, offset);
        offset += sector_size;
    }
}

void finish_write(wd1770_controller &controller)
{
    const wd1770_chip &chip = controller.chip;
    // The write-track command has the highest code of those that write, so anything lower is a
    // sector write.
    if (chip.command >= command_write_track) {
        write_track(controller);
        return;
    }
    // Uses the sector number saved when the command began, so a later store to the sector register
    // does not redirect the data. A length of 1536 makes three sectors.
    for (unsigned i = 0; i < chip.length / sector_size; i++)
        write_sector(controller, chip.first_sector + i, i * sector_size);
}

void move_head(drive_context &drive)
{
    // The tests go by range, and step-out must come before step-in because its codes also pass the
    // step-in test. The steps stop at tracks 0 and 79.
    wd1770_chip &chip = drive.wd1770.chip;
    const uint8_t command = chip.command;
    if (command < command_seek)
        chip.physical_track = 0;
    else if (command < command_step)
        chip.physical_track = chip.data;
    else if (command >= command_step_out)
        chip.physical_track -= chip.physical_track > 0;
    else if (command >= command_step_in)
        chip.physical_track += chip.physical_track < last_track;

    // Codes below 0x20 always copy the head position to the track register; steps do so only with
    // the flag. From track 20, 0x50 moves both to 21, while 0x40 moves the head alone.
    if (command < command_step || (command & flag_update_track))
        chip.track = chip.physical_track;
    // Half-track 2 is the outermost track, so physical track 0 maps to 2 and track 20 to 42.
    drive_seek(2 * chip.physical_track + 2, drive.state);
}

void switch_motor(wd1770_chip &chip, cpu_clock now)
{
    const bool on = chip.command & flag_motor;
    // A motor that is already running keeps its spin-up state; restarting the clock here would
    // make each command wait for it again.
    if (on && chip.motor_on)
        return;
    chip.motor_on = on;
    chip.spin_up_done = false;
    chip.spin_up_clock = on ? now : 0;
}

void start_command(drive_context &drive, uint8_t command)
{
    wd1770_controller &controller = drive.wd1770;
    wd1770_chip &chip = controller.chip;
    const bool read_only = controller.image && controller.image->read_only;
    const auto is = [command](uint8_t code) { return (command & 0xf0) == code; };

    // Stored first because move_head, count_sectors and later read_status take the flags and the
    // kind of command from here.
    chip.command = command;
    chip.not_found = chip.write_protect = false;
    start_transfer(chip, 0, false);
    // An interrupt ends the transfer cleared above and leaves the motor and the busy clock alone.
    // Bytes of an unfinished write never reach the image.
    if (is(command_force_interrupt))
        return;
    chip.command_clock = drive.state.clock;

    if (command < command_read_sector) {
        move_head(drive);
        chip.write_protect = read_only;
    } else if (command < command_write_sector) {
        read_sectors(controller);
    } else if (command < command_read_address) {
        chip.first_sector = chip.sector;
        // A bad sector number gives a length of 0, so later data stores find no transfer and
        // finish_write is not called.
        start_transfer(chip, count_sectors(chip) * sector_size, true);
        chip.write_protect = read_only;
    } else if (is(command_read_address)) {
        // This is how a 1571 finds out that its disk is not MFM.
        chip.not_found = drive.state.model->board == drive_board::d1571;
        // Returns before the motor switch, with an empty transfer and the not-found bit set.
        if (chip.not_found)
            return;
        std::ranges::copy(std::array<uint8_t, 4>{chip.physical_track, 0, 1, sector_size_code},
                          controller.buffer.begin());
        start_transfer(chip, address_field_size, false);
    } else if (is(command_read_track)) {
        return;
    } else {
        // The track is written once the whole buffer, 6800 bytes, has been stored; fewer bytes
        // leave the transfer open.
        start_transfer(chip, controller.buffer.size(), true);
        chip.write_protect = read_only;
    }
    switch_motor(chip, drive.state.clock);
}

uint8_t read_status(wd1770_chip &chip, cpu_clock now)
{
    // With the clock at 0 there is no spin-up to time, and the flag keeps its last value.
    if (chip.spin_up_clock != 0)
        chip.spin_up_done = !drive_delay_is_running(chip.spin_up_clock, spin_up_cycles + 1, now);
    const bool busy = drive_delay_is_running(chip.command_clock, busy_cycles, now);
    const uint8_t status = (chip.motor_on ? status_motor_on : 0) | (chip.write_protect ? status_write_protect : 0) |
                           (chip.not_found ? status_not_found : 0) | (busy ? status_busy : 0);

    // Bit 1 is a data request here and the index pulse below, so the last command decides which
    // form is returned. Busy stays set while bytes remain, even after the fixed delay has run out.
    // An interrupt gets the form of the head movements.
    if (chip.command >= command_read_sector && (chip.command & 0xf0) != command_force_interrupt)
        return status | (in_transfer(chip) ? status_data_request | status_busy : 0);
    return status | (chip.spin_up_done ? status_spin_up_done : 0) | (chip.physical_track == 0 ? status_track_0 : 0) |
           (chip.index_counter == 0 ? status_index : 0);
}

void store_data(wd1770_controller &controller, uint8_t value)
{
    wd1770_chip &chip = controller.chip;
    // The register takes the value even without a transfer, since a seek reads its target track
    // from it.
    chip.data = value;
    if (!chip.writing || !in_transfer(chip))
        return;
    controller.buffer[chip.position++] = value;
    // True just once per write, on the byte that fills the transfer; later stores return above.
    if (!in_transfer(chip))
        finish_write(controller);
}

void wd1770_clock_overflow(cpu_clock amount, void *data)
{
    wd1770_controller &controller = *static_cast<wd1770_controller *>(data);
    wd1770_chip &chip = controller.chip;
    for (cpu_clock *clock : {&chip.command_clock, &chip.spin_up_clock, &controller.image_change_clock}) {
        // Zero marks a clock that is not in use. Subtracting from it would turn it into a bogus
        // time.
        if (*clock != 0)
            *clock -= amount;
    }
}

// The fields of the snapshot module, in its order.
constexpr uint8_t wd1770_chip::*saved_bytes[] = {
    &wd1770_chip::track,          &wd1770_chip::sector,        &wd1770_chip::data,         &wd1770_chip::command,
    &wd1770_chip::physical_track, &wd1770_chip::index_counter, &wd1770_chip::first_sector,
};
// Each flag takes a byte of its own after the fields above. Writer and reader both walk these
// tables, so changing their order or size changes the module's format.
constexpr bool wd1770_chip::*saved_flags[] = {
    &wd1770_chip::motor_on,      &wd1770_chip::spin_up_done, &wd1770_chip::not_found,
    &wd1770_chip::write_protect, &wd1770_chip::writing,
};

// The index gives each drive its own module, WD1770D0 for the first.
std::string snapshot_name(const drive_context &drive)
{
    return heap_format_string("WD1770D%d", drive.state.index);
}

} // namespace

void wd1770_init(drive_context &drive)
{
    if (wd_log == log_discard)
        wd_log = log_open("WD1770");
    // The guard keeps this address and hands it back as the callback's data, so the controller
    // must not move afterwards.
    clock_guard_add_callback(drive.cpu.guard, wd1770_clock_overflow, &drive.wd1770);
}

void wd1770_reset(drive_context &drive)
{
    // The defaults put the head on track 20. The image, its change clock, the side and the buffer
    // survive.
    drive.wd1770.chip = {};
}

uint8_t wd1770_read(drive_context &drive, uint16_t address)
{
    wd1770_chip &chip = drive.wd1770.chip;
    switch (address & 3) {
    case command_or_status: return read_status(chip, drive.state.clock);
    case track_register: return chip.track;
    case sector_register: return chip.sector;
    default:
        // Each read takes one byte and moves on; reading the last one drops the data request.
        // Outside a read transfer the register returns its old value and nothing advances.
        if (in_transfer(chip) && !chip.writing)
            chip.data = drive.wd1770.buffer[chip.position++];
        return chip.data;
    }
}

void wd1770_store(drive_context &drive, uint16_t address, uint8_t value)
{
    switch (address & 3) {
    case command_or_status: start_command(drive, value); break;
    case track_register: drive.wd1770.chip.track = value; break;
    case sector_register: drive.wd1770.chip.sector = value; break;
    case data_register: store_data(drive.wd1770, value); break;
    }
}

void wd1770_frame(drive_context &drive)
{
    wd1770_chip &chip = drive.wd1770.chip;
    chip.index_counter = (chip.index_counter + 1) % frames_per_turn;
}

int wd1770_attach_image(drive_context &drive, disk_image &image)
{
    // Refused before anything is stored, so a disk already in place stays there.
    if (image.type != disk_image_type::d81)
        return -1;
    disk_image_log_attach(image, wd_log, drive_first_unit + drive.state.index);
    // Only borrowed: the image must live until wd1770_detach_image clears the pointer.
    drive.wd1770.image = &image;
    drive.wd1770.image_change_clock = drive.state.clock;
    return 0;
}

void wd1770_detach_image(drive_context &drive)
{
    if (drive.wd1770.image)
        disk_image_log_detach(*drive.wd1770.image, wd_log, drive_first_unit + drive.state.index);
    drive.wd1770.image = nullptr;
}

bool wd1770_disk_changed(drive_context &drive)
{
    wd1770_controller &controller = drive.wd1770;
    return !controller.image ||
           drive_delay_is_running(controller.image_change_clock, drive_attach_delay, drive.state.clock);
}

int wd1770_write_snapshot(drive_context &drive, snapshot &file)
{
    const wd1770_controller &controller = drive.wd1770;
    const wd1770_chip &chip = controller.chip;
    snapshot_module module = snapshot_module_create(file, snapshot_name(drive), snapshot_major, snapshot_minor);
    // The order is fixed: bytes, flags, side, three clocks, position, length, buffer. The image
    // itself is not included.
    for (const auto field : saved_bytes)
        snapshot_module_write_byte(module, chip.*field);
    for (const auto field : saved_flags)
        snapshot_module_write_byte(module, chip.*field);
    snapshot_module_write_byte(module, controller.side);
    for (const cpu_clock clock : {chip.command_clock, chip.spin_up_clock, controller.image_change_clock})
        snapshot_module_write_dword(module, clock);
    snapshot_module_write_word(module, chip.position);
    snapshot_module_write_word(module, chip.length);
    snapshot_module_write_byte_array(module, controller.buffer);
    return snapshot_module_close(module);
}

int wd1770_read_snapshot(drive_context &drive, snapshot &file)
{
    std::optional<snapshot_module> found = snapshot_module_open(file, snapshot_name(drive));
    if (!found)
        return 0;
    snapshot_module &module = *found;
    if (snapshot_module_check_version(module, wd_log, snapshot_major, snapshot_minor) < 0)
        return -1;

    wd1770_controller &controller = drive.wd1770;
    // Filled apart from the live chip, so a module rejected for its length leaves the chip's
    // registers and transfer as they were.
    wd1770_chip chip;
    for (const auto field : saved_bytes)
        chip.*field = snapshot_module_read_byte(module);
    for (const auto field : saved_flags)
        chip.*field = snapshot_module_read_byte(module) != 0;
    controller.side = snapshot_module_read_byte(module) != 0;
    for (cpu_clock *clock : {&chip.command_clock, &chip.spin_up_clock, &controller.image_change_clock})
        *clock = snapshot_module_read_dword(module);
    chip.position = snapshot_module_read_word(module);
    chip.length = snapshot_module_read_word(module);
    // The data register indexes the buffer whenever the position is below the length, so bounding
    // the length bounds both. A position at or past the length just means no transfer.
    if (chip.length > controller.buffer.size())
        return snapshot_module_reject(module);
    controller.chip = chip;
    snapshot_module_read_byte_array(module, controller.buffer);
    return snapshot_module_close(module);
}
