// The 6510's own I/O port at $00 and $01. Bits 0-2 choose the memory configuration; bits 3-5 are the datasette's
// write, sense and motor lines; bits 6 and 7 are not connected.
#pragma once

#include "core/types.h"

#include <array>

// The charge on an unconnected pin keeps a 1 for a while after the pin has become an input.
struct floating_pin {
    bool charged = false;
    bool fall_off_pending = false;
    cpu_clock fall_off_clock = 0;
};

struct processor_port_state {
    uint8_t direction = 0;
    uint8_t data = 0;
    uint8_t direction_read = 0;
    uint8_t data_read = 0;
    uint8_t output_latch = 0;             // the level last driven on each pin
    std::array<floating_pin, 2> floating; // bits 6 and 7
};

extern processor_port_state c64_processor_port;

void c64_processor_port_reset();

// Address 0 or 1.
uint8_t c64_processor_port_read(uint16_t address);
void c64_processor_port_store(uint16_t address, uint8_t value);

// Works out what the port reads back, and tells the datasette of changed lines.
void c64_update_processor_port();

void c64_processor_port_clock_overflow(cpu_clock amount);

void c64_set_tape_sense(bool key_pressed);
