/*
 * Turns the switch position in `expert_mode` into memory lines and takes the machine over through
 * Ultimax. A reset while switched on is noted by a callback and acted on in the next
 * `expert_init_config`; an NMI enters Ultimax directly. There, stores to ROML fill the RAM, and
 * touching I/O-1 hides the cartridge again.
 */
#include "cartridge/expert.h"

#include "cartridge/descriptor.h"
#include "core/interrupt.h"
#include "core/machine_state.h"

#include <utility>

int expert_mode;

namespace
{

// Carries a reset from `expert_reset_hook` to `expert_init_config`, which clears it in the same
// step, so one reset gives one takeover.
bool expert_pending_start;

bool expert_is_on()
{
    return cartridge_memory_type == cartridge_type::expert && expert_mode == expert_mode_on;
}

void apply_mode()
{
    // On gives `mode_off` just as off does: the RAM stays out of sight until an NMI or reset.
    // Values outside 0 to 2 leave the lines alone.
    if (expert_mode >= 0 && expert_mode <= expert_mode_on)
        cartridge_set_mode(expert_mode == expert_mode_program ? mode_8k : mode_off);
}

// The RAM is ROML bank 0, where the monitor's "cart" bank finds it. In Ultimax it shows at $E000 too.
void expert_setup(const cartridge_image &image)
{
    cartridge_place_in_roml(image);
    // Without chips there is nothing to run yet, so the switch starts where the RAM can be filled.
    expert_mode = image.chips.empty() ? expert_mode_program : expert_mode_on;
}

void expert_store_ram(uint16_t address, uint8_t value)
{
    cartridge_memory.roml_banks[cartridge_offset(0, address)] = value;
}

void expert_reset_hook()
{
    expert_pending_start = expert_is_on();
}

void expert_init_config()
{
    interrupt_set_reset_callback(maincpu_interrupt_status, expert_reset_hook);
    if (std::exchange(expert_pending_start, false))
        cartridge_set_mode(mode_ultimax);
    else
        apply_mode();
}

void expert_nmi_hook()
{
    if (expert_is_on())
        cartridge_set_mode(mode_ultimax);
}

// The cartridge's program leaves Ultimax by touching I/O-1.
uint8_t expert_read_io1(uint16_t)
{
    if (expert_is_on())
        cartridge_set_mode(mode_off);
    return cartridge_open_bus();
}

void expert_store_io1(uint16_t, uint8_t)
{
    if (expert_is_on())
        cartridge_set_mode_after_write(mode_off);
}

constexpr cartridge_descriptor descriptors[] = {{
    .type = cartridge_type::expert,
    .user = {"Expert", true, true},
    .rom_size = 8 * kilobyte,
    .raw = raw_format::no_file,
    .crt = crt_exactly(1, 8 * kilobyte, crt_place_in_file_order),
    .setup = expert_setup,
    .reset_mode = mode_off,
    .init_config = expert_init_config,
    .nmi_taken = expert_nmi_hook,
    .read_romh = cartridge_roml_byte,
    .store_roml = expert_store_ram,
    .read_io1 = expert_read_io1,
    .store_io1 = expert_store_io1,
}};

} // namespace

constexpr cartridge_family expert_cartridges = descriptors;

void expert_set_mode(int mode)
{
    expert_mode = mode;
    // The position is kept even while another cartridge is attached, whose lines must not change.
    if (cartridge_memory_type == cartridge_type::expert)
        apply_mode();
}

int expert_save_image(const std::string &file_name)
{
    return cartridge_crt_save_expert(file_name, std::span{cartridge_memory.roml_banks}.first(cartridge_bank_size));
}
