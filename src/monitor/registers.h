// The registers of the 6502 behind a memory space.
#pragma once

#include "monitor/space.h"

#include <vector>

enum class monitor_register {
    a,
    x,
    y,
    pc,
    sp,
    status,  // can only be read
    foreign, // a register of some other processor: reads 0 and ignores what is stored
};

struct monitor_register_entry {
    const char *name;
    unsigned value;
    int bits;
    bool show_as_bits = false;
};

unsigned mon_6502_register_get(memspace space, monitor_register id);
void mon_6502_register_set(memspace space, monitor_register id, unsigned value);
void mon_6502_registers_print(memspace space);

// What a register view shows; empty for a drive that the machine lacks.
std::vector<monitor_register_entry> mon_6502_register_list_get(memspace space);

// Takes the entries of such a list back, all but the flags.
void mon_6502_register_list_set(memspace space, const std::vector<monitor_register_entry> &list);

monitor_address mon_program_counter(memspace space);

// Prints " line cycle" if the CPU shares its clock with a raster beam, and ends the line.
void mon_print_raster_position(memspace space);
