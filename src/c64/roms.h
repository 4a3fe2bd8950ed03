// The C64's three ROMs: their images, and loading, recognising and patching them.
#pragma once

#include "core/types.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

constexpr uint16_t c64_basic_address = 0xa000;
constexpr uint16_t c64_chargen_address = 0xd000;
constexpr uint16_t c64_kernal_address = 0xe000;

constexpr size_t c64_basic_size = 0x2000;
constexpr size_t c64_chargen_size = 0x1000;
constexpr size_t c64_kernal_size = 0x2000;

extern std::array<uint8_t, c64_basic_size> c64_basic_rom;
extern std::array<uint8_t, c64_chargen_size> c64_chargen_rom;
extern std::array<uint8_t, c64_kernal_size> c64_kernal_rom;

// The KERNAL that the CPU executes, with the traps in it. Data reads see the clean image.
extern std::array<uint8_t, c64_kernal_size> c64_kernal_trap_rom;

// Whichever ROM lies at the address; elsewhere reads give 0 and stores are ignored.
uint8_t c64rom_read(uint16_t address);
void c64rom_store(uint16_t address, uint8_t value);

// The same for the KERNAL's trap copy.
uint8_t c64rom_trap_read(uint16_t address);
void c64rom_trap_store(uint16_t address, uint8_t value);

// Page handlers, which the CPU's loop passes by (c64/fast_paths.h): they may do no more than read.
uint8_t c64rom_basic_read(uint16_t address);
uint8_t c64rom_chargen_read(uint16_t address);
uint8_t c64rom_kernal_read(uint16_t address);

// The names of the three ROMs, their membership in ROM sets, and "KernalRev".
[[nodiscard]] int c64rom_resources_init();

// Powers the memory up and loads the ROMs that the settings name. Until then every load succeeds and does nothing.
[[nodiscard]] int c64rom_init();

// A load that fails leaves the old image in place and says why in `why`, in words that follow the file's name.
[[nodiscard]] int c64rom_load_kernal(const std::string &name, std::string *why = nullptr);
[[nodiscard]] int c64rom_load_basic(const std::string &name, std::string *why = nullptr);
[[nodiscard]] int c64rom_load_chargen(const std::string &name, std::string *why = nullptr);

// A cartridge's own KERNAL. No file can replace it until it is released, which reloads the one named by "KernalName".
void c64rom_install_kernal(std::span<const uint8_t, c64_kernal_size> image);
void c64rom_release_kernal();

// The images of a snapshot.
void c64rom_restore(std::span<const uint8_t, c64_kernal_size> kernal, std::span<const uint8_t, c64_basic_size> basic,
                    std::span<const uint8_t, c64_chargen_size> chargen);

// Turns the KERNAL into another revision (a number, or "sx"), with the bytes of the system file "kernal-rev<N>".
int kernal_patch(const std::string &revision);
