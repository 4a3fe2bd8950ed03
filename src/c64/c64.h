// The C64 as a whole: the order in which its parts register, start, reset and end, and what the generic layers ask of
// a machine.
#pragma once

#include "c64/machine_snapshot.h"
#include "c64/timing.h"
#include "core/log.h"
#include "core/types.h"

extern log_source c64_log;

[[nodiscard]] int c64_register_resources();
[[nodiscard]] int c64_register_options();
[[nodiscard]] int c64_init();
void c64_reset();

// Detaches tape and cartridge, and has the RAM expansions write their images back.
void c64_shutdown();

// The type byte of the headers that the tape traps build: a program that loads at its own address.
constexpr uint8_t machine_tape_header_type()
{
    return 3;
}
