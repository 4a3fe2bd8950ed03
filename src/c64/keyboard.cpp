#include "c64/keyboard.h"

#include "c64/joystick.h"
#include "c64/timing.h"
#include "core/byte_reader.h"
#include "core/control/event.h"
#include "core/control/vsync.h"
#include "core/machine_state.h"
#include "core/util.h"
#include "video/vicii.h"

#include <algorithm>
#include <deque>
#include <random>

keyboard_matrix keyboard_visible_matrix;

namespace
{

constexpr const char *module_name = "KEYBOARD";
constexpr int row_count = 16;
constexpr int column_count = 8;
constexpr int c64_row_count = 8;
constexpr int light_pen_column = 4;

struct host_change {
    enum { key, restore, joystick } what;
    int row_or_port;
    int column = 0;
    bool pressed = false;
    joystick_lines lines{};
    cpu_clock arrived = 0;
    bool held = false; // the release of what the user has held, which a press of the same that follows may take back
};

// The host's changes that the machine has still to see, oldest first. The alarm is due when the next may come: each
// waits for the last to have stood its time, and the first of a burst arrives after a random delay.
std::deque<host_change> host_changes;
alarm_entry *key_alarm;
std::array<uint32_t, row_count> rows_held_by_host{}; // the keys that the host's changes have pressed so far
cpu_clock quiet_since = 0; // since when every change has stood its time, while the key alarm is not set
void (*matrix_hook)(const keyboard_matrix &);
unsigned restore_nmi_source;
bool light_pen_pulled;

// A stick is read as it stands, not scanned like the keys: what the user moves together, a diagonal with fire say,
// reaches the port together, like the switches of a real stick, even when the host's messages about it come one by
// one. So the changes of a port that come within a frame of the first of them are one change: the last in the queue,
// or the last that the port shows while nothing has come after it. The host's messages arrive at the ends of frames,
// one frame apart give or take the instruction then running, so the group stays open for as long as a change stands.
// A change that undoes a line of the group, the release of a tap, starts a change of its own, so that the machine
// sees the tap for its time.
struct {
    int port = 0; // none while 0
    cpu_clock opened = 0;
    uint8_t lines = 0; // that the group decides, the opposites of a direction pressed included
} joystick_group;

// A frame and a quarter: the KERNAL, which scans at 60 Hz, and a program that scans once a frame both see the whole of
// every state, Shift included, however quickly the host changes it.
cpu_clock time_each_change_stands()
{
    return machine_get_timing().cycles_per_frame * 5 / 4;
}

void set_visible_key(int row, int column, bool pressed)
{
    const auto set_bit = [pressed](uint32_t &word, int bit) {
        word = (word & ~(1U << bit)) | unsigned{pressed} << bit;
    };
    set_bit(keyboard_visible_matrix.rows[row], column);
    set_bit(keyboard_visible_matrix.columns[column], row);
}

void show_visible_matrix()
{
    if (matrix_hook)
        matrix_hook(keyboard_visible_matrix);

    std::array<uint8_t, row_count * sizeof(uint32_t)> rows{};
    for (int row = 0; row < row_count; ++row)
        util_store_le_dword(&rows[row * sizeof(uint32_t)], keyboard_visible_matrix.rows[row]);
    event_record(event_type::keyboard_matrix, rows);
}

// Whether the change does anything: one that does not passes without taking any time.
bool apply(const host_change &change)
{
    switch (change.what) {
    case host_change::key: {
        const int row = change.row_or_port, column = change.column;
        rows_held_by_host[row] = (rows_held_by_host[row] & ~(1U << column)) | unsigned{change.pressed} << column;
        if ((keyboard_visible_matrix.rows[row] >> column & 1) == change.pressed)
            return false;
        set_visible_key(row, column, change.pressed);
        show_visible_matrix();
        return true;
    }
    case host_change::restore: c64_signal_restore_key(change.pressed); return change.pressed;
    case host_change::joystick: joystick_move_by_key(change.row_or_port, change.lines); return true;
    }
    return false;
}

// The user holds down keys that the machine has seen for their time. Until the next change, the machine's time runs no
// faster than the user's, so that they stay down about as long for the machine as for the user.
bool user_holds_keys()
{
    return key_alarm->pending_index < 0 && host_changes.empty() && !event_is_playing_back() &&
           std::ranges::any_of(rows_held_by_host, [](uint32_t row) { return row != 0; });
}

void on_key_alarm(cpu_clock, void *)
{
    if (event_is_playing_back())
        host_changes.clear();
    bool applied = false;
    for (; !applied && !host_changes.empty(); host_changes.pop_front())
        applied = apply(host_changes.front());
    if (applied) {
        alarm_set(key_alarm, maincpu_clock + time_each_change_stands());
    } else {
        alarm_unset(key_alarm);
        quiet_since = maincpu_clock;
    }
    vsync_hold_to_real_time(user_holds_keys());
}

// Under load, the host's repeat of a held key can come as its release and a press that are not marked as repeats. So
// the release of what the user has held while the machine stood still, with the releases of the Shift keys that came
// with it, comes no sooner than a change would stand, and a press of the same that follows within that time takes it
// back: the machine sees no change. A key typed, however quickly, is released as it comes.
bool releases_a_held_key(bool shown)
{
    if (!shown || event_is_playing_back())
        return false;
    if (host_changes.empty())
        return key_alarm->pending_index < 0 && maincpu_clock - quiet_since >= time_each_change_stands();
    return host_changes.back().held && host_changes.back().arrived == maincpu_clock;
}

// Whether the press takes back the release that came last.
bool takes_back_a_release(const host_change &press)
{
    if (host_changes.empty())
        return false;
    const host_change &release = host_changes.back();
    if (!release.held || release.what != press.what || release.row_or_port != press.row_or_port ||
        release.column != press.column || release.lines.pressed != 0 || release.lines.released != press.lines.pressed ||
        maincpu_clock - release.arrived >= time_each_change_stands())
        return false;
    host_changes.pop_back();
    if (host_changes.empty())
        alarm_unset(key_alarm);
    vsync_hold_to_real_time(user_holds_keys());
    return true;
}

void queue(const host_change &change)
{
    if (event_is_playing_back()) {
        rows_held_by_host = {};
        return;
    }
    joystick_group.port = 0;
    host_changes.push_back(change);
    host_changes.back().arrived = maincpu_clock;
    if (key_alarm->pending_index < 0)
        alarm_set(key_alarm, input_arrival_clock() + (change.held ? time_each_change_stands() : 0));
    vsync_hold_to_real_time(false);
}

// The VIC-II's light pen input shares its line with one column of the keyboard.
void check_light_pen(const keyboard_matrix &matrix)
{
    const bool pulled = std::any_of(matrix.rows.begin(), matrix.rows.begin() + c64_row_count,
                                    [](uint32_t row) { return row >> light_pen_column & 1; });
    if (pulled && !light_pen_pulled)
        vicii_latch_light_pen(maincpu_clock);
    light_pen_pulled = pulled;
}

} // namespace

