// The Dela and REX EPROM boards: a menu ROM in bank 0 and a row of sockets, shown at ROML 8 KB at a time. An empty
// socket reads $FF.

#include "cartridge/descriptor.h"

#include <bit>

namespace
{

constexpr uint8_t empty_socket = 0xff;
constexpr uint8_t dela_switch_off = 0x80;

crt_verdict place_8k_eprom(crt_chip &chip, std::span<const crt_chip>)
{
    chip.offset = chip.bank * chip.length;
    return crt_accept_if(chip.size == chip.length);
}

// Dela EP64: behind the menu ROM, either eight chips of 8 KB or two of 32 KB, numbered from 1.

crt_verdict place_ep64_chip(crt_chip &chip, std::span<const crt_chip> earlier)
{
    chip.length = chip.size;
    if (earlier.empty())
        return crt_accept_if(chip.size == 8 * kilobyte);
    if (chip.bank == 0 || (earlier.size() > 1 && chip.size != earlier[1].size))
        return crt_verdict::refused;
    chip.offset = cartridge_bank_size + (chip.bank - 1) * chip.length;
    return crt_accept_if(chip.size == 8 * kilobyte || chip.size == 32 * kilobyte);
}

// Bits 0-1 choose the menu ROM or one of the two halves, bits 4-5 the bank in it.
void ep64_latch(uint8_t value, bool after_write)
{
    const cartridge_mode mode = value & dela_switch_off ? mode_off : mode_8k;
    cartridge_set_config(mode, mode, after_write);

    const unsigned half = value & 3;
    if (half == 1 || half == 2)
        cartridge_set_roml_bank(1 + (half - 1) * 4 + ((value >> 4) & 3));
}

void ep64_store_io1(uint16_t, uint8_t value)
{
    ep64_latch(value, true);
}

// The board does not look at the read/write line: a read latches whatever is on the bus.
uint8_t ep64_read_io1(uint16_t)
{
    const uint8_t value = cartridge_open_bus();
    ep64_latch(value, false);
    return value;
}

// Dela EP7x8: each bit of the register, when low, selects one chip.
void ep7x8_store_io1(uint16_t, uint8_t value)
{
    const uint8_t selected = uint8_t(~value);
    cartridge_set_mode_after_write(selected ? mode_8k : mode_off);
    if (selected)
        cartridge_set_roml_bank(unsigned(std::bit_width(selected)) - 1);
}

// Dela EP256: bits 0-2 choose the socket, bits 4-5, inverted, the quarter of its chip.
void ep256_store_io1(uint16_t, uint8_t value)
{
    cartridge_set_mode_after_write(value & dela_switch_off ? mode_off : mode_8k);
    cartridge_set_roml_bank(1 + (value & 7) + 8 * (3 - ((value >> 4) & 3)));
}

// REX EP256: eight sockets, numbered from 1 in the file, for chips of 8, 16 or 32 KB. They follow each other in the
// ROM banks in the order of the file.

constexpr uint16_t rex_select = 0xdfa0;
constexpr uint16_t rex_switch_off = 0xdfc0;
constexpr uint16_t rex_switch_on = 0xdfe0;

struct rex_socket {
    unsigned first_bank = 32;
    unsigned bank_count = 1;
};

std::array<rex_socket, 8> rex_sockets;

crt_verdict place_rex_chip(crt_chip &chip, std::span<const crt_chip> earlier)
{
    chip.length = chip.size;
    if (earlier.empty())
        return crt_accept_if(chip.size == 8 * kilobyte);
    chip.offset = earlier.back().offset + earlier.back().length;
    const bool fits = chip.size == 8 * kilobyte || chip.size == 16 * kilobyte || chip.size == 32 * kilobyte;
    return crt_accept_if(fits && chip.bank >= 1 && chip.bank <= rex_sockets.size());
}

void rex_setup(const cartridge_image &image)
{
    cartridge_place_in_roml(image);
    rex_sockets = {};
    for (const crt_chip &chip : std::span{image.chips}.subspan(1)) {
        rex_sockets[chip.bank - 1] = {.first_bank = unsigned(chip.offset / cartridge_bank_size),
                                      .bank_count = unsigned(chip.length / cartridge_bank_size)};
    }
}

void rex_store_io2(uint16_t address, uint8_t value)
{
    const unsigned socket = value & 0x0f;
    const unsigned quarter = value >> 4;
    if (address == rex_select && socket < rex_sockets.size() && quarter < 4)
        cartridge_set_roml_bank(rex_sockets[socket].first_bank + quarter % rex_sockets[socket].bank_count);
}

uint8_t rex_read_io2(uint16_t address)
{
    if (address == rex_switch_off || address == rex_switch_on)
        cartridge_set_exrom(address == rex_switch_on);
    return cartridge_open_bus();
}

constexpr cartridge_descriptor descriptors[] = {
    {
        .type = cartridge_type::dela_ep64,
        .user = {"Dela EP64", true, false},
        .rom_size = (8 + 64) * kilobyte,
        .crt = {.place = place_ep64_chip, .fewest_chips = 1, .fill = empty_socket},
        .read_io1 = ep64_read_io1,
        .store_io1 = ep64_store_io1,
    },
    {
        .type = cartridge_type::dela_ep7x8,
        .user = {"Dela EP7x8", true, false},
        .rom_size = (8 + 7 * 8) * kilobyte,
        .crt = {.place = place_8k_eprom, .fill = empty_socket},
        .store_io1 = ep7x8_store_io1,
    },
    {
        .type = cartridge_type::dela_ep256,
        .user = {"Dela EP256", true, false},
        .rom_size = (8 + 256) * kilobyte,
        .crt = {.place = place_8k_eprom, .fill = empty_socket},
        .store_io1 = ep256_store_io1,
    },
    {
        .type = cartridge_type::rex_ep256,
        .user = {"REX EP256", true, false},
        .rom_size = (8 + 256) * kilobyte,
        .crt = {.place = place_rex_chip, .fewest_chips = 1, .fill = empty_socket},
        .setup = rex_setup,
        .read_io2 = rex_read_io2,
        .store_io2 = rex_store_io2,
    },
};

} // namespace

constexpr cartridge_family eprom_cartridges = descriptors;
