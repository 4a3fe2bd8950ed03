// The Action Replay freezers and their relatives: a banked ROM, a control register at $DE00, and the last page of the
// current bank (or of the RAM) at $DF00.

#include "cartridge/descriptor.h"

namespace
{

constexpr uint8_t control_disable = 0x04;

// A cartridge that has disabled itself ignores the I/O area until a reset or the freeze button.
bool cartridge_active_flag = true;

void activate()
{
    cartridge_active_flag = true;
}

template <cartridge_mode (*decode)(uint8_t value)>
void store_control(uint16_t, uint8_t value)
{
    if (!cartridge_active_flag)
        return;
    cartridge_set_mode_after_write(decode(value));
    cartridge_active_flag = !(value & control_disable);
}

template <io_source_id source>
uint8_t read_window(uint16_t address)
{
    if (!cartridge_active_flag)
        return cartridge_open_bus();
    return cartridge_drive_bus(source, cartridge_ram_or_roml_byte(address));
}

void store_window(uint16_t address, uint8_t value)
{
    if (cartridge_active_flag)
        cartridge_store_ram_if_enabled(address, value);
}

cartridge_mode action_replay_mode(uint8_t value)
{
    return value;
}

// Bit 0 is the bank, bit 3 asserts EXROM.
cartridge_mode action_replay3_mode(uint8_t value)
{
    return mode_bank(value & 0x01) | (value & 0x08 ? mode_8k : mode_off);
}

// As the III, with a second bank bit in bit 4 and GAME, active low, in bit 1.
cartridge_mode action_replay4_mode(uint8_t value)
{
    return action_replay3_mode(value) | mode_bank(value & 0x10 ? 2 : 0) | (value & 0x02 ? 0 : mode_game);
}

// Action Power: one value of the control register, otherwise useless, moves the RAM to ROMH.

constexpr uint8_t action_power_ram_at_romh = 0x22;
constexpr uint8_t action_power_no_window_byte = 0x55;

bool action_power_window;

void action_power_init_config()
{
    activate();
    action_power_window = false;
}

void action_power_store_control(uint16_t, uint8_t value)
{
    action_power_window = value == action_power_ram_at_romh;
    cartridge_set_mode_after_write(action_power_window ? mode_ultimax : value);
}

uint8_t action_power_read_romh(uint16_t address)
{
    return action_power_window ? cartridge_ram_byte(address) : cartridge_romh_byte(address);
}

uint8_t action_power_read_a000(uint16_t address)
{
    return action_power_window ? cartridge_ram_byte(address) : action_power_no_window_byte;
}

void action_power_store_a000(uint16_t address, uint8_t value)
{
    if (action_power_window)
        cartridge_ram_byte(address) = value;
}

// Retro Replay: eight ROM banks, four RAM banks, and a second register that takes one write after each reset.

constexpr uint16_t retro_control = 0xde00;
constexpr uint16_t retro_extended_control = 0xde01;
constexpr uint8_t retro_allow_bank = 0x02; // the I/O window follows the RAM bank
constexpr uint8_t retro_no_freeze = 0x04;
constexpr uint8_t retro_io_swap = 0x40; // the window is $DE02-$DEFF, which leaves $DF00 to an REU

struct {
    uint8_t value = 0;
    bool written = false;
} retro_extended;

// Both registers have the bank in bits 3, 4 and 7.
unsigned retro_bank(uint8_t value)
{
    return ((value >> 3) & 3) | ((value >> 5) & 4);
}

unsigned retro_ram_bank()
{
    return cartridge_config.roml_bank & 3;
}

unsigned retro_window_ram_bank()
{
    return retro_extended.value & retro_allow_bank ? retro_ram_bank() : 0;
}

bool retro_window_is_at(uint16_t address)
{
    return (address < 0xdf00) == bool(retro_extended.value & retro_io_swap);
}

void retro_init_config()
{
    activate();
    retro_extended = {};
}

bool retroreplay_freeze_allowed()
{
    return !(retro_extended.value & retro_no_freeze);
}

uint8_t retro_read_io(uint16_t address)
{
    if (!cartridge_active_flag)
        return cartridge_open_bus();
    if (address <= retro_extended_control) {
        const unsigned bank = cartridge_config.roml_bank;
        const unsigned options = retro_extended.value & (retro_allow_bank | retro_io_swap);
        return cartridge_drive_bus(io_source_id::retro_replay, uint8_t((bank & 3) << 3 | (bank & 4) << 5 | options));
    }
    if (!retro_window_is_at(address))
        return cartridge_open_bus();
    return cartridge_drive_bus(io_source_id::retro_replay,
                               cartridge_ram_or_roml_byte(address, retro_window_ram_bank()));
}

void retro_store_io(uint16_t address, uint8_t value)
{
    if (!cartridge_active_flag)
        return;
    if (address == retro_control) {
        cartridge_set_config(mode_8k, value, true);
        cartridge_set_banks(retro_bank(value));
        cartridge_active_flag = !(value & control_disable);
    } else if (address == retro_extended_control) {
        if (!retro_extended.written) {
            cartridge_set_banks(retro_bank(value));
            retro_extended = {.value = value, .written = true};
        }
    } else if (retro_window_is_at(address)) {
        cartridge_store_ram_if_enabled(address, value, retro_window_ram_bank());
    }
}

uint8_t retro_read_roml(uint16_t address)
{
    return cartridge_ram_or_roml_byte(address, retro_ram_bank());
}

void retro_store_roml(uint16_t address, uint8_t value)
{
    cartridge_store_ram_if_enabled(address, value, retro_ram_bank());
}

constexpr crt_format four_banks = crt_exactly(4, 8 * kilobyte, crt_place_by_bank);

// What they all share: each bank shows at ROML and at ROMH, the registers are cleared at power-on and at every reset,
// and the freeze button wakes a cartridge that has disabled itself.
template <void (*clear_registers)()>
constexpr cartridge_descriptor family_member(cartridge_descriptor member)
{
    member.setup = cartridge_place_in_both;
    member.connect = clear_registers;
    member.init_config = clear_registers;
    member.freeze = activate;
    return member;
}

constexpr cartridge_descriptor descriptors[] = {
    family_member<activate>({
        .type = cartridge_type::action_replay,
        .user = {"Action Replay", true, true},
        .rom_size = 32 * kilobyte,
        .raw = raw_format::load_address,
        .crt = four_banks,
        .freeze_mode = mode_ultimax | mode_ram,
        .store_io1 = store_control<action_replay_mode>,
        .read_io2 = read_window<io_source_id::action_replay>,
        .store_io2 = store_window,
    }),
    family_member<activate>({
        .type = cartridge_type::action_replay3,
        .user = {"Action Replay III", true, true},
        .rom_size = 16 * kilobyte,
        .raw = raw_format::load_address,
        .reset_mode = mode_8k | mode_bank(1),
        .freeze_mode = mode_ultimax,
        .store_io1 = store_control<action_replay3_mode>,
        .read_io2 = read_window<io_source_id::action_replay>,
    }),
    family_member<activate>({
        .type = cartridge_type::action_replay4,
        .user = {"Action Replay 4", true, true},
        .rom_size = 32 * kilobyte,
        .raw = raw_format::load_address,
        .crt = four_banks,
        .reset_mode = mode_8k | mode_bank(1),
        .freeze_mode = mode_ultimax,
        .store_io1 = store_control<action_replay4_mode>,
        .read_io2 = read_window<io_source_id::action_replay_4>,
    }),
    family_member<action_power_init_config>({
        .type = cartridge_type::action_power,
        .user = {"Action Power", true, true},
        .rom_size = 32 * kilobyte,
        .raw = raw_format::load_address,
        .crt = four_banks,
        .freeze_mode = mode_ultimax | mode_ram,
        .read_romh = action_power_read_romh,
        .read_a000 = action_power_read_a000,
        .store_a000 = action_power_store_a000,
        .store_io1 = action_power_store_control,
        .read_io2 = read_window<io_source_id::atomic_power>,
        .store_io2 = store_window,
    }),
    family_member<retro_init_config>({
        .type = cartridge_type::retro_replay,
        .user = {"Retro Replay", true, true},
        .rom_size = 64 * kilobyte,
        .raw = raw_format::repeated,
        .freeze_mode = mode_ultimax | mode_ram,
        .freeze_allowed = retroreplay_freeze_allowed,
        .read_roml = retro_read_roml,
        .store_roml = retro_store_roml,
        .read_io1 = retro_read_io,
        .store_io1 = retro_store_io,
        .read_io2 = retro_read_io,
        .store_io2 = retro_store_io,
    }),
};

} // namespace

constexpr cartridge_family action_replay_cartridges = descriptors;
