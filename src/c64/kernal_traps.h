// The trap tables of the KERNALs that Orba knows: the standard one and the free one that it starts on. A KERNAL gets
// the table whose check bytes it holds at every site; one that fits neither runs without traps.
#pragma once

#include "media/bus/serial.h"
#include "media/datasette/tape.h"

struct kernal_trap_table {
    const char *kernal; // for the log
    std::span<const rom_trap> serial;
    serial_trap_layout serial_layout;
    tape_init_parameters tape;
};

// The table for the KERNAL as it is now, before any trap is planted. Logs the choice when it differs from the last.
const kernal_trap_table &kernal_traps_choose();

// For a KERNAL that has just come in, with the traps out of the ROM: gives the serial bus and the tape the traps of
// the table that fits it. Does nothing before the machine has chosen its first table.
void kernal_traps_follow_new_kernal();

// Whether the KERNAL fits the standard table, and so behaves as the standard KERNAL does.
bool kernal_traps_fit_standard_kernal();
