// Cartridges with 8 KB or 16 KB of ROM, which at most switch themselves on and off.

#include "c64/ieee488_interface.h"
#include "c64/roms.h"
#include "cartridge/descriptor.h"

namespace
{

// The port recognises a holder by its name, so descriptors that refer to the same user count as
// one device when they claim a line.
constexpr cartridge_port_user generic_8k_user{"Generic 8KB", true, false};
constexpr cartridge_port_user generic_16k_user{"Generic 16KB", true, true};

constexpr crt_format one_8k_chip = crt_exactly(1, 8 * kilobyte, crt_place_in_file_order);
constexpr crt_format one_16k_chip = crt_exactly(1, 16 * kilobyte, crt_place_8000_unbanked);

// A read is the switch here: $DF18 maps the ROM in, $DF38 takes it out, and other addresses leave
// the mode as it is. The switching reads return a byte through the ROM window too.
uint8_t epyx_read_io2(uint16_t address)
{
    constexpr uint16_t switch_on = 0xdf18;
    constexpr uint16_t switch_off = 0xdf38;

    if (address == switch_on || address == switch_off)
        cartridge_set_mode(address == switch_on ? mode_8k : mode_off);
    return cartridge_read_rom_window<io_source_id::epyx_fastload>(address);
}

// The address alone decides: a read from $DF00-$DFBF switches the ROM off, one from $DFC0-$DFFF
// switches it on. The reader gets the open bus in both cases.
uint8_t rex_read_io2(uint16_t address)
{
    cartridge_set_mode(address < 0xdfc0 ? mode_off : mode_8k);
    return cartridge_open_bus();
}

// Structured Basic decodes two address lines, for reads and stores alike.
constexpr cartridge_mode structured_basic_modes[] = {mode_8k, mode_8k, mode_8k | mode_bank(1), mode_off};

// The low two address bits index the table: $DE00 and $DE01 select bank 0, $DE02 bank 1, and $DE03
// switches the ROM off. The pattern repeats every four addresses, so $DE06 acts like $DE02.
uint8_t structured_basic_read_io1(uint16_t address)
{
    cartridge_set_mode(structured_basic_modes[address & 3]);
    return cartridge_open_bus();
}

// The stored value is ignored. This takes the after-write variant because the CPU's store cycle is
// not over when the mode changes.
void structured_basic_store_io1(uint16_t address, uint8_t)
{
    cartridge_set_mode_after_write(structured_basic_modes[address & 3]);
}

// StarDOS brings its own KERNAL, in the second half of the image. A capacitor switches its ROM: it takes a long run of
// reads from one address to charge it, and from another to discharge it.

constexpr uint16_t stardos_charge = 0xde61;
constexpr uint16_t stardos_discharge = 0xdfa1;
constexpr unsigned stardos_reads_to_switch = 256;

unsigned stardos_charge_reads;
unsigned stardos_discharge_reads;

// The subspan skips the first bank and takes one KERNAL's length from there, which relies on the
// image's two 8 KB halves lying in file order. Both counters restart, so earlier reads do not
// count towards a switch.
void stardos_install_kernal()
{
    c64rom_install_kernal(std::span{cartridge_memory.roml_banks}.subspan<cartridge_bank_size, c64_kernal_size>());
    stardos_charge_reads = 0;
    stardos_discharge_reads = 0;
}

// Counts a read towards one position of the switch. The opposite counter is cleared when this one
// is full, not at each read, so interrupted runs add up: 200 charging reads, 10 discharging ones
// and 56 more charging ones switch the ROM on.
void stardos_count_read(unsigned &reads, unsigned &opposite_reads, cartridge_mode mode)
{
    // The counter stops at 256, so the equality below also holds for each further read, which sets
    // the mode again and keeps the opposite counter at 0.
    if (reads < stardos_reads_to_switch)
        ++reads;
    if (reads == stardos_reads_to_switch) {
        cartridge_set_mode(mode);
        opposite_reads = 0;
    }
}

// Serves both I/O pages, since the charging address lies in I/O-1 and the discharging one in
// I/O-2. The full address is compared: a neighbour such as $DE60 counts for nothing.
uint8_t stardos_read_io(uint16_t address)
{
    if (address == stardos_charge)
        stardos_count_read(stardos_charge_reads, stardos_discharge_reads, mode_8k);
    else if (address == stardos_discharge)
        stardos_count_read(stardos_discharge_reads, stardos_charge_reads, mode_off);
    return cartridge_open_bus();
}

// The IEEE-488 interface's eight TPI registers repeat through I/O-2.

uint8_t ieee488_read_io2(uint16_t address)
{
    // Three address bits pick the register: $DF0A reaches register 2.
    return ieee488_interface_read(address & 7);
}

void ieee488_store_io2(uint16_t address, uint8_t value)
{
    ieee488_interface_store(address & 7, value);
}

// The lines an entry claims are separate from the modes it uses: Epyx Fastload and REX claim
// neither line, although their handlers select the 8 KB map. The template argument of a switch
// handler is the mode that the access selects, so Warpspeed goes to 16 KB on a store to I/O-1 and
// off on one to I/O-2. StarDOS starts switched off and leaves it to its read counters to bring the
// ROM in; its installed KERNAL needs the matching release on disconnect.
constexpr cartridge_descriptor descriptors[] = {
    {
        .type = cartridge_type::generic_8k,
        .user = generic_8k_user,
        .rom_size = 8 * kilobyte,
        .raw = raw_format::load_address,
    },
    {
        .type = cartridge_type::generic_16k,
        .user = generic_16k_user,
        .rom_size = 16 * kilobyte,
        .raw = raw_format::load_address,
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
    },
    {
        .type = cartridge_type::generic_ultimax,
        .user = {"Generic Ultimax", false, true}, // and ROML, if the image has a chip for it
        .rom_size = 16 * kilobyte,
        .setup = cartridge_place_alternating,
        .reset_mode = mode_ultimax,
    },
    {
        .type = cartridge_type::simons_basic,
        .user = {"Simon's Basic", true, true},
        .rom_size = 16 * kilobyte,
        .crt = crt_exactly(2, 8 * kilobyte, crt_place_by_address),
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
        .read_io1 = cartridge_switch_on_read<mode_8k>,
        .store_io1 = cartridge_switch_on_store<mode_16k>,
    },
    {
        .type = cartridge_type::westermann,
        .user = {"Westermann", true, false},
        .rom_size = 16 * kilobyte,
        .raw = raw_format::load_address,
        .raw_user = &generic_16k_user,
        .crt = one_16k_chip,
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
        .read_io2 = cartridge_switch_on_read<mode_8k>,
    },
    {
        .type = cartridge_type::warpspeed,
        .user = {"Warpspeed", true, false},
        .rom_size = 16 * kilobyte,
        .raw = raw_format::load_address,
        .raw_user = &generic_16k_user,
        .crt = one_16k_chip,
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
        .read_io1 = cartridge_read_rom_window<io_source_id::warpspeed>,
        .store_io1 = cartridge_switch_on_store<mode_16k>,
        .read_io2 = cartridge_read_rom_window<io_source_id::warpspeed>,
        .store_io2 = cartridge_switch_on_store<mode_off>,
    },
    {
        .type = cartridge_type::epyx_fastload,
        .user = {"Epyx Fastload", false, false},
        .rom_size = 8 * kilobyte,
        .raw = raw_format::load_address,
        .raw_user = &generic_8k_user,
        .crt = one_8k_chip,
        .read_io2 = epyx_read_io2,
    },
    {
        .type = cartridge_type::rex,
        .user = {"REX", false, false},
        .rom_size = 8 * kilobyte,
        .crt = one_8k_chip,
        .read_io2 = rex_read_io2,
    },
    {
        .type = cartridge_type::mikro_assembler,
        .user = {"Mikro Assembler", true, false},
        .rom_size = 8 * kilobyte,
        .crt = one_8k_chip,
        .read_io1 = cartridge_read_rom_window<io_source_id::mikro_assembler>,
        .read_io2 = cartridge_read_rom_window<io_source_id::mikro_assembler>,
    },
    {
        .type = cartridge_type::structured_basic,
        .user = {"Structured Basic", true, false},
        .rom_size = 16 * kilobyte,
        .raw = raw_format::exact,
        .crt = {.place = crt_place_8000_by_bank},
        .read_io1 = structured_basic_read_io1,
        .store_io1 = structured_basic_store_io1,
    },
    {
        .type = cartridge_type::stardos,
        .user = {"StarDOS", true, true},
        .rom_size = 16 * kilobyte,
        .raw = raw_format::load_address,
        .crt = crt_exactly(2, 8 * kilobyte, crt_place_in_file_order),
        .reset_mode = mode_off,
        .disconnect = c64rom_release_kernal,
        .init_config = stardos_install_kernal,
        .read_io1 = stardos_read_io,
        .read_io2 = stardos_read_io,
    },
    {
        .type = cartridge_type::ieee488,
        .user = {"CBM IEEE488"}, // it claims neither line
        .rom_size = 8 * kilobyte,
        .raw = raw_format::first_4k,
        .read_io2 = ieee488_read_io2,
        .store_io2 = ieee488_store_io2,
    },
};

} // namespace

constexpr cartridge_family plain_cartridges = descriptors;
