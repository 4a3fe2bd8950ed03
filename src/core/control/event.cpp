/*
 * Records what reaches the machine from outside, stamped with the CPU clock, and plays it back
 * from the same starting state. Most requests from the user interface just schedule a trap; the
 * trap does the work and changes `state`, which decides what the rest of the code does. One alarm
 * serves both activities: while recording it ticks once per emulated second, and in playback it
 * fires at the clock of the next event. `history`, `next_node` and `timestamps` are shared by the
 * two, which is how a recording can go on from the middle of a playback. `event_init` has to run
 * first, because the traps set and unset the alarm that it creates.
 */
#include "core/control/event.h"

#include "c64/c64.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "core/cmdline.h"
#include "core/control/event_list.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/ui.h"
#include "core/util.h"
#include "media/datasette/datasette.h"

#include <array>
#include <utility>

namespace
{

// These values are what the resource EventStartMode stores, and its range runs from the first to
// the last of them, so reordering them changes the meaning of saved settings.
enum start_mode { start_new_snapshot, start_from_end_snapshot, start_with_reset, start_from_playback };
enum class activity { idle, recording, playing_back };

using start_kind = event_initial_record::start;

constexpr const char *module_name = "EVENT";

// An event this far behind the clock was recorded after an overflow that the playback has still to pass.
constexpr cpu_clock overflow_distance = 0xfffff;

// `next_clock` is when the next one-second tick is due, and `count` is the number of ticks so far.
struct timestamp_position {
    cpu_clock next_clock = 0;
    unsigned count = 0;
};

// Names are appended to this directly, so it has to end in a separator already.
std::string snapshot_directory;
std::string start_snapshot_name;
std::string end_snapshot_name;
int start_mode_setting = 0;
int include_images = 0;

log_source event_log = log_discard;
alarm_entry *event_alarm = nullptr;

event_list history;
// Index of the event that the alarm will play next. It outlives the end of the playback, because
// `continue_from_playback` cuts the history there.
size_t next_node = 0; // in playback
activity state = activity::idle;
timestamp_position timestamps;
// The tick position at the last milestone saved in this recording; empty until there is one.
std::optional<timestamp_position> milestone;

// Set by the first reset and not cleared again; until then a playback has to wait.
bool machine_was_reset = false;
// A playback was asked for before the first reset, and `event_on_machine_reset` will start it.
bool playback_awaits_power_on = false;
// Playback is halted until a reset has restarted the clock; no event is scheduled meanwhile.
bool playback_awaits_reset = false;

std::string event_snapshot_file_path(const std::string &name)
{
    return snapshot_directory + name;
}

// The text names the file; the reason, where there is one, follows as a sentence of its own.
void report(text_id format, const std::string &path, const std::string &why = {})
{
    const std::string text = heap_format_string(translate_text(format), path.c_str());
    ui_error("%s", why.empty() ? text.c_str() : (text + ' ' + util_sentence_start(why) + '.').c_str());
}

int set_snapshot_directory(const std::string &directory)
{
    snapshot_directory = util_join_path(directory, "");
    return 0;
}

int set_start_mode(int mode)
{
    start_mode_setting = mode;
    return 0;
}

// Recording

event_node initial_node(start_kind kind, cpu_clock clock)
{
    return {event_type::initial, clock, event_initial_payload({kind, start_snapshot_name, program_version})};
}

// Replaces the whole history, so the image names and unpacked files of the previous one go too.
void event_add_initial_record(start_kind kind)
{
    history = {.nodes = {initial_node(kind, maincpu_clock)}};
}

int write_end_snapshot()
{
    const std::string path = event_snapshot_file_path(end_snapshot_name);
    if (machine_write_snapshot(path, true, true, true) == 0)
        return 0;
    report(text_id::cannot_create_end_snapshot, path);
    return -1;
}

// The end event can be cut off only after the read, since the read is what brings the saved
// history in. The next tick is due at once, and the count goes on from the total that the reader
// worked out.
int continue_from_end_snapshot()
{
    const std::string path = event_snapshot_file_path(end_snapshot_name);
    if (machine_read_snapshot(path, true) < 0) {
        report(text_id::error_reading_end_snapshot, path);
        return -1;
    }
    event_list_reopen(history);
    timestamps = {maincpu_clock, history.timestamp_total};
    return 0;
}

// The events that were played stay; those to come make way for new ones.
void continue_from_playback()
{
    // `next_node` is one past the last event played: with 10 events and `next_node` at 4, events 0
    // to 3 stay. The first clock is taken before the resize, which may leave nothing.
    std::vector<event_node> &nodes = history.nodes;
    const cpu_clock first_clock = nodes.empty() ? maincpu_clock : nodes.front().clock;
    nodes.resize(std::min(next_node, nodes.size()));
    history.images.clear();
    // A history without an initial event gets one, stamped with the clock of its first event so
    // that the clocks stay in order.
    if (nodes.empty() || nodes.front().type != event_type::initial)
        nodes.insert(nodes.begin(), initial_node(start_kind::snapshot, first_clock));

    event_initial_record record = event_parse_initial_payload(nodes.front().data);
    record.version = program_version;
    nodes.front().data = event_initial_payload(record);
    // The count is kept from the playback, so the elapsed time runs on.
    timestamps.next_clock = maincpu_clock;
}

// Brings machine and history to the point where recording starts. The start snapshot is written
// before the history is replaced, so a failed write leaves the old history intact.
int prepare_recording()
{
    switch (start_mode_setting) {
    case start_new_snapshot: {
        const std::string path = event_snapshot_file_path(start_snapshot_name);
        if (machine_write_snapshot(path, true, true, false) < 0) {
            report(text_id::cannot_create_start_snapshot, path);
            return -1;
        }
        event_add_initial_record(start_kind::snapshot);
        timestamps = {maincpu_clock};
        return 0;
    }
    case start_with_reset:
        machine_request_reset(reset_mode::hard);
        event_add_initial_record(start_kind::hard_reset);
        // The clock starts again at the reset, so the first tick is due at 0.
        timestamps = {};
        return 0;
    case start_from_end_snapshot: return continue_from_end_snapshot();
    default: continue_from_playback(); return 0;
    }
}

// Also called after a reset during a recording, to set the alarm by the new clock.
void resume_recording()
{
    state = activity::recording;
    alarm_set(event_alarm, timestamps.next_clock);
}

void event_recording_begin_trap(uint16_t, void *)
{
    if (prepare_recording() < 0)
        return;
    // A milestone of an earlier recording does not belong to this history.
    milestone.reset();
    resume_recording();
}

// The end event is added here, so that nothing can come between it and the snapshot.
void event_recording_end_trap(uint16_t, void *)
{
    // Has to come before the change of state, since `event_record` ignores calls outside a
    // recording.
    event_record(event_type::end);
    if (write_end_snapshot() < 0) {
        // The recording goes on after a failed write, so the end event must not stay in the middle
        // of it.
        history.nodes.pop_back();
        return;
    }
    state = activity::idle;
    alarm_unset(event_alarm);
}

// The milestone uses the same file as the end snapshot. The tick position is remembered only when
// the write succeeded, so it matches what is in the file.
void event_milestone_save_trap(uint16_t, void *)
{
    if (write_end_snapshot() == 0)
        milestone = timestamps;
}

void event_milestone_restore_trap(uint16_t, void *)
{
    // With the state idle, nothing that happens during the read is recorded. If the read fails,
    // recording stays stopped.
    state = activity::idle;
    alarm_unset(event_alarm);
    if (continue_from_end_snapshot() < 0)
        return;
    // The exact tick position is better than the one derived from the snapshot, which puts the
    // next tick at the current clock.
    timestamps = milestone.value_or(timestamps);
    resume_recording();
}

// Playback

void event_schedule_next()
{
    if (next_node >= history.nodes.size()) {
        event_playback_end();
        return;
    }
    cpu_clock clock = history.nodes[next_node].clock;
    // At clock 5,000,000 an event at 1,000 is more than 0xfffff behind, so it belongs after the
    // overflow and the amount is added. An event just a little late keeps its clock. The first
    // test keeps the subtraction from going below zero.
    if (maincpu_clock > overflow_distance && clock < maincpu_clock - overflow_distance)
        clock += clock_guard_overflow_amount(maincpu_clock_guard);
    alarm_set(event_alarm, clock);
}

int read_history()
{
    const std::string path = event_snapshot_file_path(end_snapshot_name);
    std::string why;
    std::optional<snapshot> file = snapshot_open(path, machine_name, &why);
    if (!file) {
        report(text_id::cannot_open_end_snapshot, path, why);
        return -1;
    }
    // A file without the event module is not an error for the reader, so an old history would
    // otherwise be played again.
    history = {};
    if (event_snapshot_read_module(*file, true) < 0) {
        ui_error("%s", translate_text(text_id::no_event_section));
        return -1;
    }
    return 0;
}

// Puts the machine where the recording began and sets `next_node` to the first event to play: 1
// when there is an initial event, else 0. A recorded snapshot name is tried first, then the
// configured one.
int restore_starting_state()
{
    const std::string fallback = event_snapshot_file_path(start_snapshot_name);
    if (history.nodes.empty() || history.nodes.front().type != event_type::initial) {
        next_node = 0;
        if (machine_read_snapshot(fallback, false) == 0)
            return 0;
        ui_error("%s", translate_text(text_id::error_reading_start_snapshot));
        return -1;
    }

    next_node = 1;
    const event_initial_record record = event_parse_initial_payload(history.nodes.front().data);
    if (record.kind == start_kind::hard_reset) {
        machine_request_reset(reset_mode::hard);
        // The events count from the restarted clock, so `event_on_machine_reset` schedules the
        // first one.
        playback_awaits_reset = true;
    } else if (record.kind == start_kind::snapshot) {
        const std::string path = event_snapshot_file_path(record.snapshot_name);
        if (machine_read_snapshot(path, false) < 0 && machine_read_snapshot(fallback, false) < 0) {
            ui_error(translate_text(text_id::error_reading_start_snapshot_tried), path.c_str(), fallback.c_str());
            return -1;
        }
    }
    return 0;
}

void event_playback_begin_trap(uint16_t, void *)
{
    if (read_history() < 0 || restore_starting_state() < 0)
        return;
    // The state must be set before scheduling: for an empty history that call ends the playback,
    // which is refused unless one is running.
    state = activity::playing_back;
    timestamps.count = 0;
    if (!playback_awaits_reset)
        event_schedule_next();
}

void play(const event_node &node)
{
    switch (node.type) {
    case event_type::end: event_playback_end(); break;
    case event_type::keyboard_matrix: keyboard_play_matrix_event(node.data); break;
    case event_type::restore_key: keyboard_play_restore_event(node.data); break;
    case event_type::joystick_values: joystick_play_event(node.data); break;
    case event_type::datasette: datasette_replay_control(datasette_command(byte_reader{node.data}.le32())); break;
    case event_type::attach_disk:
    case event_type::attach_tape: event_replay_attach_by_name(node.data); break;
    case event_type::attach_image: event_replay_attach_image(history, node.data); break;
    case event_type::timestamp: timestamps.count++; break;
    case event_type::clock_overflow: break;
    case event_type::reset:
        // The clock starts again at the reset, so the next event has to wait for it.
        machine_play_reset_event(reset_mode(byte_reader{node.data}.le32()));
        playback_awaits_reset = true;
        break;
    default: log_error(event_log, "Unknow event type %i.", int(node.type)); break;
    }
}

void event_on_alarm(cpu_clock, void *)
{
    // Unset first; the branches below set it again where another tick or event is due.
    alarm_unset(event_alarm);
    if (event_is_recording()) {
        timestamps.count++;
        // Added to the due time, not to the current clock, so that an alarm served a few cycles
        // late does not make the ticks drift.
        timestamps.next_clock += machine_get_cycles_per_second();
        alarm_set(event_alarm, timestamps.next_clock);
    } else if (event_is_playing_back()) {
        // The index moves on before the event is played, so an event that ends the playback counts
        // as played.
        play(history.nodes[next_node++]);
        if (event_is_playing_back() && !playback_awaits_reset)
            event_schedule_next();
    }
}

// The clock is about to lose `amount`, or has just lost it, so the next tick moves with it. A tick
// due at 0 stays there.
void event_on_clock_overflow(cpu_clock amount, void *)
{
    event_record(event_type::clock_overflow);
    if (timestamps.next_clock != 0)
        timestamps.next_clock -= amount;
}

int schedule_if(bool allowed, interrupt_trap trap)
{
    if (!allowed)
        return -1;
    interrupt_schedule_trap(trap);
    return 0;
}

} // namespace

