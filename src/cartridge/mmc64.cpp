/*
 * Emulates a memory card interface with an 8 KB BIOS at $8000 and four registers from $DF10.
 * Settings claim the cartridge port and name the files; `activate` loads the BIOS and opens the
 * card, and `deactivate` undoes this and writes a changed BIOS back if asked to. The control
 * register decides whether the BIOS is visible and can be flashed, and two-byte keys written to
 * the identification register lock or unlock its disable bit. Changes of visibility are passed on
 * through the port's EXROM line.
 */
#include "cartridge/mmc64.h"

#include "cartridge/descriptor.h"
#include "cartridge/mmc_card.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/image_hold.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

int mmc64_enabled;

namespace
{

constexpr cartridge_port_user port_user{"MMC64", true, false};

constexpr uint16_t spi_register = 0xdf10;
constexpr uint16_t control_register = 0xdf11;
constexpr uint16_t status_register = 0xdf12;
constexpr uint16_t identification_register = 0xdf13; // takes the two keys, when written

constexpr uint8_t control_disabled = 0x80;
constexpr uint8_t control_trigger_mode = 0x40;
constexpr uint8_t control_flash_mode = 0x10;
constexpr uint8_t control_clock_port_in_io2 = 0x08;
constexpr uint8_t control_show_revision = 0x02;
constexpr uint8_t control_bios_hidden = 0x01;

constexpr uint8_t status_flash_jumper = 0x20;
constexpr uint8_t status_write_protected = 0x10;
constexpr uint8_t status_no_card = 0x08;
constexpr uint8_t status_port_lines_released = 0x06;

constexpr uint8_t product_code = 0x64;
constexpr uint16_t key_allow_disable = 0x55aa;
constexpr uint16_t key_enable = 0x0a1c;

constexpr size_t bios_size = 8 * kilobyte;
constexpr size_t load_address_size = 2;

struct {
    std::string file_name;                     // where it came from, and goes back to
    // Never shorter than `bios_size`, even before a first load, because `bios_byte` counts back
    // from the end.
    byte_vector file = byte_vector(bios_size); // with its load address, if it has one
    bool changed = false;
} bios;

mmc_card card;
bool card_is_read_only;    // the file, whatever the setting says
host_write_hold card_hold; // while this program may write the card

uint8_t control;
// The last two bytes written to the identification register, the newer one in the low half.
uint16_t last_keys;
// Set by a key and used up by the next store to the control register.
bool may_disable;
bool clock_port_enabled; // nothing is plugged into that port

std::string bios_name;
std::string image_name;
int flash_jumper;
int revision;
int save_bios;

uint8_t &bios_byte(uint16_t address)
{
    // Counting from the end skips a load address: with 8194 bytes, $8000 is byte 2 and $9FFF is
    // byte 8193.
    return bios.file[bios.file.size() - bios_size + address % bios_size];
}

bool bios_is_visible()
{
    return !(control & (control_disabled | control_bios_hidden));
}

std::string bios_reason; // why the BIOS could not be loaded last
constexpr size_t bios_sizes[] = {bios_size, bios_size + load_address_size};

int load_bios()
{
    // An empty name would be taken for the current folder.
    if (bios_name.empty()) {
        bios_reason = "no file is named for it";
        return -1;
    }
    // The limit is the longer valid size, so a larger file yields nothing, and the message below
    // then calls it longer.
    std::optional<byte_vector> file = util_read_file(bios_name, bios_sizes[1]);
    if (file && std::ranges::count(bios_sizes, file->size()) > 0) {
        // Replaces content and name together and clears `changed`. A failed load leaves all three
        // as they were.
        bios = {.file_name = bios_name, .file = std::move(*file)};
        return 0;
    }
    const std::string sizes = heap_format_string("not %zu or %zu", bios_sizes[0], bios_sizes[1]);
    bios_reason = zfile_read_fault(bios_name).value_or(
        file ? heap_format_string("it is %zu bytes, %s", file->size(), sizes.c_str()) : "it is longer, " + sizes);
    return -1;
}

// The machine runs on without a card; the user hears why.
void tell_card_unusable()
{
    if (image_name.empty()) // no card is inserted
        return;
    ui_report_failure(
        zfile_failure_text(heap_format_string("Cannot insert the MMC64 card image `%s'.", image_name.c_str()),
                           image_name, std::strerror(EACCES)));
}

std::string bios_failure_text()
{
    if (bios_name.empty())
        return "Cannot load the MMC64's BIOS. " + util_sentence_start(bios_reason) + '.';
    return heap_format_string("Cannot load the MMC64's BIOS `%s'. %s.", bios_name.c_str(),
                              util_sentence_start(bios_reason).c_str());
}

void insert_card()
{
    image_hold hold = image_hold_take(image_name, "its MMC64 card");
    // Opened for writing only if the hold allows it. If that or the opening fails, the card is
    // tried again read-only below.
    if (hold.may_write())
        card.image = host_file_open(image_name, "r+b");
    if (card.image) {
        // Kept for as long as the card is open for writing; `deactivate` lets it go.
        card_hold = std::move(hold.file);
        return;
    }
    card.image = host_file_open(image_name, "rb");
    if (!card.image)
        tell_card_unusable();
    card_is_read_only = card.image != nullptr;
    // This is also the variable behind the MMC64_RO setting, which therefore shows the protection.
    // `set_write_protected` refuses to clear it while the file is read-only.
    if (card_is_read_only)
        card.write_protected = 1;
    if (card_is_read_only && hold.in_use())
        ui_message(
            "%s",
            image_hold_in_use_text(hold, "MMC64 card image", image_name, "it is inserted write-protected").c_str());
}

// Without a usable file the BIOS stays as it is.
int activate()
{
    const int result = load_bios();
    // The card is inserted even when the BIOS failed to load; the result tells only about the
    // BIOS.
    insert_card();
    mmc64_reset();
    return result;
}

void deactivate()
{
    mmc_card_reset(card);
    card.image.reset();
    card_hold = {};
    card_is_read_only = false;
    // The exchange comes first so that the flag is cleared even when saving is off. The name
    // stored with the content is used because `bios_name` may already hold the next file's name
    // when `change_file` gets here.
    if (std::exchange(bios.changed, false) && save_bios && save_file(bios.file_name, bios.file) < 0)
        log_error(card.log, "Cannot write the BIOS back to `%s'.", bios.file_name.c_str());
}

void unplug()
{
    deactivate();
    cartridge_port_release(port_user);
}

int set_enabled(int value)
{
    if (bool(value) == bool(mmc64_enabled))
        return 0;

    if (!value) {
        unplug();
    } else if (cartridge_port_claim(port_user) < 0) {
        // Without power only the port is claimed, and `mmc64_power_up` loads the files later. If
        // activation fails, `unplug` gives the port back and the setting stays off.
        return -1;
    } else if (cartridge_port_powered && activate() < 0) {
        unplug();
        return -1;
    }
    mmc64_enabled = value != 0;
    // Needed although `activate` resets the interface: `mmc64_enabled` was still 0 then, so that
    // reset did not assert the line.
    cartridge_set_exrom(mmc64_enabled);
    cartridge_port_restart_machine();
    return 0;
}

int change_file(std::string &name, const std::string &new_name, bool restarts_machine)
{
    if (new_name == name)
        return 0;
    // An empty name is accepted without a check and means no file.
    if (!new_name.empty() && util_check_file_creatable(new_name) < 0)
        return resources_refuse_file(new_name, zfile_read_fault(new_name).value_or(std::strerror(errno)));

    name = new_name;
    if (!mmc64_enabled || !cartridge_port_powered)
        return 0;

    // The old files are written back and closed before the new ones are opened.
    deactivate();
    // The new name stands even if the BIOS cannot be loaded: the failure is reported, the previous
    // content stays in use and the setting still succeeds.
    if (activate() < 0) {
        log_error(card.log, "Cannot load the BIOS `%s': %s.", bios_name.c_str(), bios_reason.c_str());
        ui_report_failure(bios_failure_text());
    }
    if (restarts_machine)
        cartridge_port_restart_machine();
    return 0;
}

int set_bios_name(const std::string &name)
{
    return change_file(bios_name, name, true);
}

int set_image_name(const std::string &name)
{
    return change_file(image_name, name, false);
}

int set_write_protected(int value)
{
    if (card_is_read_only && !value)
        return -1;
    card.write_protected = value;
    return 0;
}

void store_control(uint8_t value)
{
    // Locked bits keep their old value. With neither key nor jumper the mask is 0x90, so storing
    // 0x93 over 0 gives 0x03.
    const uint8_t locked = (may_disable ? 0 : control_disabled) | (flash_jumper ? 0 : control_flash_mode);
    control = (control & locked) | (value & ~locked);
    // One key permits one store; disabling later takes the key again.
    may_disable = false;
    if (control & control_disabled)
        log_message(card.log, "disabling MMC64");
    cartridge_set_exrom(bios_is_visible());
}

void store_key(uint8_t value)
{
    // A sliding pair: 0x55 and then 0xaa make 0x55aa, whatever was written before them.
    last_keys = uint16_t(last_keys << 8 | value);
    if (last_keys == key_allow_disable) {
        log_message(card.log, "bit 7 unlocked");
        may_disable = true;
    } else if (last_keys == key_enable) {
        control &= ~control_disabled;
        cartridge_set_exrom(true);
    }
}

uint8_t status()
{
    // Without a card, write protection or jumper this is 0x06 | 0x08, so 0x0e.
    return status_port_lines_released | (card.image ? 0 : status_no_card) |
           (card.write_protected ? status_write_protected : 0) | (flash_jumper ? status_flash_jumper : 0);
}

uint8_t identification()
{
    if (!(control & control_show_revision))
        return product_code;
    return revision ? 2 : 1;
}

} // namespace

