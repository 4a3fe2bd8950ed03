#include "c64/keyboard.h"

#include "core/byte_reader.h"
#include "core/control/event.h"
#include "core/machine_state.h"
#include "core/util.h"
#include "video/vicii.h"

#include <algorithm>
#include <random>

keyboard_matrix keyboard_visible_matrix;

namespace
{

constexpr const char *module_name = "KEYBOARD";
constexpr int row_count = 16;
constexpr int column_count = 8;
constexpr int c64_row_count = 8;
constexpr int light_pen_column = 4;

keyboard_matrix live_matrix;
alarm_entry *key_alarm;
void (*matrix_hook)(const keyboard_matrix &);
unsigned restore_nmi_source;
bool light_pen_pulled;

void set_live_key(int row, int column, bool pressed)
{
    const auto set_bit = [pressed](uint32_t &word, int bit) {
        word = (word & ~(1U << bit)) | unsigned{pressed} << bit;
    };
    set_bit(live_matrix.rows[row], column);
    set_bit(live_matrix.columns[column], row);
}

void show_live_matrix()
{
    keyboard_visible_matrix = live_matrix;
    if (matrix_hook)
        matrix_hook(keyboard_visible_matrix);
}

void on_key_alarm(cpu_clock, void *)
{
    alarm_unset(key_alarm);
    show_live_matrix();

    std::array<uint8_t, row_count * sizeof(uint32_t)> rows{};
    for (int row = 0; row < row_count; ++row)
        util_store_le_dword(&rows[row * sizeof(uint32_t)], keyboard_visible_matrix.rows[row]);
    event_record(event_type::keyboard_matrix, rows);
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
    set_live_key(row, column, pressed);
    alarm_set(key_alarm, input_arrival_clock());
}

// A reset starts the clock again, and a change on its way must not wait for the old clock to come round.
void keyboard_reset()
{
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
            set_live_key(row, column, keys >> column & 1);
    }
    show_live_matrix();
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
