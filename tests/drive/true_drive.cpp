/*
 * Assembles short firmware into a ROM image, starts the emulator with it in the drive on unit 8
 * and brings back the drive's first 2K of RAM. The options choose the ROM and the drive type, the
 * caller's own options follow them, and a monitor command saves the RAM to a file in the test
 * folder, which is read once the run has ended. The remaining helpers prepare data for the
 * firmware and formatted disks.
 */
#include "true_drive.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

struct rom_socket {
    std::string option;
    unsigned size;
    bool ieee488 = false;
};

// 1001, 8050 and 8250 share one ROM option. A type that is not listed makes at() throw.
const std::map<int, rom_socket> sockets = {
    {1541, {"-dos1541", 0x4000}},       {1542, {"-dos1541II", 0x4000}},     {1570, {"-dos1570", 0x8000}},
    {1571, {"-dos1571", 0x8000}},       {1581, {"-dos1581", 0x8000}},       {2031, {"-dos2031", 0x4000, true}},
    {2040, {"-dos2040", 0x2000, true}}, {3040, {"-dos3040", 0x3000, true}}, {4040, {"-dos4040", 0x3000, true}},
    {1001, {"-dos1001", 0x4000, true}}, {8050, {"-dos1001", 0x4000, true}}, {8250, {"-dos1001", 0x4000, true}},
};

} // namespace

byte_vector drive_result::drive_bytes(unsigned address, size_t count) const
{
    return {drive_ram.begin() + address, drive_ram.begin() + address + ptrdiff_t(count)};
}

argument_list drive_options(const test_folder &folder, int type, const std::string &firmware)
{
    const rom_socket &socket = sockets.at(type);
    const std::string start = "reset sei\n cld\n ldx #$ff\n txs\n";
    // The ROM ends at $FFFF, so its size gives its start: $4000 bytes begin at $C000, $3000 at
    // $D000.
    const std::string rom =
        folder.write("firmware", assemble_rom(start + firmware, 0x10000 - socket.size, socket.size));

    // The virtual devices of the other units would answer ATN too.
    argument_list options{socket.option, rom, "-drive8type", std::to_string(type), "+virtualdev"};
    if (socket.ieee488)
        options.insert(options.end(), {"-cartieee488", folder.write("ieee488", byte_vector(0x1000))});
    return options;
}

drive_result run_drive(const test_folder &folder, const drive_setup &setup)
{
    machine_setup machine{.options = drive_options(folder, setup.type, setup.firmware),
                          .commands = setup.commands + "\nbsave \"drive-ram\" 0 8:0000 8:07ff\n",
                          .time_limit_seconds = 20};
    machine.options.insert(machine.options.end(), setup.options.begin(), setup.options.end());

    // Initialisers in braces are evaluated from left to right, so the file is read only after the
    // run that writes it.
    drive_result result{run_as_kernal(folder, setup.computer, machine), folder.read("drive-ram")};
    EXPECT_EQ(result.drive_ram.size(), 0x800u) << result.out << result.err;
    // Even after a failed run, drive_bytes can then index all of $0000 to $07FF.
    result.drive_ram.resize(0x800);
    return result;
}

std::string table(const std::string &label, byte_view bytes)
{
    std::string source = "\n" + label + "\n";
    for (const uint8_t byte : bytes)
        source += " .byte " + std::to_string(byte) + "\n";
    return source;
}

byte_vector format_disk(const test_folder &folder, const std::string &name)
{
    // The last three characters are the image type, "d64" for "disk.d64"; a shorter name makes
    // substr throw.
    const run_result result = run_tarvo(folder, {"-format", "test,ab", name.substr(name.size() - 3), name});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return folder.read(name);
}