void keyboard_init()
{
    log_open("Keyboard");
    key_alarm = alarm_new(maincpu_alarm_context, "Keyboard", on_key_alarm);
}

cpu_clock input_arrival_clock()
{
    static std::minstd_rand generator;
    return maincpu_clock + (generator() & 0x3fff);
}

void keyboard_set_key(int row, int column, bool pressed)
{
    if (row < 0 || row >= row_count || column < 0 || column >= column_count)
        return;
    host_change change{.what = host_change::key, .row_or_port = row, .column = column, .pressed = pressed};
    if (pressed && takes_back_a_release(change))
        return;
    change.held = !pressed && releases_a_held_key((keyboard_visible_matrix.rows[row] >> column & 1) != 0);
    queue(change);
}

void keyboard_set_restore_key(bool pressed)
{
    queue({.what = host_change::restore, .row_or_port = 0, .pressed = pressed});
}

void keyboard_move_joystick(int port, uint8_t lines, bool pressed)
{
    if (port != 1 && port != 2)
        return;
    const joystick_lines change{.pressed = pressed ? lines : uint8_t{0}, .released = pressed ? uint8_t{0} : lines};
    if (pressed && takes_back_a_release({.what = host_change::joystick, .row_or_port = port, .lines = change})) {
        joystick_group.port = 0;
        return;
    }
    const uint8_t decided = joystick_lines_decided(change);
    const bool joins = joystick_group.port == port && !event_is_playing_back() &&
                       maincpu_clock - joystick_group.opened < time_each_change_stands() &&
                       (joystick_group.lines & decided) == 0;
    if (!joins) {
        const bool shown = !pressed && (joystick_visible_values[port] & lines) == lines;
        queue(
            {.what = host_change::joystick, .row_or_port = port, .lines = change, .held = releases_a_held_key(shown)});
        joystick_group = {port, maincpu_clock, decided};
        return;
    }
    joystick_group.lines |= decided;
    if (!host_changes.empty()) {
        host_changes.back().lines.pressed |= change.pressed;
        host_changes.back().lines.released |= change.released;
        return;
    }
    // The port shows the group already: the change joins it at once, and what follows waits for the whole to stand.
    joystick_move_by_key(port, change);
    alarm_set(key_alarm, maincpu_clock + time_each_change_stands());
}

