/*
 * Records which device holds ROML and ROMH, and turns mode words into the GAME, EXROM, bank and
 * RAM settings of cartridge_config. Claims and modes are independent here: setting a mode does not
 * check who holds a line. Until the port is powered, the line setters store their values without
 * updating the memory map, and cartridge_set_config() does nothing.
 */
#include "cartridge/port.h"

#include "c64/memory.h"
#include "cartridge/cartridge.h"
#include "cartridge/memory.h"
#include "core/control/machine.h"
#include "core/machine_state.h"
#include "core/ui.h"
#include "video/vicii.h"

#include <string>

bool cartridge_port_powered;
cartridge_port_state cartridge_config;

namespace
{

// The names of the devices that hold the two lines; empty while a line is free.
struct {
    // The views do not own their text, so a user's name has to outlive its claim, as a string
    // literal does.
    std::string_view roml;
    std::string_view romh;
} cartridge_port_claims;

bool line_is_available(const char *line, std::string_view holder, const cartridge_port_user &user)
{
    if (holder.empty() || holder == user.name)
        return true;
    cartridge_port_report_conflict(line, holder);
    return false;
}

bool cartridge_port_check(const cartridge_port_user &user)
{
    return (!user.uses_roml || line_is_available("ROML", cartridge_port_claims.roml, user)) &&
           (!user.uses_romh || line_is_available("ROMH", cartridge_port_claims.romh, user));
}

void set_holder(const cartridge_port_user &user, std::string_view holder)
{
    if (user.uses_roml)
        cartridge_port_claims.roml = holder;
    if (user.uses_romh)
        cartridge_port_claims.romh = holder;
}

} // namespace

// The lines are checked before either is taken, so a failed claim leaves the table as it was. A
// second claim under the same name succeeds.
int cartridge_port_claim(const cartridge_port_user &user)
{
    if (!cartridge_port_check(user))
        return -1;
    set_holder(user, user.name);
    return 0;
}

// The holder is not compared, so this is for a device whose own claim succeeded.
void cartridge_port_release(const cartridge_port_user &user)
{
    set_holder(user, {});
}

void cartridge_port_report_conflict(const char *resource, std::string_view holder)
{
    // A string_view need not end in a null character, which %s relies on; hence the copy.
    ui_error("Resource %s blocked by %s.", resource, std::string{holder}.c_str());
}

void cartridge_port_restart_machine()
{
    if (cartridge_port_powered)
        machine_request_reset(reset_mode::hard);
}

void cartridge_set_config(cartridge_mode vic_mode, cartridge_mode cpu_mode, bool after_write)
{
    // The first reset sets the lines that the machine starts with.
    if (!cartridge_port_powered)
        return;

    // The VIC-II has to be brought up to this moment under the old mode, so this precedes every
    // change below.
    vicii_catch_up(after_write ? maincpu_rmw_flag + 1 : 0);

    cartridge_set_banks((cpu_mode >> 3) & 3);
    cartridge_config.ram_enabled = cpu_mode & mode_ram;
    // This updates the memory map, so the bank and the RAM flag have to be in place by now.
    cartridge_set_lines(cpu_mode);
    if (cpu_mode & mode_release_nmi)
        cartridge_release_nmi();

    cartridge_config.ultimax_phi1 = (vic_mode & mode_lines) == mode_ultimax;
    cartridge_config.ultimax_phi2 = (cpu_mode & mode_lines) == mode_ultimax && !(vic_mode & mode_hidden_from_vic);
    vicii_update_fetch_pointers_now();
}

void cartridge_set_mode(cartridge_mode mode)
{
    cartridge_set_config(mode & mode_lines, mode, false);
}

void cartridge_set_mode_after_write(cartridge_mode mode)
{
    cartridge_set_config(mode & mode_lines, mode, true);
}

void cartridge_set_lines(cartridge_mode lines)
{
    // GAME comes first because setting EXROM updates the memory map. The EXROM bit is inverted:
    // mode_off, which is 2, leaves both lines released.
    cartridge_config.game = lines & mode_game;
    cartridge_set_exrom(!(lines & mode_no_exrom));
}

void cartridge_set_exrom(bool asserted)
{
    cartridge_config.exrom = asserted;
    if (cartridge_port_powered)
        c64mem_update_config();
}

void cartridge_set_roml_bank(unsigned bank)
{
    cartridge_config.roml_bank = bank;
}

void cartridge_set_romh_bank(unsigned bank)
{
    cartridge_config.romh_bank = bank;
}

void cartridge_set_banks(unsigned bank)
{
    cartridge_config.roml_bank = bank;
    cartridge_config.romh_bank = bank;
}
