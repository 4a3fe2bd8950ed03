/*
 * Turns the host's mouse position and buttons into what a program sees on a control port. The 1351
 * passes the position on to the POT lines, the NEOS mouse hands out movement nibble by nibble as
 * the computer toggles the fire line, and the Amiga mouse advances two quadrature signals as the
 * port is read. The selected kind also decides how the right button is reported. `mouse_init` has
 * to run before a NEOS transfer, which needs its alarm.
 */
#include "c64/mouse.h"

#include "c64/input_host.h"
#include "c64/joystick.h"
#include "core/cmdline.h"
#include "core/machine_state.h"
#include "core/resources.h"

#include <array>

namespace
{

int mouse_enabled;
int mouse_port = 1;
int mouse_type;
bool right_button_down;

// The computer clocks the NEOS mouse through the fire line, and reads a nibble after each of four edges.
enum class neos_phase { idle, x_high, x_low, y_high, y_low, done };
constexpr uint8_t neos_strobe = joystick_fire;
constexpr cpu_clock neos_timeout = 100;

// The last positions outlive a transfer, since the next movement is measured from them. The deltas
// stay fixed until another transfer starts.
struct neos_mouse {
    neos_phase phase = neos_phase::idle;
    // All lines high, so that a first store with fire low counts as a falling edge.
    uint8_t last_store = 0xff;
    uint8_t last_x = 0;
    uint8_t last_y = 0;
    uint8_t delta_x = 0;
    uint8_t delta_y = 0;
    alarm_entry *alarm = nullptr;
} neos;

struct quadrature_axis {
    uint8_t last_position = 0;
    uint8_t counter = 0;
} amiga_x, amiga_y;

bool is_1351()
{
    return mouse_kind{mouse_type} == mouse_kind::proportional_1351;
}

void set_line(uint8_t line, bool active)
{
    // Setting takes the line itself, clearing takes a mask with every bit but the line's.
    if (active)
        joystick_set_bits(mouse_port, line);
    else
        joystick_clear_bits(mouse_port, static_cast<uint8_t>(~line));
}

// Half of the movement since the last call. Host positions wrap at $80.
int neos_movement(uint8_t &last, uint8_t now)
{
    // From $7E to $02 the difference is -$7C, and adding $80 makes it 4. From $02 to $7E it is
    // $7C, which becomes $FC, or -4 as a signed byte. One correction thus serves both directions,
    // and the shift below halves the results to 2 and -2.
    const bool wrapped = (last > 0x6f && now < 0x10) || (last < 0x10 && now > 0x6f);
    const auto movement = static_cast<int8_t>(now - last + (wrapped ? 0x80 : 0));
    last = now;
    return movement >> 1;
}

void on_neos_timeout(cpu_clock, void *)
{
    // The alarm fires once per transfer. This handler is the only way back to `idle`, without
    // which no new transfer could begin.
    alarm_unset(neos.alarm);
    neos.phase = neos_phase::idle;
}

// Steps the axis one phase toward the position, by the shorter way round, and returns its Gray code on bits 0 and 2.
unsigned follow(quadrature_axis &axis, uint8_t position)
{
    // Neighbouring codes differ in one bit, the last and the first included. The counter's wrap
    // from 255 to 0 does not break the sequence, because 256 is a multiple of 4.
    constexpr std::array<uint8_t, 4> gray_code{0, 1, 5, 4};
    const int distance = position - axis.last_position;
    if (distance > 0)
        axis.counter += distance < 128 ? 1 : -1;
    else if (distance < 0)
        axis.counter += -distance < 128 ? -1 : 1;
    axis.last_position = position;
    return gray_code[axis.counter % gray_code.size()];
}

} // namespace

int mouse_resources_init()
{
    // `Mousetype` holds the enumerator's number and is limited by the last one, so reordering or
    // extending `mouse_kind` affects this setting.
    const int result = resources_register_int_table({
        {"Mouse", 0, &mouse_enabled, resource_switch()},
        {"Mouseport", 1, &mouse_port, resource_range(1, 2)},
        {"Mousetype", 0, &mouse_type, resource_range(0, static_cast<int>(mouse_kind::amiga))},
    });
    return result < 0 ? result : mouse_os2_resources_init();
}

