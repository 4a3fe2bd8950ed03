/*
 * Runs a tape image as a recorder whose motor and keys the machine and the user work. One alarm on
 * the CPU clock paces playing and winding: each time it goes off, the next piece of a gap is
 * fetched and the alarm is set for its end. Recording needs no alarm, as the time between two
 * rising edges of the write line becomes a record in the image. Keys enter through
 * `datasette_control`, which logs them as events before they act. `datasette_init` has to come
 * before the first tape, since resetting the recorder already uses the alarm.
 */
#include "media/datasette/datasette.h"

#include "c64/cias.h"
#include "c64/processor_port.h"
#include "c64/timing.h"
#include "core/cmdline.h"
#include "core/control/autostart.h"
#include "core/control/event.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/ui.h"
#include "core/util.h"
#include "media/datasette/gap_reader.h"
#include "media/datasette/tape.h"
#include "media/tape/tap.h"
#include "media/tape/tape_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{

constexpr cpu_clock motor_delay = 32000; // to come up to speed, and to run down
constexpr cpu_clock winding_delay = 1000;
constexpr int64_t longest_gap_piece = 100000; // a longer pause is played in pieces, which keeps the counter turning
constexpr int cycles_per_unit = 8;            // of one-byte gaps and tape positions
constexpr uint32_t pal_cycles_per_second = 985248;

constexpr cpu_clock shortest_recorded_gap = 7;
// Below this a gap divided by 8 still fits in one byte: 2046 / 8 gives 255.
constexpr cpu_clock shortest_long_gap = 0x7ff;
// The most that the three length bytes of a long gap can hold.
constexpr cpu_clock longest_recorded_gap = 0xffffff;

// The mechanics, in metres and seconds. The capstan plays at a constant speed. In winding it is the reel that turns at
// a constant rate, so the tape speeds up as the reel fills; the counter is geared to the same reel.
constexpr double play_speed = 0.0476;
constexpr double winding_rate = 7.619047619047619;
constexpr double empty_reel_circumference_squared = 0.004519884031264507;
constexpr double circumference_squared_per_second = 7.596622363575281e-06;
constexpr double empty_reel_turns = 842.51968503937; // the hub's radius, in layers of tape
constexpr double empty_reel_turns_squared = 709839.4196788392;
constexpr double turns_squared_per_second = 1193.0354789591731;
constexpr double counter_gear_ratio = 0.525;
constexpr int counter_range = 1000;

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;

log_source datasette_log = log_discard;
alarm_entry *tape_alarm;
uint32_t cycles_per_second = pal_cycles_per_second;
int reset_with_cpu;

tap *tape;
// Holds two user settings besides the reading state, so a reset clears single fields and must not
// replace the whole object.
gap_reader head;
bool motor_on;
cpu_clock motor_stop_clock; // 0: not running down
cpu_clock last_write_clock; // 0: no edge yet
// Cycles of the current gap that are not yet scheduled. 0 means that the next piece starts a new
// gap.
int64_t gap_remainder;
// Cycles of the current gap gone by, counting the piece under way as soon as it is scheduled.
int64_t gap_elapsed;
tape_direction last_direction;
// The reading at which the counter shows 000.
int counter_offset;

datasette_command mode()
{
    return static_cast<datasette_command>(tape->mode);
}

bool alarm_is_pending()
{
    return tape_alarm->pending_index >= 0;
}

// An alarm that is already set keeps its time, so a key or the motor line cannot put off a piece
// of tape that is under way.
void set_alarm_unless_pending(cpu_clock delay)
{
    if (!alarm_is_pending())
        alarm_set(tape_alarm, maincpu_clock + delay);
}

// Either way a pending run-down is over, so switching on again in time keeps the motor going.
void switch_motor(bool on)
{
    motor_on = on;
    motor_stop_clock = 0;
    ui_display_tape_motor_status(on);
}

// The counter

uint32_t advanced(uint32_t position, int64_t cycles)
{
    // Works in signed 64 bits so that winding back past the start ends at 0: position 10 moved by
    // -100 cycles would be -2. Cycles short of a full unit are dropped.
    return static_cast<uint32_t>(std::clamp<int64_t>(position + cycles / cycles_per_unit, 0, UINT32_MAX));
}

double seconds_of(uint32_t position)
{
    // At 985248 cycles per second, 123156 units of 8 cycles make one second of playing.
    return position / (static_cast<double>(cycles_per_second) / cycles_per_unit);
}

