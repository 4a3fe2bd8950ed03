#include "prepared_machine.h"

#include "arch/os2/frontend.h"
#include "arch/os2/joystick_os2.h"
#include "arch/os2/kbd_os2.h"
#include "arch/os2/mouse_os2.h"
#include "arch/os2/ui_settings.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "c64/mouse.h"
#include "core/control/vsync.h"
#include "core/resources.h"

#include <SDL.h>

#include <set>

namespace
{

constexpr int left_shift = 42, key_2 = 3, key_a = 30, key_quote = 40, cursor_up = 103, scroll_lock = 70;
constexpr int keypad_7 = 71, keypad_0 = 82;

// Places in the matrix, as row * 10 + column.
using places = std::set<int>;
constexpr int c64_left_shift = 17, c64_right_shift = 64, c64_2 = 73, c64_7 = 30, c64_a = 12, c64_at = 56, c64_down = 7;

struct host_input : prepared_machine {
    static void run_frames(int count = 4)
    {
        run_requests();
        for (int frame = 0; frame < count; frame++) {
            joystick_os2_poll();
            kbd_os2_frame_end();
            for (const auto &name : {"Keyboard", "Joystick"})
                ring_alarm(name);
        }
    }

    static void ring_alarm(std::string_view name)
    {
        for (const auto &alarm : maincpu_alarm_context.alarms) {
            if (alarm->name == name)
                alarm->callback(0, alarm->data);
        }
    }

    static places keys_down()
    {
        places down;
        for (int key = 0; key < 64; key++) {
            if (keyboard_visible_matrix.rows[key / 8] >> key % 8 & 1)
                down.insert(key / 8 * 10 + key % 8);
        }
        return down;
    }

    static places after(const key_message &message)
    {
        kbd_os2_process_char(message);
        run_frames();
        return keys_down();
    }

    static int port(int number)
    {
        run_frames();
        return joystick_visible_values[number];
    }
};

TEST_F(host_input, a_release_undoes_what_its_press_did)
{
    on_machine([&] {
        const std::pair<key_message, places> steps[] = {
            {{left_shift, true}, {c64_left_shift}},
            {{.scan_code = key_2, .pressed = true, .shift = true}, {c64_at}},
            {{.scan_code = key_2, .shift = true}, {c64_left_shift}},
            {{.scan_code = key_quote, .pressed = true, .shift = true}, {c64_left_shift, c64_2}},
            {{left_shift, false}, {c64_2}},
            {{key_quote, false}, {}},
            {{key_quote, true}, {c64_left_shift, c64_7}},
            {{.scan_code = key_quote, .alt = true}, {}},
            {{.scan_code = key_a, .pressed = true, .alt = true}, {}},
            {{key_a, false}, {}},
            {{cursor_up, true}, {c64_right_shift, c64_down}},
        };
        for (size_t step = 0; step < std::size(steps); step++)
            EXPECT_EQ(after(steps[step].first), steps[step].second) << "step " << step;

        kbd_os2_focus_changed(false);
        run_frames();
        EXPECT_EQ(keys_down(), places{});
    });
}

TEST_F(host_input, a_stroke_within_one_frame_is_still_seen)
{
    on_machine([&] {
        kbd_os2_process_char({key_a, true});
        kbd_os2_process_char({key_a, false});
        run_frames(1);
        EXPECT_EQ(keys_down(), places{c64_a});
        run_frames(1);
        EXPECT_EQ(keys_down(), places{});
    });
}

TEST_F(host_input, scroll_lock_switches_warp_mode_from_where_it_is)
{
    on_machine([&] {
        resources_set_int("WarpMode", 1);
        kbd_os2_focus_changed(true);
        for (const int expected : {0, 1}) {
            after({scroll_lock, true});
            after({scroll_lock, false});
            EXPECT_EQ(resources_get_int("WarpMode"), expected);
        }
    });
}

TEST_F(host_input, keypad_and_key_set_move_their_ports_and_type_nothing)
{
    on_machine([&] {
        resources_set_int("JoyDevice1", joystick_device_key_set2);
        resources_set_int("JoyDevice2", joystick_device_keypad);
        resources_set_int("KeySet2SouthEast", key_a);
        for (const int key : {keypad_7, keypad_0, key_a})
            EXPECT_EQ(after({key, true}), places{});
        EXPECT_EQ(port(1), joystick_down | joystick_right);
        EXPECT_EQ(port(2), joystick_up | joystick_left | joystick_fire);
        after({keypad_7, false});
        EXPECT_EQ(port(2), joystick_fire);
        kbd_os2_focus_changed(false);
        EXPECT_EQ(port(1) | port(2), 0);
    });
}

TEST_F(host_input, a_joystick_shares_its_port_with_keys_and_calibrates_itself)
{
    on_machine([&] {
        resources_set_int("JoyDevice2", joystick_device_a | joystick_device_keypad);
        run_frames();
        if (joystick_os2_found_mask() != 0)
            GTEST_SKIP() << "a real joystick is plugged in";
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 4, 1);
        EXPECT_EQ(port(2), 0);
        ASSERT_EQ(joystick_os2_found_mask(), joystick_device_a);
        SDL_Joystick *stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));

