/*
 * Models the CPU port's two registers, the levels read back from its pins and the slow discharge
 * of bits 6 and 7. A store first settles the floating pins, then records the register and calls
 * c64mem_update_config() if its value has changed. c64_update_processor_port() turns both
 * registers into the cached values that reads return, and passes motor and write line changes to
 * the datasette. Reads apply the discharge by comparing clocks, so no event has to be scheduled
 * for it.
 */
#include "c64/processor_port.h"

#include "c64/memory.h"
#include "core/machine_state.h"
#include "media/datasette/datasette.h"

#include <optional>

processor_port_state c64_processor_port;

namespace
{

constexpr uint16_t direction_address = 0x0000;

constexpr uint8_t tape_write_pin = 0x08;
constexpr uint8_t tape_sense_pin = 0x10;
constexpr uint8_t tape_motor_pin = 0x20; // low runs the motor
constexpr uint8_t first_floating_pin = 0x40;
constexpr uint8_t pulled_up_pins = 0x17;
constexpr uint8_t connected_pins = 0x3f;

constexpr cpu_clock fall_off_cycles = 350000;

bool tape_key_pressed = false;

// What the datasette was last told. It survives a reset.
std::optional<bool> last_motor;
std::optional<bool> last_write_level;

// Making a pin an output cancels its pending discharge. Making a charged pin an input starts the
// countdown, and later stores that leave it an input keep the first deadline.
void store_direction(uint8_t value)
{
    uint8_t bit = first_floating_pin;
    for (floating_pin &pin : c64_processor_port.floating) {
        if (value & bit) {
            pin.fall_off_pending = false;
        } else if (pin.charged && !pin.fall_off_pending) {
            pin.fall_off_pending = true;
            pin.fall_off_clock = maincpu_clock + fall_off_cycles;
        }
        bit <<= 1;
    }
}

void store_data(uint8_t value)
{
    uint8_t bit = first_floating_pin;
    for (floating_pin &pin : c64_processor_port.floating) {
        // Driving the pin low later leaves `charged` set, but the output latch then holds 0 and
        // data_read already shows the low level.
        if (c64_processor_port.direction & value & bit)
            pin.charged = true;
        bit <<= 1;
    }
}

void discharge(floating_pin &pin)
{
    pin.charged = false;
    pin.fall_off_pending = false;
}

} // namespace

void c64_processor_port_reset()
{
    c64_processor_port = {.data = connected_pins, .data_read = connected_pins, .output_latch = connected_pins};
}

uint8_t c64_processor_port_read(uint16_t address)
{
    if (address == direction_address)
        return c64_processor_port.direction_read;
    uint8_t value = c64_processor_port.data_read;
    uint8_t bit = first_floating_pin;
    for (floating_pin &pin : c64_processor_port.floating) {
        if (pin.fall_off_pending && pin.fall_off_clock < maincpu_clock)
            discharge(pin);
        if (!pin.charged)
            value &= ~bit;
        bit <<= 1;
    }
    return value;
}

void c64_processor_port_store(uint16_t address, uint8_t value)
{
    const bool is_direction = address == direction_address;
    // These run even when the value is unchanged, since storing the same 1 again recharges a pin.
    if (is_direction)
        store_direction(value);
    else
        store_data(value);
    uint8_t &reg = is_direction ? c64_processor_port.direction : c64_processor_port.data;
    if (reg != value) {
        reg = value;
        c64mem_update_config();
    }
}

void c64_update_processor_port()
{
    processor_port_state &port = c64_processor_port;
    // With direction $2F, data $37 and the latch at $3F, the port reads back $37 and the motor is
    // off. A pressed tape key pulls the sense input low, which gives $27.
    const uint8_t driven_high = port.data & port.direction;
    const uint8_t not_driven_low = port.data | ~port.direction;
    const uint8_t pulled_down = (tape_motor_pin | (tape_key_pressed ? tape_sense_pin : 0)) & ~port.direction;
    // An input pin keeps the level last driven on it, which is how bits 6 and 7 can still read 1
    // until their charge is gone.
    port.output_latch = (port.output_latch & ~port.direction) | driven_high;
    port.data_read = not_driven_low & (port.output_latch | pulled_up_pins) & ~pulled_down;
    port.direction_read = port.direction;

    // An empty optional differs from both levels, so the first call informs the datasette in
    // either case.
    if (const bool motor = !(driven_high & tape_motor_pin); motor != last_motor) {
        last_motor = motor;
        datasette_set_motor(motor);
    }
    if (const bool level = not_driven_low & tape_write_pin; level != last_write_level) {
        last_write_level = level;
        datasette_toggle_write_bit(level);
    }
}

// A fall-off clock that the rebase would take below zero has long passed.
void c64_processor_port_clock_overflow(cpu_clock amount)
{
    for (floating_pin &pin : c64_processor_port.floating) {
        if (pin.fall_off_pending && pin.fall_off_clock < amount)
            discharge(pin);
        pin.fall_off_clock -= amount;
    }
}

void c64_set_tape_sense(bool key_pressed)
{
    tape_key_pressed = key_pressed;
    c64mem_update_config();
}