int event_resources_init()
{
    const int result = resources_register_string_table({
        {"EventSnapshotDir", "./", &snapshot_directory, resource_any_text("a folder's name"), set_snapshot_directory},
        {"EventStartSnapshot", "start.osf", &start_snapshot_name, resource_file_name()},
        {"EventEndSnapshot", "end.osf", &end_snapshot_name, resource_file_name()},
    });
    if (result < 0)
        return -1;
    return resources_register_int_table({
        {"EventStartMode", start_new_snapshot, &start_mode_setting,
         resource_range(start_new_snapshot, start_from_playback), set_start_mode},
        {"EventImageInclude", 1, &include_images, resource_switch()},
    });
}

int event_cmdline_options_init()
{
    const auto begin = [](const std::string &) { return event_playback_begin(); };
    return cmdline_register_options({option_call("-playback", begin, {}, text_id::help_playback)});
}

void event_init()
{
    event_log = log_open("Event");
    event_alarm = alarm_new(maincpu_alarm_context, "Event", event_on_alarm);
    clock_guard_add_callback(maincpu_clock_guard, event_on_clock_overflow);
}

void event_on_machine_reset()
{
    // Has to be set before `event_playback_begin`, which would otherwise just postpone the
    // playback again.
    machine_was_reset = true;
    if (std::exchange(playback_awaits_power_on, false))
        event_playback_begin();
    if (std::exchange(playback_awaits_reset, false))
        event_schedule_next();
    if (event_is_recording())
        resume_recording();
}

