// How the C64's two CIAs are wired. CIA1 ($DC00, on IRQ) has the keyboard and the control ports; CIA2 ($DD00, on NMI)
// has the VIC-II's bank, the serial bus and the user port.
#pragma once

#include "core/snapshot.h"
#include "core/types.h"

// These four treat CIA1, then CIA2.
void c64_cias_init();
void c64_cias_reset();
[[nodiscard]] int c64_cias_write_snapshot(snapshot &file);
[[nodiscard]] int c64_cias_read_snapshot(snapshot &file);

// The power line that feeds both TOD pins, and the CPU's clock rate.
void c64_cias_set_power_line(uint32_t hertz, uint32_t cycles_per_second);

uint8_t cia1_read(uint16_t address);
uint8_t cia1_peek(uint16_t address);
void cia1_store(uint16_t address, uint8_t value);

uint8_t cia2_read(uint16_t address);
uint8_t cia2_peek(uint16_t address);
void cia2_store(uint16_t address, uint8_t value);

// One pulse from the cassette, on CIA1's FLAG input.
void c64_pulse_tape_read();

// From the user port: an edge on CIA2's FLAG input, and a byte for its serial data register.
void cia2_set_flag();
void cia2_set_sdr(uint8_t value);
