/*
 * Switches the CPU between the computer's RAM and 60 KB of expansion RAM, from $1000 up. The latch
 * decides at each access, in selected_ram and in the header's plus60k_wrapped_store. Its register
 * is reached directly, or through the page $D0 handlers when the base is $D040. The ram_image
 * functions keep the file and the switch.
 */
#include "c64/expansion/plus60k.h"

#include "c64/expansion/ram_image.h"
#include "c64/memory.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "video/vicii.h"

int plus60k_enabled;
int plus60k_base = plus60k_base_d100;
bool plus60k_latch;

namespace
{

// $1000 is offset 0 of the expansion RAM and $FFFF is $EFFF, the last byte of 60 KB.
constexpr uint16_t ram_start = 0x1000;

// With the base at $D040, the quarters of page $D0. The other two are empty.
constexpr uint16_t quarter_mask = 0xc0;
constexpr uint16_t vicii_quarter = 0x00;
constexpr uint16_t latch_quarter = 0x40;

int plus60k_set_enabled(int value);

constexpr ram_image_device device{
    .name = "PLUS60K",
    .log_name = "PLUS60",
    .size_kb = 60,
    .installed = "PLUS60K expansion installed.",
    .set_enabled = plus60k_set_enabled,
    .reset = plus60k_reset,
};

ram_image image{device, plus60k_enabled};

int plus60k_set_enabled(int value)
{
    return ram_image_set_enabled_on_cpu_lines(image, value);
}

// The memory map moves the latch at the next reset.
int plus60k_set_base(int base)
{
    // A reload writes the RAM back and fills it anew from the file, or with zeros if no file is
    // named, so an unchanged base must not cause one.
    if (base == plus60k_base)
        return 0;
    plus60k_base = base;
    ram_image_reload(image);
    return 0;
}

uint8_t &selected_ram(uint16_t address)
{
    // With the latch set, $0FFF still goes to the computer's RAM and $1000 to the first expansion
    // byte.
    return plus60k_latch && address >= ram_start ? image.ram[address - ram_start] : c64_ram[address];
}

} // namespace

int plus60k_resources_init()
{
    // Registered ahead of the switch, so that a configuration read in this order sets the base
    // before the unit goes on and needs no reload.
    if (resources_register_int_table(
            {{"PLUS60Kbase", plus60k_base_d100, &plus60k_base,
              resource_one_of("$D040 or $D100 (53312 or 53504)", {plus60k_base_d040, plus60k_base_d100}),
              plus60k_set_base}}) < 0)
        return -1;
    return ram_image_register(image);
}

int plus60k_cmdline_options_init()
{
    using enum text_id;
    return cmdline_register_options({
        option_set("-plus60k", "PLUS60K", 1, "Enable the PLUS60K RAM expansion"),
        option_set("+plus60k", "PLUS60K", 0, "Disable the PLUS60K RAM expansion"),
        option_value("-plus60kimage", "PLUS60Kfilename", param_name, "Specify name of PLUS60K image"),
        option_value("-plus60kbase", "PLUS60Kbase", param_base_address, "Base address of the PLUS60K expansion"),
    });
}

void plus60k_reset()
{
    plus60k_latch = false;
}

void plus60k_shutdown()
{
    ram_image_shutdown(image);
}

uint8_t plus60k_read_ram(uint16_t address)
{
    return selected_ram(address);
}

void plus60k_store_ram(uint16_t address, uint8_t value)
{
    selected_ram(address) = value;
}

void plus60k_store_latch(uint16_t, uint8_t value)
{
    // Only bit 7 counts: $80 selects the expansion RAM, $7F the computer's.
    plus60k_latch = value & 0x80;
}

uint8_t plus60k_read_page_d0(uint16_t address)
{
    switch (address & quarter_mask) {
    case vicii_quarter: return vicii_read(address);
    case latch_quarter: return 0xff;
    // An empty quarter reads as the high byte of its address, $D0 for $D080. The latch cannot be
    // read back and gives $FF.
    default: return uint8_t(address >> 8);
    }
}

void plus60k_store_page_d0(uint16_t address, uint8_t value)
{
    // Stores from $D080 to $D0FF match neither quarter and are dropped.
    if ((address & quarter_mask) == vicii_quarter)
        vicii_store(address, value);
    else if ((address & quarter_mask) == latch_quarter)
        plus60k_store_latch(address, value);
}
