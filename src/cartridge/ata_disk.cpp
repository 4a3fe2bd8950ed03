/*
 * Emulates an ATA hard disk on top of an image file, through its task registers. The parameter
 * registers just hold values until a store to the command register makes execute() act on them.
 * Sectors then pass through `buffer` one word at a time by way of the data register, and
 * finish_sector() moves on to the next sector or ends the transfer. `transfer` says which
 * direction is open, and data accesses in any other state have no effect. Commands complete within
 * the store that starts them, so no busy status is ever shown.
 */
#include "cartridge/ata_disk.h"

#include "core/util.h"

namespace
{

constexpr uint8_t status_ready = 0x40;
constexpr uint8_t status_seek_complete = 0x10;
constexpr uint8_t status_data_request = 0x08;
constexpr uint8_t status_error = 0x01;
// The status is $50 at rest, $58 while data is wanted or offered, and $51 after a failure.
constexpr uint8_t status_idle = status_ready | status_seek_complete;

constexpr uint8_t error_diagnostics_passed = 0x01;
constexpr uint8_t error_aborted = 0x04;
constexpr uint8_t error_id_not_found = 0x10;
// Contains the bit of `error_aborted` as well.
constexpr uint8_t error_uncorrectable = 0x44;

constexpr uint8_t device_head_number = 0x0f;
constexpr uint8_t device_slave = 0x10;
constexpr uint8_t device_lba = 0x40;

constexpr uint8_t control_soft_reset = 0x04;

enum command : uint8_t {
    read_sectors = 0x20,
    read_sectors_no_retry = 0x21,
    write_sectors = 0x30,
    write_sectors_no_retry = 0x31,
    initialize_device_parameters = 0x91,
    identify_device = 0xec,
};

void end_transfer(ata_disk &disk)
{
    disk.transfer = ata_transfer::none;
    disk.status = status_idle;
}

// The error bit goes in last because end_transfer() overwrites the status. The error register is
// not cleared by later successes, so its value counts only while `status_error` is set.
void fail(ata_disk &disk, uint8_t error)
{
    end_transfer(disk);
    disk.error = error;
    disk.status |= status_error;
}

void begin_transfer(ata_disk &disk, ata_transfer transfer, uint8_t sectors)
{
    disk.transfer = transfer;
    disk.sectors_left = sectors;
    disk.position = 0;
    disk.status = status_idle | status_data_request;
}

// A failed read also closes the transfer, so the stale buffer cannot be read through the data
// register.
void load_sector(ata_disk &disk)
{
    if (util_read_at(disk.image.get(), disk.sector * ata_sector_size, disk.buffer) < 0)
        fail(disk, error_uncorrectable);
}

// The buffer has been emptied or filled.
void finish_sector(ata_disk &disk)
{
    // A sector reaches the image only here, when its last word is in. A write that is broken off
    // earlier leaves that sector of the image untouched.
    if (disk.transfer == ata_transfer::writing &&
        util_write_at(disk.image.get(), disk.sector * ata_sector_size, disk.buffer) < 0)
        return fail(disk, error_uncorrectable);
    // Tested before moving on, so that nothing is loaded beyond the last sector asked for.
    if (--disk.sectors_left == 0)
        return end_transfer(disk);

    ++disk.sector;
    disk.position = 0;
    if (disk.transfer == ata_transfer::reading)
        load_sector(disk);
}

std::optional<size_t> addressed_sector(const ata_disk &disk)
{
    const ata_geometry &geometry = disk.current;
    const size_t head = disk.device_head & device_head_number;
    const size_t cylinder = disk.cylinder_high << 8 | disk.cylinder_low;

    if (disk.device_head & device_lba) {
        // The registers form a 28-bit number with the head bits on top: head 1, cylinder $0203 and
        // sector $04 give $1020304.
        const size_t sector = head << 24 | cylinder << 8 | disk.sector_number;
        return sector <= geometry.capacity ? std::optional{sector} : std::nullopt;
    }
    // Sectors count from 1, but heads and cylinders from 0.
    if (disk.sector_number == 0 || disk.sector_number > geometry.sectors || head >= geometry.heads ||
        cylinder >= geometry.cylinders)
        return std::nullopt;
    // With 4 heads and 32 sectors per track, cylinder 2, head 1, sector 5 is (2 * 4 + 1) * 32 + 5
    // - 1 = 292.
    return (cylinder * geometry.heads + head) * geometry.sectors + disk.sector_number - 1;
}

void begin_sector_transfer(ata_disk &disk, ata_transfer transfer)
{
    const std::optional<size_t> sector = addressed_sector(disk);
    if (!sector)
        return fail(disk, error_id_not_found);

    disk.sector = *sector;
    begin_transfer(disk, transfer, disk.sector_count);
    // Has to follow begin_transfer(), which would wipe out the error status of a failed load. A
    // write needs nothing from the image yet.
    if (transfer == ata_transfer::reading)
        load_sector(disk);
}

// Changes how cylinder, head and sector are turned into a sector of the image. The cylinder count
// stays, and a translation that is empty or larger than the real disk is refused before anything
// is changed.
void set_translation(ata_disk &disk)
{
    // The register holds the highest head number, so 3 means 4 heads. With 32 sectors and 100
    // cylinders that makes a capacity of 12800.
    const unsigned heads = (disk.device_head & device_head_number) + 1;
    const uint32_t capacity = disk.sector_count * heads * disk.current.cylinders;
    if (capacity == 0 || capacity > disk.native.capacity)
        return fail(disk, error_aborted);

    disk.current.heads = heads;
    disk.current.sectors = disk.sector_count;
    disk.current.capacity = capacity;
}

// The numbers are the standard's word numbers.
void identify(ata_disk &disk)
{
    const auto word = [&](size_t number, unsigned value) {
        util_store_le_word(&disk.buffer[2 * number], uint16_t(value));
    };
    const auto double_word = [&](size_t number, uint32_t value) {
        util_store_le_dword(&disk.buffer[2 * number], value);
    };
    // Padded with blanks, and each word has its first character in the high byte.
    const auto text = [&](size_t first, size_t last, std::string_view characters) {
        // Flipping the lowest bit of the index swaps each pair: "1.0" is stored as ".1 0".
        // Characters that do not fit the field are dropped.
        for (size_t i = 0; i < 2 * (last + 1 - first); ++i)
            disk.buffer[2 * first + (i ^ 1)] = i < characters.size() ? characters[i] : ' ';
    };

    disk.buffer = {};
    word(0, 0x0040); // a fixed disk
    word(1, disk.native.cylinders);
    word(3, disk.native.heads);
    word(6, disk.native.sectors);
    text(10, 19, "00000001");       // serial number
    text(23, 26, "1.0");            // firmware revision
    text(27, 46, "ORBA HARD DISK"); // model
    word(49, 0x0200);               // takes logical block addresses
    word(53, 0x0001);               // words 54 to 58 are valid
    word(54, disk.current.cylinders);
    word(55, disk.current.heads);
    word(56, disk.current.sectors);
    double_word(57, disk.current.capacity);
    double_word(60, disk.native.capacity);
    // With a count of 1, finish_sector() ends the transfer after this buffer and never goes on to
    // load a sector from the image.
    begin_transfer(disk, ata_transfer::reading, 1);
}

void execute(ata_disk &disk, uint8_t code)
{
    // A command for the absent slave, or with no image, is ignored entirely and leaves a running
    // transfer open.
    if (disk.device_head & device_slave || !disk.image)
        return;

    // A new command abandons a transfer that is under way and clears the error status of the one
    // before.
    end_transfer(disk);
    switch (code) {
    case read_sectors:
    case read_sectors_no_retry: return begin_sector_transfer(disk, ata_transfer::reading);
    case write_sectors:
    case write_sectors_no_retry: return begin_sector_transfer(disk, ata_transfer::writing);
    case initialize_device_parameters: return set_translation(disk);
    case identify_device: return identify(disk);
    default: return fail(disk, error_aborted);
    }
}

void next_word(ata_disk &disk)
{
    disk.position += 2;
    if (disk.position == ata_sector_size)
        finish_sector(disk);
}

std::optional<uint16_t> read_data(ata_disk &disk)
{
    if (disk.transfer != ata_transfer::reading)
        return std::nullopt;
    const uint16_t word = util_read_le_word(&disk.buffer[disk.position]);
    // Must come after the word is taken, since it may load the next sector over the buffer.
    next_word(disk);
    return word;
}

void store_data(ata_disk &disk, uint16_t word)
{
    if (disk.transfer != ata_transfer::writing)
        return;
    util_store_le_word(&disk.buffer[disk.position], word);
    next_word(disk);
}

// The registers from `sector_count` to `device_head`, which just hold what was stored.
uint8_t &parameter(ata_disk &disk, ata_register reg)
{
    // In the order of the enumerators of `ata_register`, which the index below relies on:
    // `sector_count` is 0 and `device_head` is 4. Any register outside that range would index past
    // the array.
    constexpr std::array fields{&ata_disk::sector_count, &ata_disk::sector_number, &ata_disk::cylinder_low,
                                &ata_disk::cylinder_high, &ata_disk::device_head};
    return disk.*fields[size_t(reg) - size_t(ata_register::sector_count)];
}

} // namespace

