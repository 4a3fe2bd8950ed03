/*
 * Routes CPU accesses in the cartridge areas to whichever device answers there. Each handler asks
 * the candidates in a fixed order, and the first that applies wins, so the order of the tests is
 * the priority between devices that are enabled together. The attached cartridge takes part
 * through optional function pointers in its descriptor; where one is null, the handler falls back
 * to an expansion, Isepic, the common banks or the open bus.
 */
#include "cartridge/memory.h"

#include "c64/expansion/dqbb.h"
#include "c64/expansion/ramcart.h"
#include "cartridge/descriptor.h"
#include "cartridge/isepic.h"
#include "cartridge/mmc64.h"

cartridge_banks cartridge_memory;

namespace
{

// Ultimax leaves most of the address space to the port. Isepic fills it with the computer's own memory again.
uint8_t read_open_area(memory_read_fn own, uint16_t address)
{
    if (own)
        return own(address);
    return isepic_active() ? c64mem_read_without_cartridge(address) : cartridge_open_bus();
}

void store_open_area(memory_store_fn own, uint16_t address, uint8_t value)
{
    // Unlike a read, a store can reach both sides: the cartridge's handler does not keep it from
    // the computer's memory while Isepic is active.
    if (own)
        own(address, value);
    if (isepic_active())
        c64mem_store_without_cartridge(address, value);
}

// Isepic has no ROM, so without a cartridge $8000-$9FFF is one more open area.
bool isepic_is_alone()
{
    return isepic_active() && cartridge_memory_type == cartridge_type::none;
}

// $8000-$BFFF outside Ultimax, where a store passes the ROM by.
void store_below_rom(uint16_t address, uint8_t value)
{
    // DQBB takes the store in place of the computer's RAM.
    if (dqbb_enabled)
        dqbb_store(address, value);
    else
        c64mem_store_all_ram(address, value);
}

} // namespace

uint8_t cartridge_read_roml(uint16_t address)
{
    // MMC64 and RAMCart come before the attached cartridge's own handler, DQBB after it.
    // `cartridge_attached` is used without a null test here and in the other handlers, so it must
    // point to a descriptor even when no cartridge is attached.
    if (mmc64_enabled)
        return mmc64_read_roml(address);
    if (ramcart_enabled)
        return ramcart_roml_read(address);
    if (cartridge_attached->read_roml)
        return cartridge_attached->read_roml(address);
    if (dqbb_enabled)
        return dqbb_read(address);
    if (isepic_is_alone())
        return c64mem_read_without_cartridge(address);
    return cartridge_ram_or_roml_byte(address);
}

uint8_t cartridge_read_romh(uint16_t address)
{
    if (cartridge_attached->read_romh)
        return cartridge_attached->read_romh(address);
    // Isepic has to come before DQBB, or a frozen machine would not fetch its NMI vector from
    // Isepic's RAM.
    if (isepic_active())
        return isepic_read_vector(address);
    if (dqbb_enabled)
        return dqbb_read(address);
    return cartridge_romh_byte(address);
}

void cartridge_store_roml(uint16_t address, uint8_t value)
{
    store_below_rom(address, value);
}

void cartridge_store_romh(uint16_t address, uint8_t value)
{
    store_below_rom(address, value);
}

void cartridge_ultimax_store_roml(uint16_t address, uint8_t value)
{
    // Here stores can reach the cartridge, unlike in the 8 KB and 16 KB configurations. MMC64 and
    // DQBB have no part in it.
    if (ramcart_enabled)
        ramcart_roml_store(address, value);
    else if (cartridge_attached->store_roml)
        cartridge_attached->store_roml(address, value);
    else if (isepic_is_alone())
        c64mem_store_without_cartridge(address, value);
    else
        cartridge_store_ram_if_enabled(address, value);
}

uint8_t cartridge_ultimax_read_1000(uint16_t address)
{
    return read_open_area(cartridge_attached->read_open, address);
}

void cartridge_ultimax_store_1000(uint16_t address, uint8_t value)
{
    store_open_area(cartridge_attached->store_open, address, value);
}

uint8_t cartridge_ultimax_read_a000(uint16_t address)
{
    return read_open_area(cartridge_attached->read_a000, address);
}

void cartridge_ultimax_store_a000(uint16_t address, uint8_t value)
{
    store_open_area(cartridge_attached->store_a000, address, value);
}

uint8_t cartridge_ultimax_read_c000(uint16_t address)
{
    // The cartridge has one pair of open-area handlers for both ranges; the address tells it which
    // one is meant.
    return cartridge_ultimax_read_1000(address);
}

void cartridge_ultimax_store_c000(uint16_t address, uint8_t value)
{
    cartridge_ultimax_store_1000(address, value);
}

uint8_t cartridge_ultimax_read_io(uint16_t address)
{
    return cartridge_attached->read_d000 ? cartridge_attached->read_d000(address) : c64mem_read_io(address);
}

void cartridge_ultimax_store_io(uint16_t address, uint8_t value)
{
    if (cartridge_attached->store_d000)
        cartridge_attached->store_d000(address, value);
    // The store goes on to the computer's I/O chips even if the cartridge took it, whereas a read
    // is answered by one of the two.
    c64mem_store_io(address, value);
}

void cartridge_ultimax_store_e000(uint16_t address, uint8_t value)
{
    // With neither a handler nor Isepic the store is dropped; it does not fall through to RAM.
    if (cartridge_attached->store_e000)
        cartridge_attached->store_e000(address, value);
    else if (isepic_active())
        isepic_store_vector(address, value);
}

uint8_t cartridge_read_io1(uint16_t address)
{
    return cartridge_attached->read_io1 ? cartridge_attached->read_io1(address) : cartridge_open_bus();
}

void cartridge_store_io1(uint16_t address, uint8_t value)
{
    // Without a handler the store has no effect.
    if (cartridge_attached->store_io1)
        cartridge_attached->store_io1(address, value);
}

uint8_t cartridge_read_io2(uint16_t address)
{
    return cartridge_attached->read_io2 ? cartridge_attached->read_io2(address) : cartridge_open_bus();
}

void cartridge_store_io2(uint16_t address, uint8_t value)
{
    if (cartridge_attached->store_io2)
        cartridge_attached->store_io2(address, value);
}
