// The two control ports, numbered 1 and 2. Like the keyboard, they follow the host after a random delay.
#pragma once

#include "core/snapshot.h"
#include "core/types.h"

#include <array>
#include <span>

constexpr uint8_t joystick_up = 0x01;
constexpr uint8_t joystick_down = 0x02;
constexpr uint8_t joystick_left = 0x04;
constexpr uint8_t joystick_right = 0x08;
constexpr uint8_t joystick_fire = 0x10;

// [0] is the port that changed last; [1] and [2] are the active lines of the two ports.
using joystick_values = std::array<uint8_t, 3>;

// What CIA1 sees.
extern joystick_values joystick_visible_values;

void joystick_init();
// A change that is on its way when the machine resets arrives within the same delay after it.
void joystick_reset();

// What the host has last made of the port.
uint8_t joystick_get_port(int port);

// Changes from the host. They are ignored while the event history plays back.
void joystick_set_port(int port, uint8_t value);
void joystick_set_bits(int port, uint8_t bits);   // also releases the opposite directions
void joystick_clear_bits(int port, uint8_t mask); // keeps the bits of the mask

// What keys do to a port: the lines they press, which release the opposite directions, and those they release.
struct joystick_lines {
    uint8_t pressed = 0;
    uint8_t released = 0;
};

// The lines whose state after the change does not depend on the state before it.
uint8_t joystick_lines_decided(const joystick_lines &change);

// Keys that move the port, in their turn among the keys (keyboard_move_joystick). It and the next two take effect at
// once.
void joystick_move_by_key(int port, const joystick_lines &change);
void joystick_clear_port(int port);
void joystick_play_event(std::span<const uint8_t> data);

[[nodiscard]] int joystick_write_snapshot_module(snapshot &s);
[[nodiscard]] int joystick_read_snapshot_module(snapshot &s);