void ata_reset(ata_disk &disk)
{
    end_transfer(disk);
    // A result code, not a failure: `status_error` stays clear.
    disk.error = error_diagnostics_passed;
    // These values are the signature by which software recognises an ATA disk after a reset. The
    // translation in `current` is left as it is.
    disk.sector_count = 1;
    disk.sector_number = 1;
    disk.cylinder_low = 0;
    disk.cylinder_high = 0;
    disk.device_head = 0;
}

std::optional<uint16_t> ata_read(ata_disk &disk, ata_register reg)
{
    switch (reg) {
    case ata_register::data: return read_data(disk);
    case ata_register::error_or_feature: return disk.error;
    // A selected slave reads as 0, with not even the ready bit set, which shows that there is
    // none.
    case ata_register::status_or_command: return disk.device_head & device_slave ? 0 : disk.status;
    default: return parameter(disk, reg);
    }
}

void ata_store(ata_disk &disk, ata_register reg, uint16_t value)
{
    switch (reg) {
    case ata_register::data: return store_data(disk, value);
    case ata_register::error_or_feature: return; // none of the disk's commands has features
    case ata_register::status_or_command: return execute(disk, uint8_t(value));
    default: parameter(disk, reg) = uint8_t(value);
    }
}

void ata_store_device_control(ata_disk &disk, uint8_t value)
{
    // The reset happens when the bit goes from 1 to 0: storing $04 and then $00 resets on the
    // second store. The old value is needed for this, so it is replaced only afterwards.
    if (disk.device_control & ~value & control_soft_reset)
        ata_reset(disk);
    disk.device_control = value;
}