int counter_reading()
{
    // The square of the reel's radius grows evenly with the tape played, hence the root. After 60
    // seconds it is about 884 layers, 41.5 above the hub, and times 0.525 that reads 21; after
    // 1800 seconds the reading is 445.
    const double turns =
        std::sqrt(seconds_of(tape->counter_position) * turns_squared_per_second + empty_reel_turns_squared);
    return static_cast<int>((turns - empty_reel_turns) * counter_gear_ratio);
}

void update_counter()
{
    // The added range keeps the sum from going negative when the tape is wound back past the zero
    // point: reading 5 with offset 12 shows 993.
    tape->counter = (counter_reading() - counter_offset + counter_range) % counter_range;
    ui_display_tape_counter(tape->counter);
}

// Playing and winding

double winding_speed(uint32_t wound)
{
    // Turns per second times the circumference of the filling reel. An empty reel gives about 0.51
    // m/s, some 10.8 times playing speed; with 1800 seconds of tape on it, about 21.6 times.
    return winding_rate *
           std::sqrt(empty_reel_circumference_squared + circumference_squared_per_second * seconds_of(wound));
}

// The next stretch of tape, in cycles at playing speed; 0 at the end.
int64_t next_gap_piece(tape_direction direction)
{
    // On turning round, the part of the current gap that has gone by lies ahead again.
    if (last_direction != tape_direction::none && last_direction != direction) {
        // Reads the same gap again from its other end. If 100000 of 250000 cycles have gone by,
        // 100000 are now left to play and 150000 count as elapsed.
        const int64_t whole_gap = datasette_read_gap(head, *tape, direction);
        gap_remainder = gap_elapsed;
        gap_elapsed = whole_gap - gap_elapsed;
    }

    int64_t gap = std::exchange(gap_remainder, 0);
    if (gap == 0) {
        gap = datasette_read_gap(head, *tape, direction);
        if (gap == 0)
            return 0;
        gap_elapsed = 0;
    }

    // A gap of 250000 cycles comes out as 100000, 100000 and 50000, over three calls.
    const int64_t piece = std::min(gap, longest_gap_piece);
    gap_remainder = gap - piece;
    gap_elapsed += piece;
    last_direction = direction;
    return piece;
}

void move_tape(tape_direction direction, double speed, cpu_clock lateness)
{
    const int64_t gap = next_gap_piece(direction);
    // Stopping through `datasette_control` records the event. During event playback that call does
    // nothing.
    if (gap == 0) {
        datasette_control(datasette_command::stop);
        return;
    }
    tape->counter_position = advanced(tape->counter_position, direction == tape_direction::forward ? gap : -gap);

    // The lateness of this alarm comes off the next delay, or small delays would add up along the
    // tape. The floor of 0 keeps a late alarm from turning into a huge unsigned delay.
    const auto cycles_left = static_cast<double>(std::max<int64_t>(gap - lateness, 0));
    alarm_set(tape_alarm, maincpu_clock + static_cast<cpu_clock>(play_speed / speed * cycles_left));
    update_counter();
}

void datasette_alarm(cpu_clock lateness, void *)
{
    // Cleared before anything else; `move_tape` sets it again if the tape goes on. With stop or
    // record as the mode it stays unset until a key or the motor needs it.
    alarm_unset(tape_alarm);
    if (!tape)
        return;
    // The run-down ends here and not in `datasette_set_motor`, so the tape keeps moving until the
    // first alarm at or after the stop time.
    if (motor_stop_clock != 0 && maincpu_clock >= motor_stop_clock)
        switch_motor(false);
    if (!motor_on)
        return;

    switch (mode()) {
    case datasette_command::stop:
    case datasette_command::record: break;
    case datasette_command::play:
        // The pulse marks the end of a whole gap. While a remainder is left, only a piece of a
        // long pause has passed, and the machine must see nothing.
        if (gap_remainder == 0)
            c64_pulse_tape_read();
        move_tape(tape_direction::forward, play_speed, lateness);
        break;
    case datasette_command::forward:
        move_tape(tape_direction::forward, winding_speed(tape->counter_position), lateness);
        break;
    case datasette_command::rewind: {
        // In rewinding the other reel fills, with the tape that lies beyond the position. The
        // minimum prevents an unsigned wrap if the position is past the measured length.
        const uint32_t unwound = tape->total_length - std::min(tape->counter_position, tape->total_length);
        move_tape(tape_direction::backward, winding_speed(unwound), lateness);
        break;
    }
    default: log_error(datasette_log, "Unknown datasette mode.");
    }
}

