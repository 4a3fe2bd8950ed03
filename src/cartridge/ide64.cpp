/*
 * Puts an ATA disk, a serial clock and banked ROM behind the registers of I/O-1. Connecting resets
 * the registers, opens the image under a write hold and may take the geometry from the image
 * itself. Disk data passes through a 16-bit latch, which the program loads or empties one byte at
 * a time. Stores that choose a bank or mode change `rom_bank` or `memory_mode`, and `apply_mode`
 * then passes both to the port. The geometry settings and the disk's current geometry are kept in
 * step in both directions.
 */
#include "cartridge/ide64.h"

#include "cartridge/ata_disk.h"
#include "cartridge/descriptor.h"
#include "cartridge/serial_clock.h"
#include "cartridge/settings.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/image_hold.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"

#include <cerrno>
#include <cstring>

#include <tuple>

namespace
{

// I/O-1, by the low byte of the address.
constexpr unsigned task_file = 0x20; // eight registers, reached through the data latch
// The bounds named `_end` are exclusive: $27 is the last task register.
constexpr unsigned task_file_end = 0x28;
constexpr unsigned alternate_status = 0x2e; // device control, when written
constexpr unsigned latch_low = 0x30;
constexpr unsigned latch_high = 0x31;
constexpr unsigned bank_select = 0x32; // four addresses; the first reads back bank and lines
constexpr unsigned registers_end = 0x38;
constexpr unsigned upper_area = 0x5a;
constexpr unsigned clock_port = 0x5f;
constexpr unsigned rom_window = 0x60;
constexpr unsigned configuration_port = 0xfb;
constexpr unsigned mode_select = 0xfc; // four addresses

constexpr unsigned bank_count = 4;
// Indexed by the distance from `mode_select`, so $DEFE gives Ultimax.
constexpr cartridge_mode selectable_modes[] = {mode_16k, mode_8k, mode_ultimax, mode_off};

constexpr uint8_t configuration_kill = 0x01; // until the next reset
constexpr uint8_t configuration_clock = 0x02;

ata_disk disk;
host_write_hold disk_hold; // while this program may write the image
serial_clock clock_chip;

unsigned rom_bank;
// With `rom_bank`, the source for both `apply_mode` and `port_status`; change it without calling
// `apply_mode` and the program reads back lines that are not in force.
cartridge_mode memory_mode;
uint8_t configuration;
uint16_t data_latch; // the bridge between the computer's 8 data lines and the disk's 16

std::string image_name;
int cylinders_setting;
int heads_setting;
int sectors_setting;
int autodetect_size;

ata_geometry chs_geometry(unsigned last_cylinder, unsigned last_head, unsigned sectors)
{
    // Cylinders and heads arrive as the last number counted from 0, sectors as a count: 1023, 15
    // and 63 give 1024 * 16 * 63 = 1032192 sectors. The mask strips the flag bits that share the
    // head's byte.
    ata_geometry geometry{.cylinders = last_cylinder + 1, .heads = (last_head & 0x0f) + 1, .sectors = sectors};
    geometry.capacity = geometry.cylinders * geometry.heads * geometry.sectors;
    log_message_default("IDE64: using %i/%i/%i CHS geometry, %lu sectors total.", int(geometry.cylinders),
                        int(geometry.heads), int(geometry.sectors), static_cast<unsigned long>(geometry.capacity));
    return geometry;
}

// Both file systems of the IDE64 note the address of the disk's last sector in its first.
std::optional<ata_geometry> read_formatted_geometry()
{
    constexpr uint8_t lba_flag = 0x40;

    // Long enough for both signatures, one at byte 0 and one at byte 8, and for the geometry at
    // bytes 16 to 19.
    std::array<uint8_t, 24> header;
    if (util_read_at(disk.image.get(), 0, header) < 0) {
        log_message_default("IDE64: Couldn't read disk geometry from image, using default 8 MiB.");
        return std::nullopt;
    }
    if (text_of(header).starts_with("C64-IDE V"))
        return chs_geometry(header[16] << 8 | header[17], header[18], header[19]);
    if (!text_of(header).substr(8).starts_with("C64 CFS V")) {
        log_message_default("IDE64: Disk is not formatted, using default 8 MiB.");
        return std::nullopt;
    }
    // Bytes 4 to 7 hold head, cylinder high, cylinder low and sector. ATA numbers sectors from 1,
    // so the last sector's number is also their count.
    if (!(header[4] & lba_flag))
        return chs_geometry(header[5] << 8 | header[6], header[4], header[7]);

    // The low half of byte 4 supplies bits 24 to 27; the mask drops the flag tested above.
    const uint32_t capacity = (header[4] & 0x0f) << 24 | header[5] << 16 | header[6] << 8 | header[7];
    log_message_default("IDE64: LBA geometry, %lu sectors total.", static_cast<unsigned long>(capacity));
    // The ones stand in for a geometry that an LBA disk does not give. They must not be zero, or
    // the disk would refuse every access.
    return ata_geometry{.cylinders = 1, .heads = 1, .sectors = 1, .capacity = capacity};
}

void adopt_geometry(const ata_geometry &geometry)
{
    disk.native = geometry;
    disk.current = geometry;
    // Written directly, not through the setters, so the settings show what the image says.
    cylinders_setting = int(geometry.cylinders);
    heads_setting = int(geometry.heads);
    sectors_setting = int(geometry.sectors);
}

// `apply_mode` is not needed at a reset: the port has just set the descriptor's `reset_mode`,
// which is the same `mode_8k`. Clearing `configuration` is what lifts a kill. Of the clock only
// the shift register is cleared here.
void ide64_init_config()
{
    rom_bank = 0;
    memory_mode = mode_8k;
    configuration = 0;
    clock_chip.shift_register = 0;
    ata_reset(disk);
}

void disconnect_disk()
{
    // The file closes before the hold is given up, so the image is never open for writing without
    // it.
    disk.image.reset();
    disk_hold = {};
}

void connect_disk()
{
    // Done before the image is opened, so the registers are set up even if no disk can be used.
    ide64_init_config();

    // A missing image is made; the "x" keeps one that exists as it is.
    std::ignore = host_file_open(image_name, "w+bx");
    image_hold hold = image_hold_take(image_name, "its IDE64 disk");
    if (hold.may_write())
        disk.image = host_file_open(image_name, "r+b");
    // The hold is kept only for an image opened for writing. In the read-only case it stays in the
    // local `hold` and ends with this function.
    if (disk.image)
        disk_hold = std::move(hold.file);
    else
        disk.image = host_file_open(image_name, "rb");
    // The disk writes whole sectors, so a file of another length is no image of it, and writing would spoil it.
    const size_t length = disk.image ? util_file_length(disk.image.get()) : 0;
    // A length of 0 passes, so a newly made, empty image is accepted.
    if (!disk.image || length % ata_sector_size != 0) {
        const std::string reason =
            disk.image
                ? heap_format_string("it is %zu bytes, not a whole number of %zu-byte sectors", length, ata_sector_size)
                : std::strerror(EACCES);
        // `reason` must be built before this call, as it depends on whether `disk.image` is open.
        disconnect_disk();
        const std::string text = zfile_failure_text(
            heap_format_string("IDE64: Cannot use image file `%s'. NO DRIVE EMULATION!", image_name.c_str()),
            image_name, reason);
        // A failure told is logged as well.
        if (image_name.empty()) // no disk is named
            log_message_default("%s", text.c_str());
        else
            ui_report_failure(text);
        return;
    }
    if (hold.in_use())
        ui_message("%s",
                   image_hold_in_use_text(hold, "IDE64 disk image", image_name, "it is connected read-only").c_str());

    log_message_default("IDE64: Using imagefile `%s'.", image_name.c_str());
    // With detection off, or no geometry found, the disk keeps the one it already had.
    if (const auto geometry = autodetect_size ? read_formatted_geometry() : std::nullopt)
        adopt_geometry(*geometry);
}

void apply_mode()
{
    // The VIC-II is given the same hidden mode every time; only the CPU's side follows the bank
    // and mode.
    cartridge_set_config(mode_hidden_from_vic, mode_bank(rom_bank) | memory_mode, true);
}

bool is_killed_register(unsigned reg)
{
    // The configuration port lies in the killed range itself, so no store can undo the kill. The
    // bank registers and the disk lie below it and go on working.
    return configuration & configuration_kill && reg >= clock_port;
}

void load_latch(unsigned reg)
{
    std::optional<uint16_t> value;
    if (reg < task_file_end)
        value = ata_read(disk, ata_register(reg - task_file));
    else if (reg == alternate_status)
        value = ata_read(disk, ata_register::status_or_command);
    // Where the disk gives no value, and for registers that are neither task file nor alternate
    // status, the latch takes the open bus.
    data_latch = value.value_or(cartridge_open_bus());
}

// The version of the board, the bank, and the levels of GAME and EXROM.
uint8_t port_status()
{
    // A set `mode_game` means the line is low, hence the inverted test. Bank 2 in 8 KB mode reads
    // $1A, in 16 KB mode $18.
    return uint8_t(0x10 | rom_bank << 2 | (memory_mode & mode_game ? 0 : 2) | (memory_mode & mode_no_exrom ? 1 : 0));
}

uint8_t ide64_read_io1(uint16_t address)
{
    const unsigned reg = address & 0xff;
    if ((reg >= task_file && reg < registers_end) || reg >= upper_area)
        io_source = io_source_id::ide64;
    if (is_killed_register(reg))
        return cartridge_open_bus();
    // On reads the window covers the configuration and mode ports too: $DEFB returns ROM, though a
    // store there reaches the port.
    if (reg >= rom_window)
        return cartridge_roml_byte(address);

    switch (reg) {
    case latch_low: return uint8_t(data_latch);
    case latch_high: return uint8_t(data_latch >> 8);
    case bank_select: return port_status();
    case clock_port: return configuration & configuration_clock ? serial_clock_read(clock_chip) : 1;
    default:
        // The read only fetches the disk's word into the latch and itself returns the open bus.
        // The program then collects the two halves at $DE30 and $DE31.
        if (reg >= task_file && reg < latch_low)
            load_latch(reg);
        return cartridge_open_bus();
    }
}

void store_configuration(uint8_t value)
{
    // True only when the clock bit goes from 0 to 1: writing $02 over $00 selects the chip,
    // writing $02 again does not.
    if (value & ~configuration & configuration_clock)
        serial_clock_select(clock_chip);
    configuration = value;
    if (value & configuration_kill) {
        // The ROM goes at once, not at the next mode store, which from now on would be ignored.
        memory_mode = mode_off;
        apply_mode();
    }
}

void ide64_store_io1(uint16_t address, uint8_t value)
{
    const unsigned reg = address & 0xff;
    if (is_killed_register(reg))
        return;

    if (reg >= task_file && reg < task_file_end) {
        // All 16 bits come from the latch and `value` is not used, so the program has to fill the
        // latch first.
        ata_store(disk, ata_register(reg - task_file), data_latch);
    } else if (reg == alternate_status) {
        ata_store_device_control(disk, value);
    } else if (reg == latch_low) {
        data_latch = (data_latch & 0xff00) | value;
    } else if (reg == latch_high) {
        data_latch = uint16_t((data_latch & 0x00ff) | value << 8);
    } else if (reg >= bank_select && reg < bank_select + bank_count) {
        // The address makes the choice, not the value: any store to $DE33 selects bank 1.
        rom_bank = reg - bank_select;
        apply_mode();
    } else if (reg == clock_port && configuration & configuration_clock) {
        serial_clock_store(clock_chip, value);
    } else if (reg == configuration_port) {
        store_configuration(value);
    } else if (reg >= mode_select) {
        // `reg` is at most $FF, so the index cannot pass 3.
        memory_mode = selectable_modes[reg - mode_select];
        apply_mode();
    }
}

// In Ultimax the RAM fills $1000-$7FFF, and $C000-$CFFF repeats $4000-$4FFF.

uint8_t read_ram(uint16_t address)
{
    return cartridge_memory.ram[address & 0x7fff];
}

void store_ram(uint16_t address, uint8_t value)
{
    cartridge_memory.ram[address & 0x7fff] = value;
}

// In Ultimax nothing would normally answer at $A000; `read_a000` keeps the ROMH bank in view
// there.
constexpr cartridge_descriptor descriptors[] = {{
    .type = cartridge_type::ide64,
    .user = {"IDE64", true, true},
    .rom_size = bank_count * 16 * kilobyte,
    .raw = raw_format::repeated,
    .setup = cartridge_place_alternating,
    .reset_vic_mode = mode_hidden_from_vic,
    .connect = connect_disk,
    .disconnect = disconnect_disk,
    .init_config = ide64_init_config,
    .read_romh = cartridge_romh_byte,
    .read_open = read_ram,
    .store_open = store_ram,
    .read_a000 = cartridge_romh_byte,
    .read_io1 = ide64_read_io1,
    .store_io1 = ide64_store_io1,
}};

resource_int_declaration geometry_setting(const char *name, int factory_value, int limit, int &variable)
{
    const auto setter = [&variable](int value) {
        // `variable` is captured by reference and the setter outlives this call, so it must be one
        // of the static settings. All three values are copied, whichever one changed.
        variable = value;
        disk.current.cylinders = unsigned(cylinders_setting);
        disk.current.heads = unsigned(heads_setting);
        disk.current.sectors = unsigned(sectors_setting);
        return 0;
    };
    // With no cylinders, heads or sectors the disk answers every access with an error.
    return {name, factory_value, &variable, resource_range(0, limit), setter};
}

int set_image_name(const std::string &name)
{
    // Stored before the port is told, because `connect_disk` opens whatever `image_name` holds.
    image_name = name;
    return cartridge_update_from_resources(cartridge_setting::ide64_image);
}

int set_config(const std::string &text)
{
    serial_clock_set_battery_ram(clock_chip, text);
    return cartridge_update_from_resources(cartridge_setting::ide64_config);
}

} // namespace

