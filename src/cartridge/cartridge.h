// The cartridge in the expansion port: attaching and detaching images, the settings and the freeze button.
#pragma once

#include <string>

// Values above 0 are the hardware types of the CRT file format; the negative ones exist as raw images only, or stand
// for what a CRT file of hardware type 0 turns out to hold. The "CartridgeType" setting stores these numbers.
enum class cartridge_type {
    action_replay3 = -29,
    ieee488 = -11,
    ide64 = -7,
    generic_ultimax = -6,
    retro_replay = -5,
    super_snapshot4 = -4,
    generic_8k = -3,
    generic_16k = -2,
    none = -1,
    crt = 0, // whatever the file's header says
    action_replay = 1,
    kcs_power = 2,
    final3 = 3,
    simons_basic = 4,
    banked_16k = 5,
    expert = 6,
    banked_scrambled = 7,
    super_games = 8,
    action_power = 9,
    epyx_fastload = 10,
    westermann = 11,
    rex = 12,
    final1 = 13,
    magic_formel = 14,
    banked_by_store = 15,
    warpspeed = 16,
    banked_by_read = 17,
    zaxxon = 18,
    banked_8k = 19,
    super_snapshot5 = 20,
    comal80 = 21,
    structured_basic = 22,
    ross = 23,
    dela_ep64 = 24,
    dela_ep7x8 = 25,
    dela_ep256 = 26,
    rex_ep256 = 27,
    mikro_assembler = 28,
    action_replay4 = 30,
    stardos = 31,
};

// The effective type of the attached cartridge: for a CRT file the hardware in it, so never `crt`.
extern cartridge_type cartridge_memory_type;

[[nodiscard]] int cartridge_resources_init();
[[nodiscard]] int cartridge_cmdline_options_init();
void cartridge_init();
void cartridge_reset();

// Replaces the attached cartridge; a failure leaves the port empty. Type `none` or an empty name does nothing, but the
// Expert needs no file.
[[nodiscard]] int cartridge_attach_image(cartridge_type type, const std::string &file_name);
// The same for an image that the user chooses while the machine runs, who hears which file failed and why.
[[nodiscard]] int cartridge_attach_chosen_image(cartridge_type type, const std::string &file_name);
void cartridge_detach_image();

// The file the cartridge was attached from, or an empty string.
const std::string &cartridge_get_file_name();

// Makes the attached cartridge (or none) the one that saved settings name.
void cartridge_set_default();

// Saves the Expert's RAM as a CRT file; fails for every other type.
[[nodiscard]] int cartridge_save_image(const std::string &file_name);

// Whether the freeze button would do anything: a freezer is attached, or Isepic is switched on.
bool cartridge_can_freeze();
void cartridge_trigger_freeze();

// The port's NMI line.
void cartridge_trigger_nmi();
void cartridge_release_nmi();
