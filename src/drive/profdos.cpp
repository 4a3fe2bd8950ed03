#include "drive/profdos.h"

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/system_file.h"
#include "drive/context.h"

namespace
{

constexpr uint16_t low_nibble_window = 0x7000;
constexpr uint16_t high_nibble_window = 0x7800;

std::array<uint8_t, 0x2000> rom;
std::string rom_name;

int profdos_load(const std::string &name, std::string *why)
{
    return name.empty() || system_file_load_rom(name, rom, rom.size(), why) >= 0 ? 0 : -1;
}

// The name stays even when its image cannot be read, so that a settings file that names a missing image costs only the
// Professional DOS.
int set_rom_name(const std::string &name)
{
    if (name == rom_name)
        return 0;
    rom_name = name;
    if (std::string why; profdos_load(name, &why) < 0)
        return resources_refuse_file(name, why, "the name of a ROM image that can be read");
    return 0;
}

} // namespace

int profdos_resources_init()
{
    return resources_register_string_table(
        {{"DriveProfDOS1571Name", "", &rom_name, resource_file_name(), set_rom_name}});
}

int profdos_cmdline_options_init()
{
    return cmdline_register_options({option_value("-profdos1571", "DriveProfDOS1571Name", "<name>",
                                                  "Specify name of Professional DOS 1571 ROM image")});
}

uint8_t profdos_read(drive_context &drive, uint16_t address)
{
    // In the two windows, one nibble of this address and one of the last make up the low byte.
    if (address >= low_nibble_window) {
        const uint8_t nibble = (address >= high_nibble_window ? address >> 4 : address) & 0x0f;
        address = (address & 0xff00) | drive.profdos_latch << 4 | nibble;
        drive.profdos_latch = nibble;
    }
    return rom[address % rom.size()];
}