constexpr cartridge_family ide64_cartridges = descriptors;

int ide64_resources_init()
{
    // The defaults of `ata_geometry` itself serve as factory values, so settings and disk start
    // out alike.
    constexpr ata_geometry factory;
    if (resources_register_string_table({
            {"IDE64Image", "ide.hdd", &image_name, resource_file_name(), set_image_name},
            {"IDE64Config", "", &clock_chip.battery_ram, resource_any_text("any text; the first 64 characters count"),
             set_config},
        }) < 0)
        return -1;
    return resources_register_int_table({
        geometry_setting("IDE64Cylinders", factory.cylinders, 1024, cylinders_setting),
        geometry_setting("IDE64Heads", factory.heads, 16, heads_setting),
        geometry_setting("IDE64Sectors", factory.sectors, 63, sectors_setting),
        {"IDE64AutodetectSize", 1, &autodetect_size, resource_switch()},
    });
}

int ide64_cmdline_options_init()
{
    using enum text_id;
    return cmdline_register_options({
        option_value("-IDE64image", "IDE64Image", param_name, "Specify name of IDE64 image file"),
        option_value("-IDE64cyl", "IDE64Cylinders", param_value, "Set number of cylinders for the IDE64 emulation"),
        option_value("-IDE64hds", "IDE64Heads", param_value, "Set number of heads for the IDE64 emulation"),
        option_value("-IDE64sec", "IDE64Sectors", param_value, "Set number of sectors for the IDE64 emulation"),
        option_set("-IDE64autosize", "IDE64AutodetectSize", 1, "Autodetect geometry of formatted images"),
        option_set("+IDE64autosize", "IDE64AutodetectSize", 0, "Do not autodetect geometry of formatted images"),
    });
}
