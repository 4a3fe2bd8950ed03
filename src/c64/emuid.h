// The identification block at $DFA0-$DFFF, by which a program can tell that it runs in an emulator.
#pragma once

#include "core/types.h"

constexpr uint16_t emuid_address = 0xdfa0;

// The setting "EmuID".
extern int emuid_enabled;

// The last byte alternates between $AA and $55, which no ROM or RAM would do.
uint8_t emuid_read(unsigned offset);