// Recording

void record_gap(cpu_clock gap)
{
    byte_vector record;
    // A gap of 800 cycles is stored as 100. One of 7 cycles would round down to 0 and is raised to
    // 1.
    if (gap < shortest_long_gap) {
        // The byte 0 would read as the start of a long gap.
        record = {static_cast<uint8_t>(std::max<cpu_clock>(gap / cycles_per_unit, 1))};
    } else if (tape->version == 0) {
        // Version 0 has no length bytes, so every long gap is stored as the same single 0. The
        // counter below still moves by the real length.
        record = {0};
    } else {
        // The length goes lowest byte first: 0x012345 is stored as 0, 0x45, 0x23, 0x01. A longer
        // gap is cut to the limit, for the counter too.
        gap = std::min(gap, longest_recorded_gap);
        record = {0, static_cast<uint8_t>(gap), static_cast<uint8_t>(gap >> 8), static_cast<uint8_t>(gap >> 16)};
    }

    if (const int failure = tap_write(*tape, record); failure < 0) {
        log_error(datasette_log, "Cannot write to tap-file.");
        datasette_control(datasette_command::stop);
        const tape_image *image = tape_get_image();
        machine_report_loss(heap_format_string("Cannot write to tape image `%s': %s.", image ? image->name.c_str() : "",
                                               util_reason(failure).c_str()));
        return;
    }
    tape->counter_position = advanced(tape->counter_position, gap);
    // Recording over old tape leaves the length as it is; only running past the end extends it.
    tape->total_length = std::max(tape->total_length, tape->counter_position);
    update_counter();
}

// The keys

void datasette_internal_reset()
{
    if (!tape)
        return;

    alarm_unset(tape_alarm);
    // The alarm that would have ended the run-down was just unset, so the motor goes off at once.
    // A motor that is on and not running down stays on.
    if (motor_stop_clock != 0)
        switch_motor(false);
    datasette_control(datasette_command::stop);

    // Autostart has wound the tape to the file that it is going to load.
    if (!autostart_is_resetting())
        tap_seek_start(*tape);

    tape->counter_position = 0;
    counter_offset = 0;
    last_direction = tape_direction::none;
    gap_remainder = 0;
    gap_elapsed = 0;
    head.half_wave_toggle = false;
    update_counter();
}

// The sense line tells the machine that some key is down, not which one. With the write clock at
// 0, the first edge in the new mode only starts the timing and records no gap.
void enter_mode(datasette_command key)
{
    tape->mode = static_cast<int>(key);
    c64_set_tape_sense(key != datasette_command::stop);
    last_write_clock = 0;
}

// Reads the tape through once to add up its length, then puts back the offset and the half-wave
// flag that the reading has moved.
void measure_tape()
{
    tape->data_offset = 0;
    tape->total_length = 0;
    while (const int64_t gap = datasette_read_gap(head, *tape, tape_direction::forward))
        tape->total_length = advanced(tape->total_length, gap);
    tape->data_offset = 0;
    head.half_wave_toggle = false;
}

// Takes the two stored times along when the CPU clock is set back. 0 means "none" and must stay 0,
// and a real time must not become 0: with an amount of 1000, 1500 becomes 500 and 900 becomes 1.
void rebase_clocks(cpu_clock amount, void *)
{
    for (cpu_clock *clock : {&last_write_clock, &motor_stop_clock}) {
        if (*clock != 0)
            *clock = *clock > amount ? *clock - amount : 1;
    }
}

int32_t read_signed(snapshot_module &module)
{
    return static_cast<int32_t>(snapshot_module_read_dword(module));
}

} // namespace

int datasette_resources_init()
{
    return resources_register_int_table({
        {"DatasetteResetWithCPU", 1, &reset_with_cpu, resource_switch()},
        {"DatasetteZeroGapDelay", 20000, &head.zero_gap_delay, resource_at_least(0)},
        {"DatasetteSpeedTuning", 1, &head.speed_tuning, resource_at_least(0)},
    });
}

int datasette_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-dsresetwithcpu", "DatasetteResetWithCPU", 1, "Enable automatic Datasette-Reset"),
        option_set("+dsresetwithcpu", "DatasetteResetWithCPU", 0, "Disable automatic Datasette-Reset"),
        option_value("-dszerogapdelay", "DatasetteZeroGapDelay", text_id::param_value,
                     "Set delay in cycles for a zero in the tap"),
        option_value("-dsspeedtuning", "DatasetteSpeedTuning", text_id::param_value,
                     "Set number of cycles added to each gap in the tap"),
    });
}