void event_record(event_type type, byte_view data)
{
    if (!event_is_recording() || type == event_type::timestamp)
        return;
    // Carries the rest of the current second over to the new clock: a tick due at 1,500,000 with a
    // reset at 1,200,000 becomes due at 300,000. The minimum stops it at 0.
    if (type == event_type::reset)
        timestamps.next_clock -= std::min(timestamps.next_clock, maincpu_clock);
    history.nodes.push_back({type, maincpu_clock, {data.begin(), data.end()}});
}

void event_record_dword(event_type type, uint32_t value)
{
    std::array<uint8_t, 4> data;
    // Little-endian, as `play` reads it back.
    util_store_le_dword(data.data(), value);
    event_record(type, data);
}

void event_record_attach_image(unsigned unit, const std::string &file_name, bool read_only)
{
    if (event_is_recording())
        event_list_append_image(history, unit, file_name, read_only, include_images, event_log);
}

bool event_is_playing_back()
{
    return state == activity::playing_back;
}

bool event_is_recording()
{
    return state == activity::recording;
}

int event_recording_begin()
{
    // This mode needs a running playback and is refused without one. Ending it makes the state
    // idle, as the check below requires.
    if (start_mode_setting == start_from_playback && event_playback_end() < 0)
        return -1;
    return schedule_if(state == activity::idle, event_recording_begin_trap);
}

