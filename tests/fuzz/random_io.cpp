/*
 * Generates endless 6502 programs from a seed and lists the drives and cartridges to try them
 * with. One generator writes assembler source for an 8 KB ROM; the drives' firmware is that ROM,
 * padded to the size the drive expects. The same seed and ranges give the same program, so a
 * failure can be repeated.
 */
#include "fuzz/random_io.h"

#include "support/machine.h"

#include <random>

byte_vector random_io_rom(const std::vector<io_range> &ranges, unsigned seed)
{
    // An access takes at most 2 bytes for adc and 3 for the operation, so 1300 need 6500 of the
    // 8192.
    constexpr int access_count = 1300;
    constexpr const char *operations[] = {"sta", "sta", "sta", "sta", "stx", "adc", "eor", "inc", "ror"};

    // The accumulator carries all that was read into what is stored, so no two passes are the same.
    std::mt19937 random(seed);
    std::string source = "reset sei\npass inx\n";
    for (int access = 0; access < access_count; access++) {
        const io_range &range = ranges[random() % ranges.size()];
        source += " adc #" + std::to_string(random() % 256) + "\n ";
        source += operations[random() % std::size(operations)];
        source += " " + std::to_string(range.start + random() % range.size) + "\n";
    }
    return assemble_rom(source + " jmp pass", 0xe000, 0x2000);
}

std::vector<random_io_drive> random_io_drives()
{
    // A range listed again within another raises its share: in the 1541, each of the two head
    // registers gets 1/3 * 1/16 + 1/3 * 1/2 = 3/16 of the accesses.
    constexpr io_range via1{0x1800, 0x10}, via2{0x1c00, 0x10}, head{0x1c00, 0x02}, cia{0x4000, 0x10};
    return {
        {"1541", "-dos1541", 0x4000, "d64", {via1, via2, head}},
        {"1571", "-dos1571", 0x8000, "d71", {via1, via2, head, cia, {0x2000, 0x04}}},
        {"1581", "-dos1581", 0x8000, "d81", {cia, {0x6000, 0x04}}},
        {"2031", "-dos2031", 0x4000, "g64", {via1, via2, head}},
        {"8250", "-dos1001", 0x4000, "d82", {{0x0200, 0x20}, {0x0280, 0x20}, {0x1000, 0x50}}},
    };
}

byte_vector random_io_firmware(const random_io_drive &drive, unsigned seed)
{
    byte_vector rom = random_io_rom(drive.io, seed);
    // The padding goes in front, which keeps the program and its reset vector at the top of
    // memory. rom_size must be at least 8 KB, or the count wraps around.
    rom.insert(rom.begin(), drive.rom_size - rom.size(), 0xff);
    return rom;
}

// The test finds each chip's data by adding up the sizes in this order.
std::vector<std::pair<unsigned, std::vector<test_chip>>> random_io_crt_layouts()
{
    const std::vector<test_chip> roml_and_romh{{0, 0x8000, 8}, {0, 0xa000, 8}};
    return {
        {0, {{0, 0x8000, 8}, {0, 0xe000, 8}}},
        {2, roml_and_romh},
        {3, banks(4, 16)},
        {4, roml_and_romh},
        {5, banks(4, 8)},
        {7, banks(1, 8)},
        {8, banks(4, 16)},
        {12, banks(1, 8)},
        {13, banks(1, 16)},
        {14, banks(8, 8)},
        {15, banks(4, 8)},
        {16, banks(1, 16)},
        {17, banks(4, 8)},
        {18, {{0, 0x8000, 4}, {1, 0xa000, 8}, {0, 0xa000, 8}}},
        {19, banks(4, 8)},
        {21, banks(4, 16)},
        {23, banks(2, 16)},
        {24, {{0, 0x8000, 8}, {2, 0x8000, 32}}},
        {25, banks(4, 8)},
        {26, banks(4, 8)},
        {27, {{0, 0x8000, 8}, {3, 0x8000, 16}}},
        {28, banks(1, 8)},
    };
}
