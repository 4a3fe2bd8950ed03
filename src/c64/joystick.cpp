/*
 * Keeps two copies of the joystick lines: pending_values, which the host changes, and
 * joystick_visible_values, which is what snapshots and events record. A host change goes into the
 * first copy and reaches the second through an alarm, at the clock that input_arrival_clock gives;
 * keys take the same path without the delay. While events are played back, the host's changes are
 * dropped and joystick_play_event fills both copies.
 */
#include "c64/joystick.h"

#include "c64/input_host.h"
#include "c64/keyboard.h"
#include "core/byte_reader.h"
#include "core/control/event.h"
#include "core/machine_state.h"

joystick_values joystick_visible_values;

namespace
{

constexpr const char *module_name = "JOYSTICK";

joystick_values pending_values;
alarm_entry *joystick_alarm;

void on_joystick_alarm(cpu_clock, void *)
{
    alarm_unset(joystick_alarm);
    joystick_visible_values = pending_values;
    event_record(event_type::joystick_values, joystick_visible_values);
}

bool is_port(int port)
{
    return port == 1 || port == 2;
}

bool host_may_change(int port)
{
    return is_port(port) && !event_is_playing_back();
}

void change_pending(int port, unsigned value)
{
    // Element 0 names the port changed last and the lines start at element 1, so the port must be
    // 1 or 2.
    pending_values[0] = static_cast<uint8_t>(port);
    pending_values[port] = static_cast<uint8_t>(value);
}

void change_after_delay(int port, unsigned value)
{
    change_pending(port, value);
    // A further change before the alarm goes off sets it anew, and both then arrive together.
    alarm_set(joystick_alarm, input_arrival_clock());
}

unsigned opposite_directions(unsigned bits)
{
    // Up and left lie one bit below down and right, so 0x05 gives 0x0a.
    return (bits & (joystick_up | joystick_left)) << 1 | (bits & (joystick_down | joystick_right)) >> 1;
}

} // namespace

void joystick_init()
{
    joystick_alarm = alarm_new(maincpu_alarm_context, "Joystick", on_joystick_alarm);
    joystick_os2_init();
}

void joystick_reset()
{
    // A change still on its way gets a new arrival clock after the reset.
    if (joystick_alarm->pending_index >= 0)
        alarm_set(joystick_alarm, input_arrival_clock());
}

uint8_t joystick_get_port(int port)
{
    return pending_values[port];
}

void joystick_set_port(int port, uint8_t value)
{
    // An unchanged value is dropped, so that it neither sets nor postpones the alarm.
    if (host_may_change(port) && value != pending_values[port])
        change_after_delay(port, value);
}

void joystick_set_bits(int port, uint8_t bits)
{
    if (host_may_change(port))
        change_after_delay(port, (pending_values[port] | bits) & ~opposite_directions(bits));
}

void joystick_clear_bits(int port, uint8_t mask)
{
    // The mask has the bits to keep, not those to clear: 0x0f leaves the four directions and lets
    // go of fire.
    if (host_may_change(port))
        change_after_delay(port, pending_values[port] & mask);
}

uint8_t joystick_lines_decided(const joystick_lines &change)
{
    return uint8_t(change.pressed | opposite_directions(change.pressed) | change.released);
}

void joystick_move_by_key(int port, const joystick_lines &change)
{
    if (!host_may_change(port))
        return;
    // A line that is both pressed and released ends up released, as that mask comes last.
    change_pending(port,
                   (pending_values[port] | change.pressed) & ~opposite_directions(change.pressed) & ~change.released);
    on_joystick_alarm(maincpu_clock, nullptr);
}

void joystick_clear_port(int port)
{
    if (!is_port(port))
        return;
    // Takes effect at once, without an event, and during playback too.
    change_pending(port, 0);
    joystick_visible_values = pending_values;
}

void joystick_play_event(std::span<const uint8_t> data)
{
    byte_reader{data}.read(pending_values);
    joystick_visible_values = pending_values;
}

int joystick_write_snapshot_module(snapshot &s)
{
    snapshot_module module = snapshot_module_create(s, module_name, 1, 0);
    snapshot_module_write_byte_array(module, joystick_visible_values);
    return snapshot_module_close(module);
}

int joystick_read_snapshot_module(snapshot &s)
{
    std::optional<snapshot_module> module = snapshot_module_open(s, module_name);
    // A snapshot without the module is no error; the lines stay as they are.
    if (!module)
        return 0;
    snapshot_module_read_byte_array(*module, joystick_visible_values);
    return snapshot_module_close(*module);
}
