/*
 * Replaces the computer's RAM with four 64 KB banks. One register holds the bank numbers: CPU
 * accesses look theirs up each time, while the VIC-II is handed its bank through connect_vicii
 * whenever that changes. The ram_image functions keep the file and the switch.
 */
#include "c64/expansion/plus256k.h"

#include "c64/expansion/ram_image.h"
#include "c64/reu/reu.h"
#include "core/cmdline.h"
#include "video/vicii.h"

int plus256k_enabled;

namespace
{

constexpr size_t bank_size = 0x10000;

// The register holds three bank numbers of two bits.
constexpr unsigned low_bank_shift = 0;
constexpr unsigned vicii_bank_shift = 2;
constexpr unsigned high_bank_shift = 6;
constexpr uint8_t register_locked = 0x10; // until the next reset

int plus256k_set_enabled(int value);

constexpr ram_image_device device{
    .name = "PLUS256K",
    .size_kb = 256,
    .installed = "PLUS256K hack installed.",
    .set_enabled = plus256k_set_enabled,
    .reset = plus256k_reset,
};

ram_image image{device, plus256k_enabled};
uint8_t bank_register;

int plus256k_set_enabled(int value)
{
    // Only one device at a time may hold the CPU lines. Switching off also gives the VIC-II the
    // computer's RAM back.
    return ram_image_set_enabled_on_cpu_lines(image, value);
}

// With the register at $84, the low bank starts at 0, the VIC-II's at $10000 and the high one at
// $20000.
size_t bank_start(unsigned shift)
{
    return ((bank_register >> shift) & 3) * bank_size;
}

void connect_vicii()
{
    // Switching on runs plus256k_reset before plus256k_enabled is set, so the VIC-II is not moved
    // to this RAM if that attempt then fails.
    if (plus256k_enabled)
        vicii_set_ram_base(std::span{image.ram}.subspan(bank_start(vicii_bank_shift), bank_size));
}

} // namespace

int plus256k_resources_init()
{
    return ram_image_register(image);
}

int plus256k_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-plus256k", "PLUS256K", 1, "Enable the PLUS256K RAM expansion"),
        option_set("+plus256k", "PLUS256K", 0, "Disable the PLUS256K RAM expansion"),
        option_value("-plus256kimage", "PLUS256Kfilename", text_id::param_name, "Specify name of PLUS256K image"),
    });
}

void plus256k_reset()
{
    // Clears the lock along with the bank numbers; the RAM keeps its contents.
    bank_register = 0;
    connect_vicii();
}

void plus256k_shutdown()
{
    ram_image_shutdown(image);
}

uint8_t plus256k_read_low_ram(uint16_t address)
{
    return image.ram[bank_start(low_bank_shift) + address];
}

void plus256k_store_low_ram(uint16_t address, uint8_t value)
{
    image.ram[bank_start(low_bank_shift) + address] = value;
}

uint8_t plus256k_read_ram(uint16_t address)
{
    return image.ram[bank_start(high_bank_shift) + address];
}

void plus256k_store_ram(uint16_t address, uint8_t value)
{
    image.ram[bank_start(high_bank_shift) + address] = value;
    // The byte is in RAM before the transfer starts.
    if (address == reu_trigger_address)
        reu_dma(reu_trigger::ff00_store);
}

void plus256k_store_register(uint16_t, uint8_t value)
{
    // The store that sets the lock bit still takes effect with its bank numbers; those after it
    // are ignored.
    if (bank_register & register_locked)
        return;

    // Must be read before the register changes, as bank_start works from the register.
    const size_t old_vicii_bank = bank_start(vicii_bank_shift);
    bank_register = value;
    if (bank_start(vicii_bank_shift) != old_vicii_bank)
        connect_vicii();
}
