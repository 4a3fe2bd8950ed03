#include "drive/ieee488_bus.h"

#include "core/machine_state.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "drive/wiring.h"
#include "media/bus/ieee488_device.h"

namespace
{

using enum ieee488_line;

constexpr size_t party_count = 4;
constexpr size_t line_count = 5;

// In the status words of the virtual devices.
constexpr int status_errors = 0x00ff;
constexpr int status_end_of_file = 0x0040;
constexpr int status_role = 0xf000;
constexpr int role_listener = 0x2000;
constexpr int role_talker = 0x4000;

// What the emulated device is waiting for.
enum class ieee488_state {
    wait_atn,
    in1,     // DAV, to take a byte
    in2,     // the talker to release DAV
    old_pet, // a listener to show up, which the earliest PETs do late
    out1,    // the listeners to be ready
    out1a,   // them to start on the byte
    out2,    // them to accept it
};

struct ieee488_bus {
    std::array<uint8_t, party_count> data{0xff, 0xff, 0xff, 0xff};
    std::array<uint8_t, line_count> pulling{}; // a bit for each party that asserts the line
    bool device_answers = true;
    ieee488_state state = ieee488_state::wait_atn;
    int status = 0;
};

ieee488_bus bus;

// The device doesn't react to the edges that it makes itself.
void device_set(ieee488_line line, bool asserted)
{
    ieee488_bus_set_line(ieee488_party::device, line, asserted);
}

void device_release()
{
    ieee488_bus_release(ieee488_party::device);
    bus.status = 0;
    bus.state = ieee488_state::wait_atn;
}

void device_listen()
{
    ieee488_bus_release(ieee488_party::device);
    device_set(ndac, true);
    bus.state = ieee488_state::in1;
}

void take_byte()
{
    device_set(nrfd, true);
    const uint8_t byte = ~ieee488_bus_data();
    device_set(ndac, false);
    bus.status = ieee488_bus_is_asserted(atn) ? ieee488_device_attention(byte) : ieee488_device_send_byte(byte);
    bus.state = ieee488_state::in2;
}

// The byte stays the device's until it has been accepted, since ATN may cut the transfer short.
void offer_byte()
{
    uint8_t byte = 0;
    bus.status = ieee488_device_receive_byte(byte, true);
    ieee488_bus_set_data(ieee488_party::device, ~byte);
    device_set(eoi, bus.status & status_end_of_file);
    device_set(dav, true);
    bus.state = ieee488_state::out1a;
}

void finish_byte()
{
    ieee488_bus_release(ieee488_party::device);
    uint8_t byte = 0;
    bus.status = ieee488_device_receive_byte(byte, false);
    if (bus.status & status_errors)
        device_release();
    else
        bus.state = ieee488_state::out1;
}

void start_talking()
{
    if (ieee488_bus_is_asserted(nrfd))
        bus.state = ieee488_state::out1;
    else
        offer_byte();
}

void end_attention()
{
    const int role = (bus.status & status_errors) ? 0 : bus.status & status_role;
    if (role == role_listener)
        return;
    device_release();
    if (role != role_talker)
        return;
    if (ieee488_bus_is_asserted(ndac))
        start_talking();
    else
        bus.state = ieee488_state::old_pet;
}

struct transition {
    ieee488_state state;
    ieee488_line line;
    bool asserted;
    void (*action)();
};

// Besides these, ATN makes the device listen whatever it was doing.
constexpr transition transitions[] = {
    {ieee488_state::in1, atn, false, end_attention},
    {ieee488_state::in1, dav, true, take_byte},
    {ieee488_state::in2, dav, false, device_listen},
    {ieee488_state::in2, atn, false, device_release},
    {ieee488_state::old_pet, ndac, true, start_talking},
    {ieee488_state::old_pet, nrfd, true, offer_byte},
    {ieee488_state::out1, nrfd, false, offer_byte},
    {ieee488_state::out1a, nrfd, true, [] { bus.state = ieee488_state::out2; }},
    {ieee488_state::out1a, ndac, false, device_release},
    {ieee488_state::out2, ndac, false, finish_byte},
};

void tell_device(ieee488_line line, bool asserted)
{
    if (line == atn && asserted) {
        device_listen();
        return;
    }
    for (const transition &row : transitions) {
        if (row.state == bus.state && row.line == line && row.asserted == asserted) {
            row.action();
            return;
        }
    }
}

} // namespace

void ieee488_bus_set_virtual_devices(bool on)
{
    bus.device_answers = on;
}

void ieee488_bus_set_data(ieee488_party party, uint8_t levels)
{
    bus.data[static_cast<size_t>(party)] = levels;
}

uint8_t ieee488_bus_data()
{
    return bus.data[0] & bus.data[1] & bus.data[2] & bus.data[3];
}

void ieee488_bus_set_line(ieee488_party party, ieee488_line line, bool asserted)
{
    const bool was_asserted = ieee488_bus_is_asserted(line);
    uint8_t &pulling = bus.pulling[static_cast<size_t>(line)];
    const uint8_t bit = 1 << static_cast<int>(party);
    pulling = asserted ? pulling | bit : pulling & ~bit;
    if (was_asserted != (pulling != 0) && bus.device_answers && party != ieee488_party::device)
        tell_device(line, asserted);
}

bool ieee488_bus_is_asserted(ieee488_line line)
{
    return bus.pulling[static_cast<size_t>(line)] != 0;
}

void ieee488_bus_release(ieee488_party party)
{
    for (const ieee488_line line : {ndac, nrfd, dav, eoi})
        ieee488_bus_set_line(party, line, false);
    ieee488_bus_set_data(party, ieee488_data_released);
}

void cpu_set_atn(bool asserted)
{
    drivecpu_catch_up_all(maincpu_clock);
    if (asserted == ieee488_bus_is_asserted(atn))
        return;
    ieee488_bus_set_line(ieee488_party::computer, atn, asserted);
    for (drive_context &drive : drive_contexts()) {
        if (drive.state.enabled)
            drive_ieee_atn_changed(drive, asserted);
    }
}
