/*
 * Tests the keyboard, joystick, mouse and keymap code without a running CPU: the fixture sets up
 * the clock, alarms and resources, and the tests move time on themselves with `pass_main_cycles`.
 * Host changes go into a queue and show up in the visible matrix or joystick values only after a
 * delay, so most tests call `settle` before they look. Recorded events and direct writes to the
 * visible values skip that queue.
 */
#include "c64/cias.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "c64/keymap.h"
#include "c64/mouse.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/system_file.h"
#include "cpu/cpu6502.h"
#include "support/main_clock.h"
#include "support/programs.h"
#include "video/vicii/chip.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

struct c64_input : testing::Test {
    test_folder folder;

    // Every test starts with no key down, no line pulled and no change on its way, whatever the one before left.
    c64_input()
    {
        // The clock and the alarm context come before the devices, whose changes are timed by
        // them, and `resources_init` comes before the modules add their settings.
        maincpu_clock = 0;
        interrupt_status_reset(maincpu_interrupt_status);
        alarm_context_init(maincpu_alarm_context, "MainCPU");
        resources_init("C64");
        system_file_init("C64");
        EXPECT_EQ(system_file_resources_init(), 0);
        EXPECT_EQ(kbd_resources_init(), 0);
        EXPECT_EQ(mouse_resources_init(), 0);
        // The test's folder is searched before the built one, so a test can supply keymap files of
        // its own.
        resources_set_string("Directory", folder.path() + ";" + built_program("C64"));
        keyboard_init();
        joystick_init();
        mouse_init();
        keyboard_play_matrix_event({});
        for (const int port : {1, 2})
            joystick_clear_port(port);
        joystick_visible_values = {};
    }

    // Long enough for the host's changes in a test to have come.
    static void settle() { pass_main_cycles(0x3fff + 10 * pal_frame_cycles); }
};

// The first of a burst comes after a random delay, and each next one when the last has stood for a frame and a quarter:
// a key, Shift, RESTORE or a joystick moved by a key.
TEST_F(c64_input, host_changes_reach_the_machine_one_by_one_after_a_delay_that_varies)
{
    constexpr cpu_clock stands = pal_frame_cycles * 5 / 4;
    c64_restore_key_init();
    std::set<cpu_clock> delays;
    for (int burst = 0; burst < 5; burst++) {
        // All seven changes are made at the same clock, so only the queue can spread them out, and
        // it must keep their order.
        keyboard_set_key(2, 6, true);
        keyboard_set_key(2, 6, false);
        keyboard_set_key(1, 7, true);
        keyboard_set_restore_key(true);
        keyboard_move_joystick(2, joystick_fire, true);
        keyboard_set_restore_key(false);
        keyboard_set_key(1, 7, false);
        // The clock hasn't moved since the changes, so the distance to the next alarm is the
        // random delay itself.
        const cpu_clock delay = maincpu_alarm_context.next_pending_clock - maincpu_clock;
        delays.insert(delay);

        pass_main_cycles(delay);
        // The matrix is kept both ways: row 2 has bit 6 set, $40, and column 6 has bit 2 set, $04.
        EXPECT_EQ(keyboard_visible_matrix.rows[2], 0x40U);
        EXPECT_EQ(keyboard_visible_matrix.columns[6], 0x04U);
        // One cycle short of the full time and then one more pins down the exact cycle of the
        // change.
        pass_main_cycles(stands - 1);
        EXPECT_EQ(keyboard_visible_matrix.rows[2], 0x40U);
        pass_main_cycles(1);
        EXPECT_EQ(keyboard_visible_matrix.rows[2], 0U);
        pass_main_cycles(stands);
        EXPECT_EQ(keyboard_visible_matrix.rows[1], 0x80U);
        EXPECT_FALSE(maincpu_interrupt_status.pending & pending_nmi);
        pass_main_cycles(stands);
        EXPECT_TRUE(maincpu_interrupt_status.pending & pending_nmi);
        // No CPU runs here to take the NMI. Left pending, it would break the check in the next
        // burst that RESTORE hasn't come yet.
        maincpu_interrupt_status.pending &= ~pending_nmi;
        EXPECT_EQ(joystick_visible_values[2], 0);
        pass_main_cycles(stands);
        EXPECT_EQ(joystick_visible_values[2], joystick_fire);
        // The release of RESTORE does nothing, and takes no time.
        EXPECT_EQ(keyboard_visible_matrix.rows[1], 0x80U);
        pass_main_cycles(stands);
        EXPECT_EQ(keyboard_visible_matrix.rows[1], 0U);
        keyboard_move_joystick(2, joystick_fire, false);
        settle();
        EXPECT_EQ(joystick_visible_values[2], 0);
    }
    // At least four of the five delays must differ, which leaves room for one chance repeat.
    EXPECT_GT(delays.size(), 3U);

    // Rows and columns outside the matrix, and a port that doesn't exist, must be dropped without
    // setting an alarm.
    for (const auto &[row, column] : {std::pair{-1, 0}, {16, 0}, {0, -1}, {0, 8}})
        keyboard_set_key(row, column, true);
    keyboard_move_joystick(3, joystick_fire, true);
    EXPECT_EQ(maincpu_alarm_context.pending_count, 0);
}

