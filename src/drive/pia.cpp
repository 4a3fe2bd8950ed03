/*
 * Gives the drive a two-port PIA whose registers are picked by the two lowest address bits and so
 * repeat every four bytes. Bit 2 of a port's control register decides whether the port's other
 * address reaches its data or its direction register. Port A exchanges its levels with the
 * parallel cable, and the computer's strobe appears as a flag in its control register.
 */
#include "drive/pia.h"

#include "chips/port.h"
#include "drive/context.h"
#include "drive/parallel_cable.h"

namespace
{

constexpr uint16_t address_control = 0x01;
constexpr uint16_t address_port_b = 0x02;

constexpr uint8_t control_selects_output = 0x04; // rather than the direction register
constexpr uint8_t control_c2_pulses = 0x28;
constexpr uint8_t control_c1_flag = 0x80;

drive_pia::port &port_at(drive_pia &pia, uint16_t address)
{
    return (address & address_port_b) ? pia.b : pia.a;
}

} // namespace

bool drive_pia_is_fitted(const drive_state &state)
{
    const drive_board board = state.model->board;
    return state.parallel_cable == parallel_cable_dolphin_dos3 &&
           (board == drive_board::d1541 || board == drive_board::d1571);
}

uint8_t drive_pia_read(drive_context &drive, uint16_t address)
{
    drive_pia::port &port = port_at(drive.pia, address);
    if (address & address_control)
        return port.control;
    if (!(port.control & control_selects_output))
        return port.direction;

    const bool handshake = (port.control & control_c2_pulses) == control_c2_pulses;
    const uint8_t inputs = (address & address_port_b) ? 0xff : parallel_cable_drive_read(handshake);
    // Reading the data acknowledges the strobe. Reads of the control or direction register have
    // returned by now and leave the flag set.
    port.control &= ~control_c1_flag;
    return port_merge(port.output, port.direction, inputs);
}

void drive_pia_store(drive_context &drive, uint16_t address, uint8_t value)
{
    drive_pia::port &port = port_at(drive.pia, address);
    if (address & address_control) {
        port.control = value;
        return;
    }

    const bool to_output = port.control & control_selects_output;
    (to_output ? port.output : port.direction) = value;
    // A new direction can change port A's levels as much as a new output, so either goes to the
    // cable. No write strobes.
    if (!(address & address_port_b))
        parallel_cable_drive_write(to_output ? value : port_levels(port.output, value), false, drive.state.index);
}

void drive_pia_signal_ca1(drive_pia &pia)
{
    pia.a.control |= control_c1_flag;
}
