/*
 * Maps one 16 KB RAM array as a cartridge, steered by the register at $DE00. A store there goes
 * through set_control, which sets the cartridge mode and whether dqbb_store may change the array.
 * The ram_image functions own the file, the port claim and the switch.
 */
#include "c64/expansion/dqbb.h"

#include "c64/expansion/ram_image.h"
#include "c64/memory.h"
#include "core/cmdline.h"

int dqbb_enabled;

namespace
{

constexpr uint8_t control_16k = 0x04;
constexpr uint8_t control_writable = 0x10;
constexpr uint8_t control_off = 0x80;

int dqbb_set_enabled(int value);

constexpr ram_image_device device{
    .name = "DQBB",
    .size_kb = 16,
    .quiet = true,
    .port_user = {"Double Quick Brown Box", true, true},
    .set_enabled = dqbb_set_enabled,
};

ram_image image{device, dqbb_enabled};
bool writable;

// The off bit wins over the size bit: $14 gives a writable 16K cartridge, $00 a write-protected 8K
// one, and $84 none.
void set_control(uint8_t value)
{
    writable = value & control_writable;
    if (value & control_off)
        cartridge_set_mode(mode_off);
    else
        cartridge_set_mode(value & control_16k ? mode_16k : mode_8k);
}

int dqbb_set_enabled(int value)
{
    // Without this return, switching off a unit that is already off would set the cartridge mode
    // to off under whatever else uses the port.
    if (!value && !dqbb_enabled)
        return 0;
    if (ram_image_set_enabled(image, value) < 0)
        return -1;
    // dqbb_enabled already has its new state here, since image works on that variable.
    set_control(dqbb_enabled ? 0 : control_off);
    return 0;
}

uint8_t &ram_byte(uint16_t address)
{
    // $8000 gives offset 0, $A000 $2000 and $BFFF $3FFF, so ROML and ROMH see separate halves.
    return image.ram[address & 0x3fff];
}

} // namespace

int dqbb_resources_init()
{
    return ram_image_register(image);
}

int dqbb_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-dqbb", "DQBB", 1, "Enable Double Quick Brown Box"),
        option_set("+dqbb", "DQBB", 0, "Disable Double Quick Brown Box"),
        option_value("-dqbbimage", "DQBBfilename", text_id::param_name, "Specify Double Quick Brown Box filename"),
    });
}

void dqbb_reset()
{
    // Restores the write-protected 8K mode and leaves the RAM's contents alone. A unit that is off
    // must not touch the mode.
    if (dqbb_enabled)
        set_control(0);
}

void dqbb_init_config()
{
    dqbb_reset();
}

void dqbb_shutdown()
{
    ram_image_shutdown(image);
}

void dqbb_store_io1(uint16_t, uint8_t value)
{
    set_control(value);
}

uint8_t dqbb_read(uint16_t address)
{
    return ram_byte(address);
}

// The computer's RAM takes every store, as it does below any cartridge.
void dqbb_store(uint16_t address, uint8_t value)
{
    if (writable)
        ram_byte(address) = value;
    c64mem_store_all_ram(address, value);
}
