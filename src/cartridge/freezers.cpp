// The Super Snapshot, Final and KCS Power freezers.

#include "cartridge/descriptor.h"

namespace
{

// Super Snapshot V5: the control register at $DE00 and $DE01 picks one of four ROM banks and one of four RAM banks.

constexpr uint8_t snapshot5_no_game = 0x01; // also releases the NMI
constexpr uint8_t snapshot5_no_ram = 0x02;
constexpr uint8_t snapshot5_no_rom = 0x08;

// The bank that both ROML handlers use. It changes only when a control write maps the RAM; a write
// that leaves the RAM out keeps the former choice.
unsigned snapshot5_ram_bank;

void snapshot5_store_control(uint16_t address, uint8_t value)
{
    if (address > 0xde01)
        return;

    // Bits 2 and 4 form the bank number, as bit 3 is the ROM switch between them: $14 gives bank
    // 3, $10 gives bank 2. The same number serves ROM and RAM.
    const unsigned bank = ((value >> 2) & 1) | ((value >> 3) & 2);
    cartridge_mode mode = value & snapshot5_no_game ? mode_release_nmi : mode_game;
    if (!(value & snapshot5_no_rom))
        mode |= mode_bank(bank);
    if (!(value & snapshot5_no_ram)) {
        snapshot5_ram_bank = bank;
        mode |= mode_ram | mode_no_exrom;
    }
    // The first argument is the VIC-II's side, which stays at 16 KB whatever is written; only the
    // CPU follows `mode`.
    cartridge_set_config(mode_16k, mode, true);
}

uint8_t snapshot5_read_roml(uint16_t address)
{
    return cartridge_ram_or_roml_byte(address, snapshot5_ram_bank);
}

void snapshot5_store_roml(uint16_t address, uint8_t value)
{
    // Stores reach the bank that reads show, and are dropped while ROML shows the ROM.
    cartridge_store_ram_if_enabled(address, value, snapshot5_ram_bank);
}

// Super Snapshot V4: commands at $DF00, and at $DF01 a counter that maps the RAM when it is stepped down and unmaps it
// when it is stepped up.

constexpr uint16_t snapshot4_command = 0xdf00;
constexpr uint16_t snapshot4_counter_register = 0xdf01;
constexpr cartridge_mode snapshot4_start_mode = mode_16k | mode_bank(1);

// The next step down from here is a store of $FE, which maps the RAM; storing $FF after that
// unmaps it.
uint8_t snapshot4_counter = 0xff;
// Kept between stores because a counter step alters single lines of the last mode instead of
// choosing a new one.
cartridge_mode snapshot4_mode = snapshot4_start_mode;

cartridge_mode snapshot4_command_mode(uint8_t value)
{
    // Bit 7 plays no part in picking the case, so $86 acts as $06. That command also releases the
    // NMI, a side effect besides the mode returned.
    switch (value & 0x7f) {
    case 0: return mode_ultimax | mode_ram;
    case 1:
    case 3: return mode_8k;
    case 6: cartridge_release_nmi(); return snapshot4_start_mode;
    case 9: return mode_off;
    // The two modes differ only in the ROM bank. The RAM joins them only once the counter stands
    // at 0.
    default: return (value == 2 ? mode_16k : snapshot4_start_mode) | (snapshot4_counter == 0 ? mode_ram : 0);
    }
}

void snapshot4_step_counter(uint8_t value)
{
    // The casts make the count wrap: at 0, storing $FF is a step down. Without them the sum would
    // be an `int` of -1, which no byte equals. A value that is not one step away changes nothing.
    if (value == uint8_t(snapshot4_counter - 1)) {
        snapshot4_counter = value;
        snapshot4_mode |= mode_ultimax | mode_ram;
    } else if (value == uint8_t(snapshot4_counter + 1)) {
        snapshot4_counter = value;
        // Clearing `mode_no_exrom` while GAME stays asserted turns Ultimax into the 16 KB mode.
        snapshot4_mode &= ~(mode_no_exrom | mode_ram);
    }
}

void snapshot4_store_io2(uint16_t address, uint8_t value)
{
    if (address == snapshot4_command)
        snapshot4_mode = snapshot4_command_mode(value);
    else if (address == snapshot4_counter_register)
        snapshot4_step_counter(value);
    else
        return;
    cartridge_set_mode_after_write(snapshot4_mode);
}

uint8_t snapshot4_read_io2(uint16_t address)
{
    // The program can read the counter back to find its next step; the rest of the page shows the
    // ROM.
    const uint8_t value = address == snapshot4_counter_register ? snapshot4_counter : cartridge_roml_byte(address);
    return cartridge_drive_bus(io_source_id::super_snapshot_4, value);
}

uint8_t snapshot4_read_io1(uint16_t address)
{
    // This RAM answers whether or not `mode_ram` is set. $DE00 is offset $1E00 of RAM bank 0.
    return cartridge_drive_bus(io_source_id::super_snapshot_4, cartridge_ram_byte(address));
}

void snapshot4_store_io1(uint16_t address, uint8_t value)
{
    cartridge_ram_byte(address) = value;
}

// Final V3: one register, with which the program can also freeze itself.

constexpr uint16_t final3_control = 0xdfff;
constexpr uint8_t final3_bank = 0x03;
constexpr uint8_t final3_no_exrom = 0x10;
constexpr uint8_t final3_no_game = 0x20;
constexpr uint8_t final3_no_nmi = 0x40;

void final3_store_io2(uint16_t address, uint8_t value)
{
    if (address != final3_control)
        return;

    // A set bit raises its line: $00 gives 16 KB, $10 Ultimax, $20 8 KB and $30 off.
    const cartridge_mode lines =
        (value & final3_no_exrom ? mode_no_exrom : 0) | (value & final3_no_game ? 0 : mode_game);
    cartridge_set_mode_after_write(lines | mode_bank(value & final3_bank));
    // `lines` is compared without the bank bits, so that the program can freeze itself from each
    // of the four banks.
    if (lines == mode_ultimax)
        cartridge_trigger_nmi();
    // Comes after the trigger, so $50 first raises the NMI and then releases it.
    if (value & final3_no_nmi)
        cartridge_release_nmi();
}

// Final V1: any access to I/O-1 hides the ROM, any access to I/O-2 shows it.

constexpr cartridge_mode final1_hidden = mode_off | mode_release_nmi;

template <cartridge_mode mode>
uint8_t final1_read_io(uint16_t address)
{
    // The access that hides the ROM still returns a ROM byte, because the window reads the bank
    // array and does not depend on the mode.
    cartridge_set_mode(mode);
    return cartridge_read_rom_window<io_source_id::final_1>(address);
}

// KCS Power: ROM in I/O-1, RAM in I/O-2, and the kind and address of each access choose the mode.

uint8_t kcs_read_io1(uint16_t address)
{
    // Address bit 1 decides: $DE00 shows 8 KB, $DE02 hides the ROM. The byte read comes from the
    // ROM in both cases.
    cartridge_set_mode(address & 0x02 ? mode_off : mode_8k);
    return cartridge_read_rom_window<io_source_id::kcs_power>(address);
}

uint8_t kcs_read_io2(uint16_t address)
{
    // Reads from $DF80 up enter Ultimax and let go of the NMI; reads below that leave the mode as
    // it is.
    if (address & 0x80)
        cartridge_set_mode(mode_ultimax | mode_release_nmi);
    return cartridge_drive_bus(io_source_id::kcs_power, cartridge_ram_byte(address));
}

void kcs_store_io2(uint16_t address, uint8_t value)
{
    // In Ultimax the mode must hold, or the frozen program would lose its ROM at $E000 by writing
    // to its own RAM.
    if (!cartridge_config.ultimax_phi2)
        cartridge_set_mode_after_write(mode_16k);
    cartridge_ram_byte(address) = value;
}

// A field left out keeps its default from `cartridge_descriptor`: KCS Power names no `reset_mode`
// and so starts in `mode_8k`. With `cartridge_place_alternating`, each 16 KB of ROM becomes one
// bank, its lower half in ROML and its upper half in ROMH.
constexpr cartridge_descriptor descriptors[] = {
    {
        .type = cartridge_type::super_snapshot5,
        .user = {"Super Snapshot V5", true, true},
        .rom_size = 64 * kilobyte,
        .raw = raw_format::load_address,
        .crt = crt_exactly(4, 16 * kilobyte, crt_place_8000_by_bank),
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
        .freeze_mode = mode_ultimax | mode_ram,
        .read_roml = snapshot5_read_roml,
        .store_roml = snapshot5_store_roml,
        .read_io1 = cartridge_read_rom_window<io_source_id::super_snapshot_5>,
        .store_io1 = snapshot5_store_control,
    },
    {
        .type = cartridge_type::super_snapshot4,
        .user = {"Super Snapshot V4", true, true},
        .rom_size = 32 * kilobyte,
        .raw = raw_format::load_address,
        .setup = cartridge_place_alternating,
        .reset_mode = snapshot4_start_mode,
        .freeze_mode = mode_ultimax | mode_ram,
        .read_io1 = snapshot4_read_io1,
        .store_io1 = snapshot4_store_io1,
        .read_io2 = snapshot4_read_io2,
        .store_io2 = snapshot4_store_io2,
    },
    {
        .type = cartridge_type::final3,
        .user = {"Final V3", true, false},
        .rom_size = 64 * kilobyte,
        .crt = crt_exactly(4, 16 * kilobyte, crt_place_by_bank),
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
        .freeze_mode = mode_ultimax,
        .read_io1 = cartridge_read_rom_window<io_source_id::final_3>,
        .read_io2 = cartridge_read_rom_window<io_source_id::final_3>,
        .store_io2 = final3_store_io2,
    },
    {
        .type = cartridge_type::final1,
        .user = {"Final V1", true, false},
        .rom_size = 16 * kilobyte,
        .crt = crt_exactly(1, 16 * kilobyte, crt_place_8000_unbanked),
        .setup = cartridge_place_alternating,
        .reset_mode = mode_16k,
        .freeze_mode = mode_ultimax,
        .read_io1 = final1_read_io<final1_hidden>,
        .store_io1 = cartridge_switch_on_store<final1_hidden>,
        .read_io2 = final1_read_io<mode_16k>,
        .store_io2 = cartridge_switch_on_store<mode_16k>,
    },
    {
        .type = cartridge_type::kcs_power,
        .user = {"KCS Power", true, true},
        .rom_size = 16 * kilobyte,
        .crt = crt_exactly(2, 8 * kilobyte, crt_place_by_address),
        .setup = cartridge_place_alternating,
        .freeze_mode = mode_ultimax,
        .read_io1 = kcs_read_io1,
        .store_io1 = cartridge_switch_on_store<mode_16k>,
        .read_io2 = kcs_read_io2,
        .store_io2 = kcs_store_io2,
    },
};

} // namespace

// The `extern` declaration in the header gives this constant external linkage; `constexpr` alone
// would keep it inside this translation unit.
constexpr cartridge_family freezer_cartridges = descriptors;