TEST_F(c64_input, a_change_on_its_way_at_a_reset_arrives_soon_after_it)
{
    maincpu_clock = 50'000'000;
    keyboard_set_key(0, 1, true);
    joystick_set_port(2, joystick_fire);
    // The clock goes back from 50 million to almost nothing. Unless the two resets move the alarms
    // with it, both changes would still be due far beyond what `settle` waits for.
    maincpu_clock = cpu6502_reset_cycles;
    keyboard_reset();
    joystick_reset();
    settle();
    EXPECT_EQ(keyboard_visible_matrix.rows[0], 0x02U);
    EXPECT_EQ(joystick_visible_values[2], joystick_fire);
}

TEST_F(c64_input, recorded_events_apply_at_once_and_snapshots_bring_them_back)
{
    byte_vector rows(64);
    // Each row takes four bytes, low byte first, so byte 28 is the low byte of row 7. $81 sets
    // columns 0 and 7, and each of those then shows bit 7, $80.
    rows[4 * 7] = 0x81;
    keyboard_play_matrix_event(rows);
    joystick_play_event(byte_vector{2, 0x01, 0x18});

    std::optional<snapshot> file = snapshot_create(folder.path("s"), 1, 0, "C64");
    // The single | makes both calls run, where || would skip the second as soon as the first
    // failed.
    ASSERT_EQ(keyboard_write_snapshot_module(*file) | joystick_write_snapshot_module(*file), 0);
    ASSERT_EQ(snapshot_close(*file), 0);
    // Clears the state, so that what is seen after reading can only come from the snapshot.
    keyboard_play_matrix_event({});
    joystick_clear_port(2);
    EXPECT_EQ(keyboard_visible_matrix.columns[7] | joystick_visible_values[2], 0U);

    file = snapshot_open(folder.path("s"), "C64");
    ASSERT_EQ(keyboard_read_snapshot_module(*file) | joystick_read_snapshot_module(*file), 0);
    EXPECT_EQ(keyboard_visible_matrix.rows[7], 0x81U);
    EXPECT_EQ(keyboard_visible_matrix.columns, (std::array<uint32_t, 8>{0x80, 0, 0, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(joystick_visible_values, (joystick_values{2, 0x01, 0x18}));
}

TEST_F(c64_input, cia1_scans_the_matrix_both_ways_and_joysticks_pull_the_same_lines)
{
    constexpr uint16_t port_a = 0xdc00, port_b = 0xdc01, direction_a = 0xdc02, direction_b = 0xdc03;
    // Makes one port all outputs and the other all inputs, drives the first and returns what the
    // second reads.
    const auto drive_and_read = [](uint16_t driven, uint8_t levels) {
        cia1_store(direction_a, driven == port_a ? 0xff : 0);
        cia1_store(direction_b, driven == port_b ? 0xff : 0);
        cia1_store(driven, levels);
        return cia1_read(driven == port_a ? port_b : port_a);
    };
    keyboard_set_key(0, 1, true); // RETURN
    keyboard_set_key(4, 6, true); // O
    settle();
    vicii.fetch_clock = vicii.draw_clock = clock_never; // nothing for the CIA to wait for

    EXPECT_EQ(drive_and_read(port_a, 0xff), 0xff);
    // Pulling row 0 low brings column 1 low through RETURN: $FF without bit 1 is $FD. With all
    // rows low, O pulls column 6 down as well, which gives $BD.
    EXPECT_EQ(drive_and_read(port_a, 0xfe), 0xfd);
    EXPECT_EQ(drive_and_read(port_a, 0xfd), 0xff);
    EXPECT_EQ(drive_and_read(port_a, 0x00), 0xbd);
    EXPECT_EQ(drive_and_read(port_b, 0xfd), 0xfe);
    EXPECT_EQ(drive_and_read(port_b, 0xbf), 0xef);

    // Fire in port 2 selects row 4, and down in port 1 column 1.
    joystick_visible_values = {2, 0, joystick_fire};
    EXPECT_EQ(drive_and_read(port_a, 0xff), 0xbf);
    // The port drives all lines high, yet reads the line that the joystick pulls low.
    EXPECT_EQ(cia1_read(port_a), 0xef);
    joystick_visible_values = {1, joystick_down, 0};
    EXPECT_EQ(drive_and_read(port_b, 0xff), 0xfe);
    EXPECT_EQ(cia1_read(port_b), 0xfd);
}

TEST_F(c64_input, restore_is_a_pulse_on_nmi)
{
    c64_restore_key_init();
    c64_signal_restore_key(false);
    EXPECT_FALSE(maincpu_interrupt_status.pending & pending_nmi);
    c64_signal_restore_key(true);
    EXPECT_TRUE(maincpu_interrupt_status.pending & pending_nmi);
    // The request stays pending although nothing holds the line any more.
    EXPECT_EQ(maincpu_interrupt_status.nmi_count, 0);
}

TEST_F(c64_input, a_direction_releases_its_opposite)
{
    joystick_set_port(2, joystick_down | joystick_left | joystick_fire);
    joystick_set_bits(2, joystick_up);
    joystick_set_bits(3, joystick_up);
    // Nothing may show before the delay is over.
    EXPECT_EQ(joystick_visible_values[2], 0);
    settle();
    EXPECT_EQ(joystick_visible_values, (joystick_values{2, 0, joystick_up | joystick_left | joystick_fire}));

    joystick_set_bits(2, joystick_right);
    // The mask names the bits that stay: $EF drops fire and keeps the directions.
    joystick_clear_bits(2, uint8_t(~joystick_fire));
    settle();
    EXPECT_EQ(joystick_visible_values[2], joystick_up | joystick_right);
    // Setting the state that is already there must not queue a change.
    joystick_set_port(2, joystick_up | joystick_right);
    EXPECT_EQ(maincpu_alarm_context.pending_count, 0);
}

TEST_F(c64_input, the_right_mouse_button_is_the_up_line_or_pot_x)
{
    // Values out of range are refused with a negative result.
    EXPECT_LT(resources_set_int("Mouseport", 3), 0);
    EXPECT_LT(resources_set_int("Mousetype", 3), 0);
    resources_set_int("Mouseport", 2);
    mouse_set_left_button(true);
    mouse_set_right_button(true);
    settle();
    EXPECT_EQ(joystick_visible_values[2], joystick_fire | joystick_up);

    resources_set_int("Mousetype", 2);
    // The button was pressed before the type changed, and that press doesn't carry over to the pot
    // line; it takes a new one to give $FF.
    EXPECT_EQ(mouse_read_pot_x(), 0);
    mouse_set_right_button(true);
    EXPECT_EQ(mouse_read_pot_x(), 0xff);
}

TEST_F(c64_input, the_neos_mouse_gives_four_nibbles_and_then_times_out)
{
    EXPECT_EQ(mouse_read_neos(), 0xff);
    // The second $EF repeats the level of bit 4, so it must not count as a step. Without movement
    // each nibble is 0, read with the upper four bits set.
    for (const uint8_t value : {0xef, 0xef, 0xff, 0xef, 0xff}) {
        mouse_store_neos(value);
        EXPECT_EQ(mouse_read_neos(), 0xf0);
    }
    // The answer holds for 99 cycles and ends with the hundredth.
    pass_main_cycles(99);
    EXPECT_EQ(mouse_read_neos(), 0xf0);
    pass_main_cycles(1);
    EXPECT_EQ(mouse_read_neos(), 0xff);
}

TEST_F(c64_input, keymap_lines_go_to_their_tables_and_bad_ones_are_skipped)
{
    // Codes 50 and 51 must be gone once the next file is loaded; the table sizes checked below
    // would show them.
    folder.write("old.okm", "# 50 0 0 0\n# 51 0 0 0\n");
    // A # line fills both tables, U the unshifted one and S the shifted one, and colons and commas
    // separate numbers as blanks do. Code 43 may leave out its flags because its row is negative,
    // while 44 may not. Code 256 is out of range, and "65,2" means 2 * 256 + 65 = $241.
    folder.write("new.okm", "!RSHIFT 6,4\nU 42 1 7 0\n\nS42: 2, 3 1\n# 43 -3 0\n# 44 1 1\n# 256 1 1 0\n#\n!LSHIFT\n"
                            "x 45 1 1 0\n!KSYM\n# 65,2: 4 5 3\n");
    resources_set_string("KeymapFile", "old");
    resources_set_string("KeymapFile", "new");
    // A file that can't be found leaves both the setting and the tables as they were.
    resources_set_string("KeymapFile", "missing");
    EXPECT_EQ(resources_get_string("KeymapFile"), "new");

    const auto entry = [](uint16_t code, bool shifted) {
        const keymap_entry *found = keymap_find(code, shifted);
        return found ? std::vector<int>{found->row, found->column, found->shift_flags} : std::vector<int>{};
    };
    EXPECT_EQ(entry(42, false), (std::vector{1, 7, 0}));
    EXPECT_EQ(entry(42, true), (std::vector{2, 3, 1}));
    EXPECT_EQ(entry(43, true), (std::vector{-3, 0, 0}));
    EXPECT_EQ(entry(0x241, false), (std::vector{4, 5, 3}));
    // Codes 42, 43 and $241 are what remains in each table.
    EXPECT_EQ(keymap_current().unshifted.size(), 3U);
    EXPECT_EQ(keymap_current().shifted.size(), 3U);
    EXPECT_EQ(keymap_current().right_shift.column, 4);
}

TEST_F(c64_input, the_default_keymap_types_what_a_us_keyboard_shows)
{
    // What the C64's keys type, row by row. A tilde stands for any key that types no ASCII character.
    const std::string_view c64_keys[] = {"~~~~~~~~3wa4zse~5rd6cftx7yg8bhuv9ij0mkon+pl-.:@,\\*;~~=^/1_~2 ~q~",
                                         "~~~~~~~~#WA$ZSE~%RD&CFTX'YG(BHUV)IJ0MKON~PL~>[~<~~]~~~~?!~~\" ~Q~"};
    const struct {
        // The first string holds what the keys type alone, the second what they type with Shift. A
        // string ends where the host's keys have no counterpart to compare, so the shifted QWERTY
        // row stops before the brackets.
        int first_scan_code;
        std::string_view keys[2];
    } host_rows[] = {
        {2, {"1234567890-=", "!@#$%^&*()_+"}}, {16, {"qwertyuiop[]", "QWERTYUIOP"}},
        {30, {"asdfghjkl;'", "ASDFGHJKL:\""}}, {43, {"\\", ""}},
        {44, {"zxcvbnm,./", "ZXCVBNM<>?"}},    {57, {" ", " "}},
    };
    ASSERT_EQ(keymap_load("os2"), 0);
    for (const auto &row : host_rows) {
        for (const bool shifted : {false, true}) {
            std::string typed;
            for (size_t i = 0; i < row.keys[shifted].size(); ++i) {
                const keymap_entry *key = keymap_find(uint16_t(row.first_scan_code + i), shifted);
                ASSERT_TRUE(key) << row.keys[shifted][i];
                // The entry may override the host's Shift. The host types @ with Shift, but the
                // C64 has it on a key of its own without Shift; the apostrophe needs Shift on the
                // C64 only.
                const bool shift =
                    key->shift_flags == keymap_shift_as_held ? shifted : key->shift_flags != keymap_shift_released;
                // Eight characters per row: w in row 1, column 1 is at index 9. This needs a row
                // and column within the matrix, so none of these keys may map to a negative row.
                typed += c64_keys[shift][8 * key->row + key->column];
            }
            EXPECT_EQ(typed, row.keys[shifted]);
        }
    }
}

} // namespace