int mmc64_resources_init()
{
    card.log = log_open("MMC64");
    if (resources_register_string_table({
            {"MMC64BIOSfilename", "", &bios_name, resource_file_name(), set_bios_name},
            {"MMC64imagefilename", "", &image_name, resource_file_name(), set_image_name},
        }) < 0)
        return -1;
    return resources_register_int_table({
        {"MMC64", 0, &mmc64_enabled, resource_switch(), set_enabled},
        {"MMC64_RO", 0, &card.write_protected, resource_switch(), set_write_protected},
        {"MMC64_flashjumper", 0, &flash_jumper, resource_switch()},
        {"MMC64_revision", 0, &revision, resource_switch()},
        {"MMC64_bios_write", 0, &save_bios, resource_switch()},
    });
}

int mmc64_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-mmc64", "MMC64", 1, "Enable the MMC64 expansion"),
        option_set("+mmc64", "MMC64", 0, "Disable the MMC64 expansion"),
        option_value("-mmc64bios", "MMC64BIOSfilename", text_id::param_name, "Specify name of MMC64 BIOS image"),
        option_value("-mmc64image", "MMC64imagefilename", text_id::param_name, "Specify name of MMC64 image"),
        option_set("-mmc64readonly", "MMC64_RO", 1, "Set the MMC64 card to read-only"),
        option_set("-mmc64readwrite", "MMC64_RO", 0, "Set the MMC64 card to read/write"),
        option_set("-mmc64bioswrite", "MMC64_bios_write", 1, "Save the MMC64 bios when changed"),
    });
}