void datasette_init()
{
    datasette_log = log_open("Datasette");
    tape_alarm = alarm_new(maincpu_alarm_context, "Datasette", datasette_alarm);
    clock_guard_add_callback(maincpu_clock_guard, rebase_clocks);

    cycles_per_second = machine_get_cycles_per_second();
    // A rate of 0 would make `seconds_of` divide by zero.
    if (cycles_per_second == 0) {
        log_error(datasette_log, "Cannot get cycles per second for this machine.");
        cycles_per_second = pal_cycles_per_second;
    }
}

void datasette_reset()
{
    if (reset_with_cpu) {
        datasette_internal_reset();
        return;
    }

    // The tape runs on, but the machine's clock starts again and leaves the old times far in the future.
    last_write_clock = 0;
    // The old stop time means nothing on the new clock, so the run-down gets its full delay again.
    if (motor_stop_clock != 0)
        motor_stop_clock = maincpu_clock + motor_delay;
    if (alarm_is_pending())
        alarm_set(tape_alarm, maincpu_clock + motor_delay);
}

void datasette_set_tape_image(tap *image)
{
    // Null takes the tape out. The tape is set before the reset so that the reset acts on the new
    // one; without a tape the reset returns early, which is why the sense line is cleared below.
    tape = image;
    datasette_internal_reset();
    if (tape)
        measure_tape();
    else
        c64_set_tape_sense(false);
    ui_set_tape_status(tape != nullptr);
}

void datasette_control(datasette_command command)
{
    // During event playback the recorded commands arrive by way of `datasette_replay_control`, and
    // live ones must not mix with them.
    if (event_is_playing_back())
        return;
    event_record_dword(event_type::datasette, static_cast<uint32_t>(command));
    datasette_replay_control(command);
}

void datasette_replay_control(datasette_command command)
{
    if (!tape)
        return;

    switch (command) {
    // The reset's own stop goes through `datasette_control` and is ignored during event playback.
    // Falling through sets the stop mode in that case too.
    case datasette_command::reset: datasette_internal_reset(); [[fallthrough]];
    case datasette_command::stop: enter_mode(datasette_command::stop); break;
    case datasette_command::play:
        enter_mode(command);
        // With the motor off nothing is scheduled; `datasette_set_motor` sets the alarm once the
        // motor starts.
        if (motor_on)
            set_alarm_unless_pending(motor_delay);
        break;
    case datasette_command::forward:
    case datasette_command::rewind:
        enter_mode(command);
        // Replaces a pending alarm, so winding starts soon even if a long piece of a pause was
        // being played.
        alarm_set(tape_alarm, maincpu_clock + winding_delay);
        break;
    case datasette_command::record:
        if (!tape->read_only)
            enter_mode(command);
        break;
    case datasette_command::reset_counter:
        // A reading of 1234 gives the offset 234, and `update_counter` then shows (1234 - 234 +
        // 1000) % 1000 = 0.
        counter_offset = (counter_reading() + counter_range) % counter_range;
        update_counter();
        break;
    }
    ui_display_tape_control_status(tape->mode);
}

void datasette_set_motor(bool on)
{
    if (!tape)
        return;

    if (on) {
        // Only a motor that was off needs its start-up delay. For one that is running down,
        // `switch_motor` just cancels the stop.
        if (!motor_on) {
            last_write_clock = 0;
            set_alarm_unless_pending(motor_delay);
        }
        switch_motor(true);
    } else if (motor_on && motor_stop_clock == 0) {
        // Only the first "off" sets the stop time; repeating it does not put the stop off. Since
        // the alarm handler checks this time, an alarm has to be pending.
        motor_stop_clock = maincpu_clock + motor_delay;
        set_alarm_unless_pending(motor_delay);
    }
}

void datasette_toggle_write_bit(bool level)
{
    if (!level || !tape || mode() != datasette_command::record || !motor_on)
        return;

    // The new edge is noted even if its gap is too short to record. Edges at 1000, 1003 and 1803
    // drop the 3 cycles and record 800. It is stored before `record_gap`, whose stop on failure
    // sets the clock back to 0.
    const cpu_clock previous_edge = std::exchange(last_write_clock, maincpu_clock);
    if (previous_edge != 0 && maincpu_clock - previous_edge >= shortest_recorded_gap)
        record_gap(maincpu_clock - previous_edge);
}

