/*
 * Puts one page of the expansion RAM in I/O-2, chosen by two registers in I/O-1, and shows the
 * same page at $8000 if the setting asks for it. Both views go through window(), which builds the
 * index from the registers, so a store to a register moves them together. The RAM and its file are
 * left to ram_image, which comes back here through the functions in the device record.
 */
#include "c64/expansion/ramcart.h"

#include "c64/expansion/ram_image.h"
#include "c64/io.h"
#include "c64/memory.h"
#include "cartridge/port.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "video/vicii.h"

int ramcart_enabled;

namespace
{

constexpr int sizes_kb[] = {64, 128};

// The second register, which only the 128 KB unit has.
constexpr uint8_t bank_upper_half = 0x01;
constexpr uint8_t bank_latched_bits = 0x81;

constexpr uint16_t read_only_window = 0x8000;

int ramcart_set_enabled(int value);

constexpr ram_image_device device{
    .name = "RAMCART",
    .size_kb = 128,
    .sizes_kb = sizes_kb,
    .port_user = {"RAMCART", true, false},
    .set_enabled = ramcart_set_enabled,
    .reset = ramcart_reset,
};

ram_image image{device, ramcart_enabled};
uint8_t page_register;
uint8_t bank_register;
int read_only;

int ramcart_set_enabled(int value)
{
    if (bool(value) == bool(ramcart_enabled))
        return 0;
    if (ram_image_set_enabled(image, value) < 0)
        return -1;
    // The image refers to ramcart_enabled itself, so this passes the state after the switch. On
    // failure the line stays as it was.
    cartridge_set_exrom(ramcart_enabled);
    return 0;
}

bool is_large_unit()
{
    return image.size_kb == 128;
}

uint8_t &window(uint16_t address)
{
    // Bank 1, page 0x12 and address 0xdf34 give index 0x11234. On the 64 KB unit the bank register
    // stays 0, which keeps the index below 0x10000.
    return image.ram[(bank_register & bank_upper_half) << 16 | page_register << 8 | (address & 0xff)];
}

} // namespace

int ramcart_resources_init()
{
    if (ram_image_register(image) < 0)
        return -1;
    return resources_register_int_table({{"RAMCART_RO", 0, &read_only, resource_switch()}});
}

int ramcart_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-ramcart", "RAMCART", 1, "Enable the RAMCART expansion"),
        option_set("+ramcart", "RAMCART", 0, "Disable the RAMCART expansion"),
        option_value("-ramcartimage", "RAMCARTfilename", text_id::param_name, "Specify name of RAMCART image"),
        option_value("-ramcartsize", "RAMCARTsize", "<size in KB>", "Size of the RAMCART expansion"),
    });
}

void ramcart_reset()
{
    page_register = 0;
    bank_register = 0;
}

void ramcart_init_config()
{
    if (ramcart_enabled)
        cartridge_set_exrom(true);
}

void ramcart_shutdown()
{
    ram_image_shutdown(image);
}

uint8_t ramcart_read_io1(uint16_t address)
{
    io_source = io_source_id::ramcart;
    if (!(address & 1))
        return page_register;
    // Only bits 7 and 0 come from the register: a bus byte of 0x5a and a register of 0x81 read as
    // 0xdb. The 64 KB unit still claims the bus, and answers 0.
    return is_large_unit() ? (vicii_read_phi1() & ~bank_latched_bits) | bank_register : 0;
}

void ramcart_store_io1(uint16_t address, uint8_t value)
{
    if (!(address & 1))
        page_register = value;
    else if (is_large_unit())
        bank_register = value & bank_latched_bits;
}

uint8_t ramcart_read_io2(uint16_t address)
{
    io_source = io_source_id::ramcart;
    return window(address);
}

void ramcart_store_io2(uint16_t address, uint8_t value)
{
    window(address) = value;
}

uint8_t ramcart_roml_read(uint16_t address)
{
    if (read_only == 1 && is_large_unit() && (address & 0xff00) == read_only_window)
        return window(address);
    return c64mem_read_without_cartridge(address);
}

void ramcart_roml_store(uint16_t address, uint8_t value)
{
    c64mem_store_all_ram(address, value);
}
