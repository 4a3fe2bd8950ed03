// Cartridges with more ROM than the windows show at once, and no freeze button.

#include "cartridge/descriptor.h"

#include <algorithm>

namespace
{

// The game cartridges: up to 64 banks of 8 KB, and a bank latch in I/O-1. They claim no lines.

constexpr unsigned bank_mask = 0x3f;
// The 64 banks of 8 KB that `bank_mask` can select, 0 to 0x3f.
constexpr size_t game_rom_size = 512 * kilobyte;

// A chip at an address outside both windows is refused; for the rest, the bank number in the file
// decides the place in the ROM.
crt_verdict place_game_chip(crt_chip &chip, std::span<const crt_chip> earlier)
{
    return chip.in_roml_or_romh() ? crt_place_by_bank(chip, earlier) : crt_verdict::refused;
}

// The second 128 KB are wired to ROMH as well.
void game_setup(const cartridge_image &image)
{
    cartridge_place_in_roml(image);
    // 128 KB are 16 banks, so ROMH bank 0 gets ROM bank 16 and ROMH bank 15 gets ROM bank 31. The
    // copy reads up to 256 KB, which the 512 KB of `game_rom_size` cover.
    std::copy_n(&image.rom[128 * kilobyte], 128 * kilobyte, cartridge_memory.romh_banks.begin());
}

// Shared by the two latches that work in 16K mode. Each store sets the lines again and clears the
// Ultimax flag of both clock phases, so one store to the latch is enough to get the 16K mapping
// back.
void select_16k_bank(unsigned bank)
{
    cartridge_set_banks(bank);
    cartridge_set_lines(mode_16k);
    cartridge_config.ultimax_phi1 = false;
    cartridge_config.ultimax_phi2 = false;
}

// Only the low six bits count, so 0x45 selects bank 5.
void banked_16k_store_io1(uint16_t, uint8_t value)
{
    select_16k_bank(value & bank_mask);
}

// The latch's bits are not wired to the address lines in order, and CRT files number the banks by the latch's value.
unsigned unscramble_bank(unsigned value)
{
    // Bit 0 stays where it is, and bits 3 to 5 move down to bits 1 to 3: 0x29 gives 0x0a | 1,
    // which is bank 0x0b. The mask keeps the result within 16 banks.
    return ((value >> 2) | (value & 1)) & 0x0f;
}

// The file's bank number goes through the same function as a store to the latch, so storing that
// number shows this chip. Change one side only and the banks no longer match. An 8 KB chip
// numbered 0x08 becomes bank 2, at offset 0x4000.
crt_verdict place_scrambled_chip(crt_chip &chip, std::span<const crt_chip>)
{
    chip.offset = unscramble_bank(chip.bank_low()) * chip.length;
    return crt_accept_if(chip.in_roml_or_romh());
}

void scrambled_store_io1(uint16_t, uint8_t value)
{
    select_16k_bank(unscramble_bank(value));
}

// The bank is in the address and the data is ignored: a store to $DE05 shows bank 5. It also sets
// the 8K lines, which ends the 16K mode that the cartridge is attached in.
void select_bank_by_store_address(uint16_t address, uint8_t)
{
    cartridge_set_roml_bank(address & bank_mask);
    cartridge_set_lines(mode_8k);
}

// The low four address bits are the bank, so a read of $DE13 selects bank 3. The lines stay as
// they are, and the CPU reads the open bus.
uint8_t select_bank_by_read_address(uint16_t address)
{
    cartridge_set_roml_bank(address & 0x0f);
    return cartridge_open_bus();
}

// Bit 7 takes the cartridge off the bus, but the bank is latched either way: 0x83 selects bank 3
// and hides it, 0x03 shows it.
void banked_8k_store_io1(uint16_t, uint8_t value)
{
    cartridge_set_roml_bank(value & bank_mask);
    cartridge_set_lines(value & 0x80 ? mode_off : mode_8k);
}

// Super Games, Comal-80 and Ross: banks of 16 KB.

constexpr crt_format banks_of_16k{.place = crt_place_8000_by_bank, .chip_length = 16 * kilobyte};

void super_games_store_io2(uint16_t, uint8_t value)
{
    constexpr uint8_t no_game = 0x04;
    constexpr uint8_t switch_off = 0x0c;

    cartridge_set_banks(value & 3);
    // Only the exact value 0x0c switches off. 0x0d has the same two bits set, yet selects bank 1
    // in 8K mode, and 0x02 selects bank 2 in 16K mode.
    if (value == switch_off)
        cartridge_set_lines(mode_off);
    else
        cartridge_set_lines(value & no_game ? mode_8k : mode_16k);
}

void comal80_store_io1(uint16_t, uint8_t value)
{
    // 0x80 to 0x83 select banks 0 to 3; any other value leaves the bank alone.
    if ((value & 0xfc) == 0x80)
        cartridge_set_banks(value & 3);
}

// With a single chip, both banks show it.
void ross_setup(const cartridge_image &image)
{
    cartridge_image filled = image;
    if (image.chips.size() == 1) {
        const crt_chip &chip = image.chips.front();
        // In a 32 KB ROM a 16 KB chip starts at 0 or 0x4000, and the exclusive-or gives the other
        // of the two. The copy goes into `filled` because the image itself is const.
        std::copy_n(&image.rom[chip.offset], chip.length, &filled.rom[chip.offset ^ chip.length]);
    }
    cartridge_place_alternating(filled);
}

// The read itself is the switch, whatever its address in I/O-1. No Ross handler selects bank 0
// again.
uint8_t ross_read_io1(uint16_t)
{
    cartridge_set_banks(1);
    return cartridge_open_bus();
}

uint8_t ross_read_io2(uint16_t)
{
    cartridge_set_lines(mode_off);
    return cartridge_open_bus();
}

// Magic Formel replaces the KERNAL: it holds the CPU in Ultimax, and passes every access below $E000 on.

constexpr unsigned magic_formel_banks = 8;
constexpr unsigned magic_formel_switch_off = 0x11;
// A flag in the command, whose low five bits are then the page.
constexpr unsigned magic_formel_select_page = 0x80;

// Which of the 32 pages of 256 bytes I/O-1 shows, 0 to 0x1f.
unsigned magic_formel_ram_page;

// With page 3 selected, $DE10 reaches RAM byte 0x310. Reads and stores share this, so they see the
// same byte.
uint8_t &magic_formel_window(uint16_t address)
{
    return cartridge_memory.ram[magic_formel_ram_page << 8 | (address & 0xff)];
}

uint8_t magic_formel_read_io1(uint16_t address)
{
    return cartridge_drive_bus(io_source_id::magic_formel, magic_formel_window(address));
}

void magic_formel_store_io1(uint16_t address, uint8_t value)
{
    magic_formel_window(address) = value;
}

void magic_formel_store_io2(uint16_t address, uint8_t)
{
    // The command is the low byte of the address, and the data is ignored. $DF05 selects bank 5,
    // $DF11 switches off, $DF83 selects RAM page 3, and $DF20 does nothing because bit 7 is clear.
    const unsigned command = address & 0xff;
    if (command < magic_formel_banks)
        cartridge_set_romh_bank(command);
    else if (command == magic_formel_switch_off)
        cartridge_set_mode_after_write(mode_off);
    else if (command & magic_formel_select_page)
        magic_formel_ram_page = command & 0x1f;
}

void magic_formel_store_e000(uint16_t address, uint8_t value)
{
    cartridge_ram_byte(address) = value;
}

// Zaxxon: 4 KB or 8 KB at ROML, and two banks at ROMH, chosen by the half of ROML that was read last.

crt_verdict place_zaxxon_chip(crt_chip &chip, std::span<const crt_chip> earlier)
{
    // The first chip in the file must be the one for ROML. Its real size replaces the expected
    // length, since 0x10 pages (4 KB) are as good as 0x20 (8 KB).
    if (earlier.empty()) {
        chip.length = chip.size_pages() << 8;
        return crt_accept_if(chip.address_page() == 0x80 &&
                             (chip.length == 4 * kilobyte || chip.length == 8 * kilobyte));
    }
    // The first 8 KB of the ROM are kept for ROML even if its chip fills only half of them, so
    // ROMH bank 0 goes to 0x2000 and bank 1 to 0x4000.
    chip.offset = (1 + chip.bank_low()) * chip.length;
    return crt_accept_if(chip.address_page() == 0xa0 && chip.size_pages() << 8 == chip.length);
}

void zaxxon_setup(const cartridge_image &image)
{
    const size_t roml_length = image.chips.front().length;
    // A 4 KB chip is copied twice and an 8 KB chip once, so the whole window is filled in both
    // cases.
    for (size_t offset = 0; offset < cartridge_bank_size; offset += roml_length)
        std::copy_n(image.rom.begin(), roml_length, &cartridge_memory.roml_banks[offset]);
    std::copy_n(&image.rom[cartridge_bank_size], 2 * cartridge_bank_size, cartridge_memory.romh_banks.begin());
}

// Reading has a side effect: $8000-$8FFF puts bank 0 at ROMH and $9000-$9FFF puts bank 1 there,
// before the byte is returned.
uint8_t zaxxon_read_roml(uint16_t address)
{
    cartridge_set_romh_bank(address & 0x1000 ? 1 : 0);
    return cartridge_roml_byte(address);
}

// Comal-80 and Ross name both an attach and a reset mode: they are mapped as 8K when attached, and
// as 16K once the machine's configuration is set up.
constexpr cartridge_descriptor descriptors[] = {
    {
        .type = cartridge_type::banked_16k,
        .rom_size = game_rom_size,
        .crt = {.place = place_game_chip},
        .setup = game_setup,
        .reset_mode = mode_16k,
        .read_romh = cartridge_roml_byte,
        .store_io1 = banked_16k_store_io1,
    },
    {
        .type = cartridge_type::banked_scrambled,
        .rom_size = game_rom_size,
        .crt = {.place = place_scrambled_chip},
        .setup = game_setup,
        .reset_mode = mode_16k,
        .store_io1 = scrambled_store_io1,
    },
    {
        .type = cartridge_type::banked_by_store,
        .rom_size = game_rom_size,
        .crt = {.place = place_game_chip},
        .setup = game_setup,
        .attach_mode = mode_16k,
        .read_io1 = cartridge_switch_on_read<mode_8k>,
        .store_io1 = select_bank_by_store_address,
    },
    {
        .type = cartridge_type::banked_by_read,
        .rom_size = game_rom_size,
        .crt = {.place = place_game_chip},
        .setup = game_setup,
        .attach_mode = mode_16k,
        .read_io1 = select_bank_by_read_address,
    },
    {
        .type = cartridge_type::banked_8k,
        .rom_size = game_rom_size,
        .crt = {.place = place_game_chip},
        .store_io1 = banked_8k_store_io1,
    },
    {
        .type = cartridge_type::super_games,
        .user = {"Super Games", true, true},
        .rom_size = 64 * kilobyte,
        .crt = banks_of_16k,
        .setup = cartridge_place_alternating,
        .store_io2 = super_games_store_io2,
    },
    {
        .type = cartridge_type::comal80,
        .user = {"Comal-80", true, true},
        .rom_size = 64 * kilobyte,
        .crt = banks_of_16k,
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
        .attach_mode = mode_8k,
        .store_io1 = comal80_store_io1,
    },
    {
        .type = cartridge_type::ross,
        .user = {"Ross", true, true},
        .rom_size = 32 * kilobyte,
        .crt = banks_of_16k,
        .setup = ross_setup,
        .reset_mode = mode_16k,
        .attach_mode = mode_8k,
        .read_io1 = ross_read_io1,
        .read_io2 = ross_read_io2,
    },
    {
        .type = cartridge_type::magic_formel,
        .user = {"Magic Formel", true, true},
        .rom_size = magic_formel_banks * 8 * kilobyte,
        .crt = crt_exactly(magic_formel_banks, 8 * kilobyte, crt_place_by_bank),
        .setup = cartridge_place_in_both,
        .reset_mode = mode_ultimax,
        .reset_vic_mode = mode_off,
        .read_roml = c64mem_read_without_cartridge,
        .store_roml = c64mem_store_without_cartridge,
        .read_open = c64mem_read_without_cartridge,
        .store_open = c64mem_store_without_cartridge,
        .read_a000 = c64mem_read_without_cartridge,
        .store_a000 = c64mem_store_without_cartridge,
        .read_d000 = c64mem_read_without_cartridge,
        .store_d000 = c64mem_store_without_cartridge,
        .store_e000 = magic_formel_store_e000,
        .read_io1 = magic_formel_read_io1,
        .store_io1 = magic_formel_store_io1,
        .store_io2 = magic_formel_store_io2,
    },
    {
        .type = cartridge_type::zaxxon,
        .user = {"Zaxxon", true, true},
        .rom_size = 24 * kilobyte,
        .crt = crt_exactly(3, 8 * kilobyte, place_zaxxon_chip),
        .setup = zaxxon_setup,
        .reset_mode = mode_16k,
        .read_roml = zaxxon_read_roml,
    },
};

} // namespace

// All the handlers above are in the unnamed namespace, so other code reaches them through this
// table.
constexpr cartridge_family banked_cartridges = descriptors;
