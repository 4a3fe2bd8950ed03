/*
 * Builds the images in memory that the cartridge tests write to files. rom_blocks makes numbered 8
 * KB blocks, and crt_file wraps such blocks in the headers of a CRT file, one chip after another.
 */
#include "cartridge/images.h"

#include "core/util.h"
#include "support/bus_script.h"

namespace
{

void append(byte_vector &file, byte_view bytes)
{
    file.insert(file.end(), bytes.begin(), bytes.end());
}

// High byte first, as CRT files have it; anything above 16 bits is cut off.
void append_words(byte_vector &file, std::initializer_list<size_t> words)
{
    for (const size_t word : words)
        file.insert(file.end(), {uint8_t(word >> 8), uint8_t(word)});
}

} // namespace

byte_vector rom_blocks(unsigned count, unsigned first)
{
    constexpr uint8_t jam = 0x02;

    byte_vector rom;
    for (unsigned number = first; number < first + count; ++number) {
        byte_vector block(0x2000, uint8_t(number));
        // With the block at $E000 this is $F400, where the reset vector below points, so a reset
        // into the cartridge stops there with a JAM.
        block[0x1400] = jam;
        util_store_le_word(&block[0x1ffa], script_nmi_counter);
        util_store_le_word(&block[0x1ffc], 0xf400);
        append(rom, block);
    }
    return rom;
}

std::vector<test_chip> banks(unsigned count, unsigned size_kb)
{
    std::vector<test_chip> chips;
    for (unsigned bank = 0; bank < count; ++bank)
        chips.push_back({bank, 0x8000, size_kb});
    return chips;
}

byte_vector crt_file(unsigned hardware_type, const std::vector<test_chip> &chips)
{
    byte_vector file;
    append(file, bytes_of("C64 CARTRIDGE   "));
    append_words(file, {0, 64, 0x0100, hardware_type});
    file.resize(64);

    unsigned block = 0;
    for (const test_chip &chip : chips) {
        const size_t size = chip.size_kb * 1024;
        // Rounded up, so a 4 KB chip uses up a whole number and the next chip starts with a new
        // one. Being cut to its first half, it has no vectors.
        const unsigned blocks = (chip.size_kb + 7) / 8;
        append(file, bytes_of("CHIP"));
        append_words(file, {0, 16 + size, 0, chip.bank, chip.address, size});
        append(file, byte_view{rom_blocks(blocks, block)}.first(size));
        block += blocks;
    }
    return file;
}
