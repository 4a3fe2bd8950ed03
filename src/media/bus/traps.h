// KERNAL traps: BRK opcodes planted at the entries of the ROM's serial-bus and tape routines, whose work the
// emulator then does at once. The setting "VirtualDevices" plants and removes them all.
#pragma once

#include "core/types.h"

#include <array>
#include <span>

// One trap site. The trap list refers to rows and never copies them, so a row must outlive its place in the list.
struct rom_trap {
    const char *name;
    uint16_t address;
    uint16_t resume_address;
    std::array<uint8_t, 3> check_bytes; // what the ROM must hold at `address`
    bool (*handler)();                  // false declines: the ROM's own routine runs
    uint8_t (*read)(uint16_t address);
    void (*store)(uint16_t address, uint8_t value);
};

void traps_init();
[[nodiscard]] int traps_resources_init();
[[nodiscard]] int traps_cmdline_options_init();

void traps_add(const rom_trap &trap);
int traps_remove(const rom_trap &trap);

// Whether the ROM holds the check bytes of every row, so that the table was made for this KERNAL. Reads the ROM as
// it stands: ask while no trap is planted.
bool traps_fit(std::span<const rom_trap> table);

// Whether the trap's BRK is in the ROM now: not so with another KERNAL, or while "VirtualDevices" is off.
bool traps_is_planted(const rom_trap &trap);

// For the CPU, at a BRK in the KERNAL with its registers in `maincpu_registers`. Gives -1 for a plain BRK, 0 when
// the trap has done the work, or else the three bytes to execute in its place, the first one lowest.
int traps_dispatch();