// A reset starts the clock again, and a change on its way must not wait for the old clock to come round.
void keyboard_reset()
{
    joystick_group.port = 0;
    if (key_alarm->pending_index >= 0)
        alarm_set(key_alarm, input_arrival_clock());
}

void keyboard_set_matrix_hook(void (*hook)(const keyboard_matrix &))
{
    matrix_hook = hook;
}

void keyboard_play_matrix_event(std::span<const uint8_t> data)
{
    byte_reader in{data};
    for (int row = 0; row < row_count; ++row) {
        const uint32_t keys = in.le32();
        for (int column = 0; column < column_count; ++column)
            set_visible_key(row, column, keys >> column & 1);
    }
    if (matrix_hook)
        matrix_hook(keyboard_visible_matrix);
}

void keyboard_play_restore_event(std::span<const uint8_t> data)
{
    c64_signal_restore_key(byte_reader{data}.le32() != 0);
}

int keyboard_write_snapshot_module(snapshot &s)
{
    snapshot_module module = snapshot_module_create(s, module_name, 1, 0);
    snapshot_module_write_dword_array(module, keyboard_visible_matrix.rows);
    snapshot_module_write_dword_array(module, keyboard_visible_matrix.columns);
    return snapshot_module_close(module);
}

int keyboard_read_snapshot_module(snapshot &s)
{
    std::optional<snapshot_module> module = snapshot_module_open(s, module_name);
    if (!module)
        return 0;
    keyboard_matrix matrix;
    snapshot_module_read_dword_array(*module, matrix.rows);
    snapshot_module_read_dword_array(*module, matrix.columns);
    if (snapshot_module_close(*module) < 0)
        return -1;
    keyboard_visible_matrix = matrix;
    return 0;
}

void c64_restore_key_init()
{
    restore_nmi_source = interrupt_register_source(maincpu_interrupt_status, "RestoreKEY");
    keyboard_set_matrix_hook(check_light_pen);
}

// The key triggers a one-shot timer, so the CPU sees a single short pulse however long it is held.
void c64_signal_restore_key(bool pressed)
{
    if (!pressed)
        return;
    interrupt_set_nmi(maincpu_interrupt_status, restore_nmi_source, true, maincpu_clock);
    interrupt_set_nmi(maincpu_interrupt_status, restore_nmi_source, false, maincpu_clock);
}
