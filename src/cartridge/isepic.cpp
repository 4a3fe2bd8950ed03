/*
 * Shows 2 KB of RAM through a 256-byte window, in the second I/O page and at the NMI vector of the
 * frozen machine. Any access to the first I/O page selects which part both views show. The enable
 * setting and the switch must both be on for a freeze; when either goes off while the other is on,
 * the port is released.
 */
#include "cartridge/isepic.h"

#include "cartridge/descriptor.h"
#include "core/cmdline.h"
#include "core/resources.h"

int isepic_enabled;
int isepic_switch;

namespace
{

constexpr uint16_t nmi_vector = 0xfffa;

std::array<uint8_t, 2 * kilobyte> ram;
unsigned page;

uint8_t &window(uint16_t address)
{
    // Page 3 and $DF10 give index 0x310. The page is at most 7, so the index stays within 0x7ff.
    return ram[page << 8 | (address & 0xff)];
}

bool is_nmi_vector(uint16_t address)
{
    // Dropping bit 0 matches both bytes of the vector, $FFFA and $FFFB.
    return (address & ~1) == nmi_vector;
}

// Address lines 0 to 2 are the page number, in reverse order.
void select_page(uint16_t address)
{
    if (isepic_switch)
        page = (address & 1) << 2 | (address & 2) | (address & 4) >> 2;
}

void thaw()
{
    cartridge_set_mode(mode_off | mode_release_nmi);
}

int set_enabled(int value)
{
    // Setting the same state again must not get as far as clearing the RAM.
    if (bool(value) == bool(isepic_enabled))
        return 0;

    isepic_enabled = value != 0;
    ram = {};
    if (isepic_active())
        isepic_freeze();
    else if (isepic_switch)
        thaw();
    return 0;
}

int set_switch(int value)
{
    if (bool(value) == bool(isepic_switch))
        return 0;

    isepic_switch = value != 0;
    if (isepic_active())
        cartridge_trigger_freeze();
    else if (isepic_enabled)
        thaw();
    return 0;
}

} // namespace

int isepic_resources_init()
{
    return resources_register_int_table({
        {"Isepic", 0, &isepic_enabled, resource_switch(), set_enabled},
        {"IsepicSwitch", 0, &isepic_switch, resource_switch(), set_switch},
    });
}

int isepic_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-isepic", "Isepic", 1, "Enable the isepic cart"),
        option_set("+isepic", "Isepic", 0, "Disable the isepic cart"),
    });
}

uint8_t isepic_read_io1(uint16_t address)
{
    select_page(address);
    return 0;
}

void isepic_store_io1(uint16_t address, uint8_t)
{
    select_page(address);
}

uint8_t isepic_read_io2(uint16_t address)
{
    return isepic_switch ? cartridge_drive_bus(io_source_id::isepic, window(address)) : 0;
}

void isepic_store_io2(uint16_t address, uint8_t value)
{
    if (isepic_switch)
        window(address) = value;
}

void isepic_freeze()
{
    cartridge_set_config(mode_off, mode_ultimax, false);
}

uint8_t isepic_read_vector(uint16_t address)
{
    // The vector comes from bytes 0xfa and 0xfb of the selected page.
    return is_nmi_vector(address) ? window(address) : c64mem_read_without_cartridge(address);
}

void isepic_store_vector(uint16_t address, uint8_t value)
{
    if (is_nmi_vector(address))
        window(address) = value;
    else
        c64mem_store_without_cartridge(address, value);
}