void mmc64_power_up()
{
    if (mmc64_enabled && activate() < 0) {
        ui_error("%s", bios_failure_text().c_str());
        // Releases the port and restarts the machine without the interface.
        set_enabled(0);
    }
}

void mmc64_reset()
{
    // The BIOS content is not touched, so flashed changes survive a reset.
    mmc_card_reset(card);
    clock_port_enabled = true;
    mmc64_init_config();
}

void mmc64_init_config()
{
    // Clearing the register makes the BIOS visible again, which is why the line is asserted with
    // it.
    control = 0;
    if (mmc64_enabled)
        cartridge_set_exrom(true);
}

void mmc64_shutdown()
{
    deactivate();
}

uint8_t mmc64_read_roml(uint16_t address)
{
    return bios_is_visible() ? bios_byte(address) : c64mem_read_without_cartridge(address);
}

void mmc64_store_roml(uint16_t address, uint8_t value)
{
    // Flashing takes a visible BIOS, the jumper and the flash mode bit together. Comparing first
    // means that rewriting the same bytes does not mark the BIOS as changed.
    if (bios_is_visible() && flash_jumper && control & control_flash_mode && bios_byte(address) != value) {
        bios_byte(address) = value;
        bios.changed = true;
    } else {
        c64mem_store_all_ram(address, value);
    }
}

uint8_t mmc64_read_io2(uint16_t address)
{
    // Unlike stores, reads of the registers are answered even while the interface is disabled.
    switch (address) {
    case spi_register:
        return cartridge_drive_bus(io_source_id::mmc64, mmc_card_read(card, control & control_trigger_mode));
    case control_register: return cartridge_drive_bus(io_source_id::mmc64, control);
    case status_register: return cartridge_drive_bus(io_source_id::mmc64, status());
    case identification_register: return cartridge_drive_bus(io_source_id::mmc64, identification());
    default: return cartridge_open_bus();
    }
}

void mmc64_store_io2(uint16_t address, uint8_t value)
{
    // Has to come before the test for the disabled state, or the key that enables the interface
    // again could not get through.
    if (address == identification_register)
        return store_key(value);
    if (control & control_disabled)
        return;

    if (address == control_register) {
        store_control(value);
    } else if (address == spi_register && mmc_card_store(card, value)) {
        // The card's reset command resets the interface too.
        clock_port_enabled = true;
        mmc64_init_config();
    }
}

uint16_t mmc64_clock_port_base()
{
    return control & control_clock_port_in_io2 ? 0xdf22 : 0xde02;
}

void mmc64_store_port_enable(uint8_t value)
{
    // Only bit 0 counts.
    clock_port_enabled = value & 1;
}