int mouse_cmdline_options_init()
{
    const int result = cmdline_register_options({
        option_set("-mouse", "Mouse", 1, text_id::help_mouse_on),
        option_set("+mouse", "Mouse", 0, text_id::help_mouse_off),
        option_value("-mouseport", "Mouseport", text_id::param_value, text_id::help_mouse_port),
        option_value("-mousetype", "Mousetype", text_id::param_value, text_id::help_mouse_type),
    });
    return result < 0 ? result : mouse_os2_cmdline_options_init();
}

void mouse_init()
{
    neos.alarm = alarm_new(maincpu_alarm_context, "NEOSMOUSEAlarm", on_neos_timeout);
}

bool mouse_is_enabled()
{
    return mouse_enabled != 0;
}

bool mouse_is_attached(mouse_kind kind, int port)
{
    return mouse_enabled != 0 && mouse_kind{mouse_type} == kind && mouse_port == port;
}

void mouse_set_left_button(bool pressed)
{
    set_line(joystick_fire, pressed);
}

// The 1351 shows this button on the joystick's up line at once. For the other kinds it is only
// remembered, and POT X reports it when read.
void mouse_set_right_button(bool pressed)
{
    if (is_1351())
        set_line(joystick_up, pressed);
    else
        right_button_down = pressed;
}

uint8_t mouse_read_pot_x()
{
    if (is_1351())
        return mouse_os2_get_x();
    return right_button_down ? 0xff : 0;
}

uint8_t mouse_read_pot_y()
{
    return is_1351() ? mouse_os2_get_y() : 0xff;
}

void mouse_store_neos(uint8_t value)
{
    const bool falling = neos.last_store & ~value & neos_strobe;
    const bool rising = ~neos.last_store & value & neos_strobe;
    neos.last_store = value;

    if (neos.phase == neos_phase::idle && falling) {
        // Both axes are sampled at the first edge, so that all four nibbles describe the same
        // moment. A halved X movement of 2 is stored as $FE and goes out as $F, then $E.
        neos.delta_x = static_cast<uint8_t>(-neos_movement(neos.last_x, mouse_os2_get_x()));
        neos.delta_y = static_cast<uint8_t>(neos_movement(neos.last_y, mouse_os2_get_y()));
        neos.phase = neos_phase::x_high;
    } else if (neos.phase == neos_phase::x_high && rising) {
        neos.phase = neos_phase::x_low;
    } else if (neos.phase == neos_phase::x_low && falling) {
        neos.phase = neos_phase::y_high;
    } else if (neos.phase == neos_phase::y_high && rising) {
        neos.phase = neos_phase::y_low;
        // The return to idle is timed from the start of the last nibble.
        alarm_set(neos.alarm, maincpu_clock + neos_timeout);
    } else if (neos.phase == neos_phase::y_low) {
        // No edge is needed here: whatever is stored next ends the last nibble.
        neos.phase = neos_phase::done;
    }
}

uint8_t mouse_read_neos()
{
    // The upper four bits are always set, so the AND leaves those lines alone. Outside a transfer
    // $FF leaves the whole port unchanged.
    switch (neos.phase) {
    case neos_phase::x_high: return 0xf0 | neos.delta_x >> 4;
    case neos_phase::x_low: return 0xf0 | neos.delta_x;
    case neos_phase::y_high: return 0xf0 | neos.delta_y >> 4;
    case neos_phase::y_low: return 0xf0 | neos.delta_y;
    default: return 0xff;
    }
}

uint8_t mouse_read_amiga()
{
    // Each read moves an axis by one step at most, however far the mouse went. X lands on bits 1
    // and 3, Y on bits 0 and 2: codes 5 and 1 give $FB.
    const unsigned x = follow(amiga_x, mouse_os2_get_x());
    const unsigned y = follow(amiga_y, static_cast<uint8_t>(-mouse_os2_get_y()));
    return static_cast<uint8_t>(0xf0 | x << 1 | y);
}
