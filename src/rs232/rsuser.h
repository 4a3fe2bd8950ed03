// The RS232 interface on the user port, where software times the bits: it turns the transmit line's levels into bytes
// for the host, and the host's bytes into levels. The machine starts and resets it, but connects none of its lines.
#pragma once

#include "core/types.h"

constexpr uint8_t rsuser_receive_line = 0x01;
constexpr uint8_t rsuser_rts = 0x02;
constexpr uint8_t rsuser_dtr = 0x04;
constexpr uint8_t rsuser_carrier = 0x10;
constexpr uint8_t rsuser_clear_to_send = 0x40;

[[nodiscard]] int rsuser_resources_init();
[[nodiscard]] int rsuser_cmdline_options_init();

// The callbacks announce a start bit, and a whole byte with its bits reversed as a shift register has them.
void rsuser_init(uint32_t cycles_per_second, void (*start_bit)(), void (*byte_received)(uint8_t));

// The same with the C64's clock and its CIA2.
void c64_rsuser_init();
void rsuser_reset();

uint8_t rsuser_read_lines();
void rsuser_set_transmit_line(bool level);

// The host's device is opened when DTR falls.
void rsuser_write_control_lines(uint8_t lines);
