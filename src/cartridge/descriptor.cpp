/*
 * Looks a type up in seven family tables and copies an image's ROM into the ROML and ROMH banks in
 * the layouts that descriptors name as their `setup`.
 */
#include "cartridge/descriptor.h"

#include "video/vicii.h"

#include <algorithm>

const cartridge_descriptor *cartridge_find_descriptor(cartridge_type type)
{
    for (const cartridge_family family : {action_replay_cartridges, freezer_cartridges, banked_cartridges,
                                          eprom_cartridges, plain_cartridges, expert_cartridges, ide64_cartridges}) {
        const auto found = std::ranges::find(family, type, &cartridge_descriptor::type);
        // `family` is only a view, so the address points into the family's own table and stays
        // valid after the loop.
        if (found != family.end())
            return &*found;
    }
    return nullptr;
}

void cartridge_place_in_roml(const cartridge_image &image)
{
    std::ranges::copy(image.rom, cartridge_memory.roml_banks.begin());
}

void cartridge_place_in_both(const cartridge_image &image)
{
    std::ranges::copy(image.rom, cartridge_memory.roml_banks.begin());
    std::ranges::copy(image.rom, cartridge_memory.romh_banks.begin());
}

void cartridge_place_alternating(const cartridge_image &image)
{
    for (size_t block = 0; block < image.rom.size() / cartridge_bank_size; ++block) {
        auto &banks = block % 2 == 0 ? cartridge_memory.roml_banks : cartridge_memory.romh_banks;
        // Blocks 2 and 3 both land at index 1, one in ROML and one in ROMH. A tail shorter than a
        // block is not copied.
        std::copy_n(&image.rom[block * cartridge_bank_size], cartridge_bank_size,
                    &banks[block / 2 * cartridge_bank_size]);
    }
}

uint8_t cartridge_open_bus()
{
    return vicii_read_phi1();
}
