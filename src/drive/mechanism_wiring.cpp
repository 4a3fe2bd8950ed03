// VIA 2 of the GCR drives: port A is the byte under the head, port B the motors, the LED and the sensors, CA2 enables
// BYTE READY and CB2 chooses between reading and writing.
#include "chips/port.h"
#include "core/heap.h"
#include "drive/context.h"
#include "drive/image.h"
#include "drive/rotation.h"
#include "drive/wiring.h"

namespace
{

constexpr uint8_t pb_stepper = 0x03;
constexpr uint8_t pb_motor = 0x04;
constexpr uint8_t pb_led = 0x08;
constexpr uint8_t pb_writable = 0x10;
constexpr uint8_t pb_zone = 0x60;
constexpr int pb_zone_shift = 5;
constexpr uint8_t pb_no_sync = 0x80;

constexpr uint8_t pcr_cb2_level = 0x20;

void set_active_bit(drive_state &state, uint8_t bit, bool on)
{
    state.byte_ready_active = (state.byte_ready_active & ~bit) | (on ? bit : 0);
}

uint8_t read_port_a(via_context &via, bool)
{
    drive_state &state = drive_of(via).state;
    drive_rotation_update_read_byte(state);
    state.byte_ready_level = false;
    return port_merge(via.registers[via_ora], via.registers[via_ddra], state.read_byte);
}

void store_port_a(via_context &via, uint8_t levels, bool)
{
    drive_state &state = drive_of(via).state;
    drive_rotate_disk(state);
    state.write_byte = levels;
    state.byte_ready_level = false;
}

uint8_t read_port_b(via_context &via)
{
    drive_state &state = drive_of(via).state;
    drive_rotate_disk(state);
    state.byte_ready_level = false;
    const uint8_t sync = drive_rotation_sync_found(state) ? 0 : pb_no_sync;
    return sync | (drive_writeprotect_sense(state) ? 0 : pb_writable);
}

void apply_port_b(drive_state &state, uint8_t levels, uint8_t changed)
{
    drive_led_set(state.led, (levels & pb_led) ? 1 : 0, state.clock);
    if (changed & pb_zone)
        drive_rotation_set_speed_zone((levels & pb_zone) >> pb_zone_shift, state);
    if (changed & pb_motor)
        set_active_bit(state, drive_motor_on, levels & pb_motor);
}

void store_port_b(via_context &via, uint8_t levels)
{
    drive_state &state = drive_of(via).state;

    // The stepper has power only while the spindle motor has, and follows only to a neighbouring phase.
    const int phase_step = (levels - via.old_port_b) & pb_stepper;
    if ((levels & pb_motor) && phase_step % 2 == 1)
        drive_move_head(phase_step == 1 ? +1 : -1, state);

    const uint8_t changed = levels ^ via.old_port_b;
    apply_port_b(state, levels, changed);
    state.byte_ready_level = false;

    // A drive may rest long on the track that it wrote, and the machine may not end in order.
    if ((changed & pb_motor) && !(levels & pb_motor))
        drive_gcr_data_writeback(state);
}

void apply_control_lines(via_context &via, uint8_t)
{
    drive_state &state = drive_of(via).state;
    set_active_bit(state, drive_byte_ready_enabled, via.ca2);
    state.read_mode = via.cb2;
}

void store_pcr(via_context &via, uint8_t value)
{
    const uint8_t changed = value ^ via.registers[via_pcr];
    if (changed != 0)
        apply_control_lines(via, value);
    if (changed & pcr_cb2_level) {
        drive_state &state = drive_of(via).state;
        drive_rotate_disk(state);
        drive_rotation_mode_changed(state);
    }
}

void reset(via_context &via)
{
    drive_of(via).state.led.status = 1;
    drive_update_ui_status();
}

} // namespace

void drive_via2_setup(drive_context &drive)
{
    via_context &via = drive.via2;
    drive_adopt_chip(drive, via);
    via.name = heap_format_string("Drive%dVia2", drive.state.index);
    via.module_names = {heap_format_string("VIA2D%d", drive.state.index)};
    via.hooks = {
        .restore_port_b = [](via_context &chip, uint8_t levels) { apply_port_b(drive_of(chip).state, levels, 0xff); },
        .restore_pcr = apply_control_lines,
        .store_port_a = store_port_a,
        .store_port_b = store_port_b,
        .store_pcr = store_pcr,
        .read_port_a = read_port_a,
        .read_port_b = read_port_b,
        .reset_hook = reset,
    };
}
