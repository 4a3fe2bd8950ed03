/*
 * Gives the monitor access to memory by bank number, whatever the CPU sees at the moment. A name
 * is first turned into a number, which the read, peek and store functions take along with an
 * address. The "cpu" bank goes through the tables in force, while the others reach the I/O
 * handlers, cartridge memory, ROM or RAM directly. The chip register list and the place of the
 * text screen are worked out here too.
 */
#include "c64/memory_banks.h"

#include "c64/cias.h"
#include "c64/io.h"
#include "c64/memory.h"
#include "c64/pla.h"
#include "c64/roms.h"
#include "cartridge/memory.h"
#include "video/vicii.h"

#include <algorithm>

namespace
{

// A bank's name stands at its value plus one in the list below, so the two must keep the same
// order.
enum memory_bank { bank_cpu, bank_ram, bank_rom, bank_io, bank_cart };

// "default", then the banks in the order of their numbers.
constexpr std::array<const char *, 6> bank_names{"default", "cpu", "ram", "rom", "io", "cart"};

constexpr uint16_t roml_address = 0x8000;
constexpr uint16_t romh_address = 0xa000;

bool lies_in(uint16_t address, uint16_t start, size_t size)
{
    // Measuring the distance from the start avoids an end address, which in 16 bits would wrap to
    // 0 for an area that reaches $FFFF.
    return address >= start && size_t(address - start) < size;
}

bool is_io(int bank, uint16_t address)
{
    return bank == bank_io && lies_in(address, c64_chargen_address, c64_chargen_size);
}

bool has_rom(uint16_t address)
{
    return lies_in(address, c64_basic_address, c64_basic_size) || address >= c64_chargen_address;
}

} // namespace

std::span<const char *const> c64mem_get_bank_list()
{
    return bank_names;
}

int c64mem_bank_from_name(std::string_view name)
{
    const auto found = std::ranges::find(bank_names, name);
    if (found == bank_names.end())
        return -1;
    // "default" means RAM. For the others its place is taken off: "rom" is at index 3 and gives 2,
    // which is `bank_rom`.
    return found == bank_names.begin() ? int(bank_ram) : int(found - bank_names.begin() - 1);
}

// "io" lies over "cart", that over "rom", and that over "ram".
uint8_t c64mem_read_bank(int bank, uint16_t address)
{
    if (bank == bank_cpu)
        return c64mem_read(address);
    if (is_io(bank, address))
        return c64mem_read_io(address);
    const bool shows_cartridge = bank == bank_io || bank == bank_cart;
    if (shows_cartridge && lies_in(address, roml_address, cartridge_bank_size))
        return cartridge_memory.roml_banks[address - roml_address];
    if (shows_cartridge && lies_in(address, romh_address, cartridge_bank_size))
        return cartridge_memory.romh_banks[address - romh_address];
    if ((shows_cartridge || bank == bank_rom) && has_rom(address))
        return c64rom_read(address);
    return c64_ram[address];
}

uint8_t c64mem_peek_bank(int bank, uint16_t address)
{
    return is_io(bank, address) ? pla_io_page(address).peek(address) : c64mem_read_bank(bank, address);
}

// A store through "rom" or "io" to an address that has ROM is dropped, and the RAM beneath keeps
// its value.
void c64mem_store_bank(int bank, uint16_t address, uint8_t value)
{
    if (bank == bank_cpu)
        c64mem_store(address, value);
    else if (is_io(bank, address))
        c64mem_store_io(address, value);
    else if (!((bank == bank_rom || bank == bank_io) && has_rom(address)))
        c64_ram[address] = value;
}

std::vector<monitor_io_area> c64mem_get_io_register_list()
{
    std::vector<monitor_io_area> areas{
        {"VIC-II", 0xd000, 0xd02e},
        {"SID", 0xd400, 0xd41f},
        {"CIA1", 0xdc00, 0xdc0f},
        {"CIA2", 0xdd00, 0xdd0f},
    };
    c64io_add_monitor_io_areas(areas);
    return areas;
}

screen_layout c64mem_get_screen_layout()
{
    constexpr uint16_t cia2_port_a = 0xdd00;
    constexpr uint16_t vicii_memory_pointers = 0xd018;
    // The port's two bank bits count inverted. With %11 in them and $14 in $D018, the bank begins
    // at 0 and the screen at $10 << 6, which is $0400; with %10 it would be $4400.
    const uint16_t address = (~cia2_peek(cia2_port_a) & 0x03) << 14 | (vicii_peek(vicii_memory_pointers) & 0xf0) << 6;
    return {.address = address, .rows = 25, .columns = 40, .bank = bank_cpu};
}
