// What a cartridge type is made of. Each type is one descriptor, in the file of its family and beside its register
// handlers; the rest of the port knows types only through these.
#pragma once

#include "c64/io.h"
#include "c64/memory.h"
#include "cartridge/cartridge.h"
#include "cartridge/image.h"
#include "cartridge/memory.h"
#include "cartridge/port.h"

#include <optional>
#include <span>

// The usual ways from an image into the ROM banks, by blocks of 8 KB.
void cartridge_place_in_roml(const cartridge_image &image);
void cartridge_place_in_both(const cartridge_image &image);
void cartridge_place_alternating(const cartridge_image &image); // ROML 0, ROMH 0, ROML 1, ...

// A handler or hook that is left out means that the cartridge does nothing special there.
struct cartridge_descriptor {
    cartridge_type type = cartridge_type::none;
    cartridge_port_user user{};

    size_t rom_size = 0;
    raw_format raw = raw_format::none;
    const cartridge_port_user *raw_user = nullptr; // claims the lines for a raw image, in place of `user`
    crt_format crt{};
    void (*setup)(const cartridge_image &image) = cartridge_place_in_roml;

    cartridge_mode reset_mode = mode_8k;
    std::optional<cartridge_mode> reset_vic_mode{}; // where the VIC-II sees other lines than the CPU
    std::optional<cartridge_mode> attach_mode{};    // until the first reset, where that differs
    std::optional<cartridge_mode> freeze_mode{};    // only with a freeze button

    void (*connect)() = nullptr;     // the cartridge is in, and the machine exists
    void (*disconnect)() = nullptr;  // undoes `connect`
    void (*init_config)() = nullptr; // at every reset, after `reset_mode` is set
    bool (*freeze_allowed)() = nullptr;
    void (*freeze)() = nullptr;    // before `freeze_mode` is set
    void (*nmi_taken)() = nullptr; // the CPU is about to fetch the NMI vector

    memory_read_fn read_roml = nullptr;
    memory_read_fn read_romh = nullptr;

    // Ultimax only. The open areas are $1000-$7FFF and $C000-$CFFF.
    memory_store_fn store_roml = nullptr;
    memory_read_fn read_open = nullptr;
    memory_store_fn store_open = nullptr;
    memory_read_fn read_a000 = nullptr;
    memory_store_fn store_a000 = nullptr;
    memory_read_fn read_d000 = nullptr;
    memory_store_fn store_d000 = nullptr; // the I/O chips get the store as well
    memory_store_fn store_e000 = nullptr;

    memory_read_fn read_io1 = nullptr;
    memory_store_fn store_io1 = nullptr;
    memory_read_fn read_io2 = nullptr;
    memory_store_fn store_io2 = nullptr;
};

using cartridge_family = std::span<const cartridge_descriptor>;

extern const cartridge_family action_replay_cartridges;
extern const cartridge_family freezer_cartridges;
extern const cartridge_family banked_cartridges;
extern const cartridge_family eprom_cartridges;
extern const cartridge_family plain_cartridges;
extern const cartridge_family expert_cartridges;
extern const cartridge_family ide64_cartridges;

// Null for a number that names no hardware.
const cartridge_descriptor *cartridge_find_descriptor(cartridge_type type);

// Never null: an empty port has a descriptor too.
extern const cartridge_descriptor *cartridge_attached;

// Helpers for the handlers. All windows are 8 KB wide, so $DE00-$DFFF shows the last two pages of a bank.

inline size_t cartridge_offset(unsigned bank, uint16_t address)
{
    return bank * cartridge_bank_size + address % cartridge_bank_size;
}

inline uint8_t cartridge_roml_byte(uint16_t address)
{
    return cartridge_memory.roml_banks[cartridge_offset(cartridge_config.roml_bank, address)];
}

inline uint8_t cartridge_romh_byte(uint16_t address)
{
    return cartridge_memory.romh_banks[cartridge_offset(cartridge_config.romh_bank, address)];
}

inline uint8_t &cartridge_ram_byte(uint16_t address, unsigned bank = 0)
{
    return cartridge_memory.ram[cartridge_offset(bank, address)];
}

inline uint8_t cartridge_ram_or_roml_byte(uint16_t address, unsigned ram_bank = 0)
{
    return cartridge_config.ram_enabled ? cartridge_ram_byte(address, ram_bank) : cartridge_roml_byte(address);
}

inline void cartridge_store_ram_if_enabled(uint16_t address, uint8_t value, unsigned ram_bank = 0)
{
    if (cartridge_config.ram_enabled)
        cartridge_ram_byte(address, ram_bank) = value;
}

// Answers a read of the I/O area.
inline uint8_t cartridge_drive_bus(io_source_id source, uint8_t value)
{
    io_source = source;
    return value;
}

// What a read gives that nothing answers: the byte that the VIC-II has just fetched.
uint8_t cartridge_open_bus();

// Handlers for I/O pages that show the ROM, or whose mere address switches the mode.

template <io_source_id source>
uint8_t cartridge_read_rom_window(uint16_t address)
{
    return cartridge_drive_bus(source, cartridge_roml_byte(address));
}

template <cartridge_mode mode>
uint8_t cartridge_switch_on_read(uint16_t)
{
    cartridge_set_mode(mode);
    return cartridge_open_bus();
}

template <cartridge_mode mode>
void cartridge_switch_on_store(uint16_t, uint8_t)
{
    cartridge_set_mode_after_write(mode);
}