        SDL_JoystickSetVirtualAxis(stick, 0, -30000);
        SDL_JoystickSetVirtualAxis(stick, 1, 12000);
        after({keypad_0, true});
        EXPECT_EQ(port(2), joystick_left | joystick_fire);
        after({keypad_0, false});
        SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTDOWN);
        SDL_JoystickSetVirtualButton(stick, 3, 1);
        EXPECT_EQ(port(2), joystick_right | joystick_down | joystick_fire);
        EXPECT_EQ(port(1), 0);

        // It rests at 250 of 800, and is then pushed up as far as it goes.
        SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
        SDL_JoystickSetVirtualAxis(stick, 1, -12250);
        joystick_os2_set_calibrating(0, true);
        run_frames();
        EXPECT_EQ(resources_get_int("JoyAup"), 225);
        EXPECT_EQ(resources_get_int("JoyAdown"), 275);
        SDL_JoystickSetVirtualAxis(stick, 1, SDL_JOYSTICK_AXIS_MIN);
        EXPECT_EQ(port(2), joystick_up | joystick_fire);
        EXPECT_EQ(resources_get_int("JoyAup"), 62);

        SDL_JoystickDetachVirtual(device);
        EXPECT_EQ(port(2), 0);
        joystick_os2_close();
    });
}

TEST_F(host_input, the_mouse_catches_up_in_steps_and_counts_upwards)
{
    on_machine([&] {
        ui_request_int("Mouse", 1);
        run_requests();
        mouse_os2_move(40, 89, 384, 100);
        for (const int position : {15, 30, 40, 40})
            EXPECT_EQ(mouse_read_pot_x(), position * 2);
        EXPECT_EQ(mouse_read_pot_y(), 20);
        resources_set_int("WindowStretchFactor", 2);
        EXPECT_EQ(mouse_read_pot_x(), 40);

        mouse_os2_button(mouse_button::left, true);
        mouse_os2_button(mouse_button::right, true);
        EXPECT_EQ(port(1), joystick_fire | joystick_up);
        mouse_os2_button(mouse_button::left, false);
        EXPECT_EQ(port(1), joystick_up);
    });
}

TEST(fullscreen, takes_the_first_mode_that_fits_unless_a_later_one_is_better_in_every_way)
{
    const video_mode modes[] = {{1, 1024, 768, 85}, {2, 800, 600, 85}, {3, 640, 480, 60}, {4, 400, 300, 70}};
    const auto best = [&](window_size size, int rate) {
        return fullscreen_find_best_mode(modes, size, rate).value_or(video_mode{}).id;
    };
    EXPECT_EQ(best({384, 272}, 50), 3);
    EXPECT_EQ(best({384, 272}, 70), 4);
    EXPECT_EQ(best({768, 544}, 50), 1);
    EXPECT_EQ(best({384, 272}, 100), 1);
    EXPECT_EQ(best({1152, 816}, 50), 0);
}

} // namespace
