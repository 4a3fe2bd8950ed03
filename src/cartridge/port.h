// The expansion port as the devices in it use it: they claim the ROML and ROMH lines, and drive EXROM and GAME.
#pragma once

#include "core/types.h"

#include <string_view>

struct cartridge_port_user {
    std::string_view name{}; // what the user reads when this device is in the way of another
    bool uses_roml = false;
    bool uses_romh = false;
};

// Fails, with a message, when another device holds one of the lines.
[[nodiscard]] int cartridge_port_claim(const cartridge_port_user &user);
void cartridge_port_release(const cartridge_port_user &user);
void cartridge_port_report_conflict(const char *resource, std::string_view holder);

// False while the configuration file and the command line are read. Until the machine exists a device only notes its
// settings, which may therefore come in any order.
extern bool cartridge_port_powered;

// A hard reset, after a change of hardware that the running machine cannot follow.
void cartridge_port_restart_machine();

// The state of the port in one byte, much as the freezers' control registers have it: one of the four memory maps,
// plus flags and a bank.
using cartridge_mode = unsigned;

constexpr cartridge_mode mode_8k = 0;      // EXROM
constexpr cartridge_mode mode_16k = 1;     // EXROM and GAME
constexpr cartridge_mode mode_off = 2;     // neither
constexpr cartridge_mode mode_ultimax = 3; // GAME
constexpr cartridge_mode mode_game = 0x01;
constexpr cartridge_mode mode_no_exrom = 0x02;
constexpr cartridge_mode mode_lines = mode_game | mode_no_exrom;
constexpr cartridge_mode mode_hidden_from_vic = 0x04; // in the VIC-II's mode: no Ultimax in either half of the cycle
constexpr cartridge_mode mode_ram = 0x20;
constexpr cartridge_mode mode_release_nmi = 0x40;

// Banks 0 to 3, for ROML and ROMH alike.
constexpr cartridge_mode mode_bank(unsigned bank)
{
    return bank << 3;
}

// Sets the mode for the VIC-II's and the CPU's half of the cycle. `after_write` marks a change that a CPU store causes,
// whose cycle is not over yet.
void cartridge_set_config(cartridge_mode vic_mode, cartridge_mode cpu_mode, bool after_write);

// The usual cases, with the same lines in both halves of the cycle.
void cartridge_set_mode(cartridge_mode mode);
void cartridge_set_mode_after_write(cartridge_mode mode);

// These change what they name and nothing else.
void cartridge_set_lines(cartridge_mode lines);
void cartridge_set_exrom(bool asserted);
void cartridge_set_roml_bank(unsigned bank);
void cartridge_set_romh_bank(unsigned bank);
void cartridge_set_banks(unsigned bank);
