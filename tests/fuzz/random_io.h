// 6502 programs that store random bytes into random I/O registers and read them, for ever. They use no RAM but the
// stack.
#pragma once

#include "cartridge/images.h"

struct io_range {
    unsigned start;
    unsigned size;
};

// The whole I/O area, and once more the places where the registers are.
inline const std::vector<io_range> computer_io{
    {0xd000, 0x1000}, {0xd000, 0x30},  {0xd011, 0x0d}, {0xd100, 0x01}, {0xd400, 0x20},  {0xdc00, 0x10}, {0xdd00, 0x10},
    {0xde00, 0x04},   {0xde00, 0x100}, {0xde20, 0x10}, {0xdf00, 0x14}, {0xdf00, 0x100}, {0xdf80, 0x01}, {0xdffe, 0x02},
};

// 8 KB for $E000.
byte_vector random_io_rom(const std::vector<io_range> &ranges, unsigned seed);

struct random_io_drive {
    std::string type;
    std::string rom_option;
    size_t rom_size;
    std::string image_type;
    std::vector<io_range> io;
};

std::vector<random_io_drive> random_io_drives();
byte_vector random_io_firmware(const random_io_drive &drive, unsigned seed);

// By hardware type, the chips of the cartridges that have no raw form.
std::vector<std::pair<unsigned, std::vector<test_chip>>> random_io_crt_layouts();