int event_recording_end()
{
    return schedule_if(event_is_recording(), event_recording_end_trap);
}

int event_milestone_save()
{
    return schedule_if(event_is_recording(), event_milestone_save_trap);
}

int event_milestone_restore()
{
    return schedule_if(event_is_recording(), event_milestone_restore_trap);
}

int event_playback_begin()
{
    // The reset at power-on would wipe the starting state.
    if (!machine_was_reset) {
        playback_awaits_power_on = true;
        return 0;
    }
    return schedule_if(state == activity::idle, event_playback_begin_trap);
}

// Works at once, without a trap. The history and `next_node` stay as they are.
int event_playback_end()
{
    if (!event_is_playing_back())
        return -1;
    state = activity::idle;
    playback_awaits_reset = false;
    alarm_unset(event_alarm);
    return 0;
}

int event_snapshot_write_module(snapshot &file, bool event_mode)
{
    if (!event_mode)
        return 0;
    snapshot_module module = snapshot_module_create(file, module_name, 0, 0);
    event_list_write(history, module);
    return snapshot_module_close(module);
}

int event_snapshot_read_module(snapshot &file, bool event_mode)
{
    std::optional<snapshot_module> module = event_mode ? snapshot_module_open(file, module_name) : std::nullopt;
    // A snapshot without the module leaves the history alone and counts as success.
    if (!module)
        return 0;
    std::optional<event_list> list = event_list_read(*module, machine_get_cycles_per_second());
    if (!list)
        return snapshot_module_reject(*module);
    // Replaced only once the whole list has been read, so a malformed module does no harm to the
    // current history.
    history = std::move(*list);
    return 0;
}