int datasette_snapshot_write_module(snapshot &file)
{
    // The module stores the alarm as an absolute time on the CPU clock, with `clock_never`
    // standing in when none is pending.
    const cpu_clock alarm_clock =
        alarm_is_pending() ? maincpu_alarm_context.pending[tape_alarm->pending_index].clock : clock_never;

    snapshot_module module = snapshot_module_create(file, "DATASETTE", snapshot_major, snapshot_minor);
    snapshot_module_write_byte(module, motor_on);
    snapshot_module_write_dword(module, last_write_clock);
    snapshot_module_write_dword(module, motor_stop_clock);
    snapshot_module_write_byte(module, alarm_is_pending());
    snapshot_module_write_dword(module, alarm_clock);
    snapshot_module_write_dword(module, static_cast<uint32_t>(gap_remainder));
    snapshot_module_write_dword(module, static_cast<uint32_t>(gap_elapsed));
    snapshot_module_write_byte(module, static_cast<uint8_t>(last_direction));
    snapshot_module_write_dword(module, static_cast<uint32_t>(counter_offset));
    snapshot_module_write_byte(module, static_cast<uint8_t>(reset_with_cpu));
    snapshot_module_write_dword(module, static_cast<uint32_t>(head.zero_gap_delay));
    snapshot_module_write_dword(module, static_cast<uint32_t>(head.speed_tuning));
    snapshot_module_write_byte(module, head.half_wave_toggle);
    snapshot_module_write_dword(module, static_cast<uint32_t>(head.last_half_wave_gap));
    return snapshot_module_close(module);
}

int datasette_snapshot_read_module(snapshot &file)
{
    std::optional<snapshot_module> opened = snapshot_module_open(file, "DATASETTE");
    // A snapshot without this module is no error and leaves the recorder as it is.
    if (!opened)
        return 0;

    snapshot_module &module = *opened;
    const bool stored_motor_on = snapshot_module_read_byte(module) != 0;
    const cpu_clock stored_write_clock = snapshot_module_read_dword(module);
    const cpu_clock stored_stop_clock = snapshot_module_read_dword(module);
    const bool alarm_was_pending = snapshot_module_read_byte(module) != 0;
    const cpu_clock alarm_clock = snapshot_module_read_dword(module);
    const int32_t stored_remainder = read_signed(module);
    const int32_t stored_elapsed = read_signed(module);
    const auto stored_direction = static_cast<tape_direction>(snapshot_module_read_byte(module));
    // Kept within 0 to 999, so that the sum in `update_counter` cannot go negative.
    const int stored_counter_offset = static_cast<int>(snapshot_module_read_dword(module) % counter_range);
    const bool stored_reset_with_cpu = snapshot_module_read_byte(module) != 0;
    // Braced initialisers are evaluated from left to right, so these reads follow the order in
    // which the fields were written. Reordering them would mix up the values.
    const gap_reader stored_head{
        .zero_gap_delay = read_signed(module),
        .speed_tuning = read_signed(module),
        .half_wave_toggle = snapshot_module_read_byte(module) != 0,
        .last_half_wave_gap = read_signed(module),
    };
    // The two gaps are the user's settings, and take what their setters take.
    if (std::abs(static_cast<int>(stored_direction)) > 1 ||
        !resources_int_in_domain("DatasetteZeroGapDelay", stored_head.zero_gap_delay) ||
        !resources_int_in_domain("DatasetteSpeedTuning", stored_head.speed_tuning))
        snapshot_module_refuse(module);
    // Everything has gone into locals so far, so a failure here leaves the recorder unchanged.
    if (snapshot_module_close(module) < 0)
        return -1;

    // These hold the user's settings, which a module that is cut short must not zero.
    motor_on = stored_motor_on;
    last_write_clock = stored_write_clock;
    motor_stop_clock = stored_stop_clock;
    gap_remainder = stored_remainder;
    gap_elapsed = stored_elapsed;
    last_direction = stored_direction;
    counter_offset = stored_counter_offset;
    reset_with_cpu = stored_reset_with_cpu;
    head = stored_head;
    if (alarm_was_pending)
        alarm_set(tape_alarm, alarm_clock);
    else
        alarm_unset(tape_alarm);

    // The displays and the sense line are not in the module and are set from the restored state.
    // The mode comes from the tape itself, which this function does not load.
    ui_set_tape_status(tape != nullptr);
    ui_display_tape_motor_status(motor_on);
    if (tape) {
        update_counter();
        ui_display_tape_control_status(tape->mode);
        c64_set_tape_sense(mode() != datasette_command::stop);
    }
    return 0;
}
