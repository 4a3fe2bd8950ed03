#include "prepared_machine.h"
#include "support/main_clock.h"

#include "arch/os2/frontend.h"
#include "arch/os2/joystick_os2.h"
#include "arch/os2/kbd_os2.h"
#include "arch/os2/mouse_os2.h"
#include "arch/os2/ui_settings.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "c64/maincpu.h"
#include "c64/memory.h"
#include "c64/mouse.h"
#include "core/control/vsync.h"
#include "core/resources.h"
#include "support/machine.h"

#include <SDL.h>

#include <set>

namespace
{

constexpr int left_shift = 42, key_2 = 3, key_a = 30, key_quote = 40, cursor_up = 103, scroll_lock = 70;
constexpr int keypad_7 = 71, keypad_0 = 82, keypad_8 = 72, keypad_6 = 77;

// Places in the matrix, as row * 10 + column.
using places = std::set<int>;
constexpr int c64_left_shift = 17, c64_right_shift = 64, c64_2 = 73, c64_7 = 30, c64_a = 12, c64_at = 56, c64_down = 7;

struct host_input : prepared_machine {
    static void run_frames(int count = 4)
    {
        run_requests();
        for (int frame = 0; frame < count; frame++) {
            joystick_os2_poll();
            pass_main_cycles(pal_frame_cycles);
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

// The machine sees every host change on its own, in order, each for a frame and a quarter however quickly the host
// made them; Shift changes on its own too, after a key is let go and before one is pressed. A key held stays down.
TEST_F(host_input, every_change_stands_whole_for_its_time_in_the_order_made)
{
    on_machine([&] {
        const struct {
            const char *name;
            std::vector<key_message> typed; // all within one frame
            std::vector<places> seen;       // the states that the machine sees in turn, the last of which stays
        } cases[] = {
            {"a stroke", {{key_a, true}, {key_a, false}}, {{c64_a}, {}}},
            {"the same key twice",
             {{key_a, true}, {key_a, false}, {key_a, true}, {key_a, false}},
             {{c64_a}, {}, {c64_a}, {}}},
            {"Shift and its key",
             {{left_shift, true},
              {.scan_code = key_quote, .pressed = true, .shift = true},
              {.scan_code = key_quote, .shift = true},
              {left_shift, false},
              {key_a, true},
              {key_a, false}},
             {{c64_left_shift}, {c64_left_shift, c64_2}, {c64_left_shift}, {}, {c64_a}, {}}},
            {"Shift let go before its key",
             {{left_shift, true},
              {.scan_code = key_quote, .pressed = true, .shift = true},
              {left_shift, false},
              {key_quote, false}},
             {{c64_left_shift}, {c64_left_shift, c64_2}, {c64_2}, {}}},
            {"a key rolled over onto a shifted one",
             {{key_a, true},
              {left_shift, true},
              {.scan_code = key_2, .pressed = true, .shift = true},
              {.scan_code = key_a, .shift = true},
              {.scan_code = key_2, .shift = true},
              {left_shift, false}},
             {{c64_a}, {c64_a, c64_left_shift}, {c64_a}, {c64_a, c64_at}, {c64_at}, {}, {c64_left_shift}, {}}},
            {"a key that adds Shift",
             {{key_quote, true}, {key_quote, false}},
             {{c64_left_shift}, {c64_left_shift, c64_7}, {c64_left_shift}, {}}},
            {"a key held", {{key_a, true}}, {{c64_a}}},
        };
        for (const auto &[name, typed, seen] : cases) {
            for (const key_message &message : typed)
                kbd_os2_process_char(message);
            run_requests();

            // Line by line, what the matrix shows and for how long.
            std::vector<std::pair<places, cpu_clock>> states{{keys_down(), 0}};
            for (cpu_clock line = 0; line < 40 * pal_frame_cycles; line += 63) {
                pass_main_cycles(63);
                if (keys_down() != states.back().first)
                    states.emplace_back(keys_down(), 0);
                states.back().second += 63;
            }
            std::vector<places> shown;
            for (size_t state = 1; state < states.size(); state++) {
                shown.push_back(states[state].first);
                EXPECT_GE(states[state].second, pal_frame_cycles * 5 / 4) << name << ", state " << state;
            }
            EXPECT_EQ(shown, seen) << name;
            kbd_os2_focus_changed(false);
            run_frames(8);
        }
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

// A KERNAL that reads, once a raster line from the first line on, joystick 2 on $DC00 and row 7 of the keyboard on
// $DC01, and stores from `samples` on, a byte a line, the lines of the port in bits 0-4 and columns 5-7 of the row in
// bits 5-7, until the end of `samples_end`'s page before. Port A drives row 7 alone, so that the joystick's lines still
// read as they are pulled.
constexpr unsigned samples = 0x1000, samples_end = 0xc000;
const std::string stick_sampler =
    "samples = " + std::to_string(samples) + "\nsamples_end = " + std::to_string(samples_end) + R"(
; The screen is off, so that no bad line takes the cycles of a sample.
        lda #$0b
        sta $d011
        lda #$7f
        sta $dc00
        lda #$80
        sta $dc02
        lda #<samples
        sta $fb
        lda #>samples
        sta $fc
        ldy #0
sample  lda $d012
wait    cmp $d012
        beq wait
        lda $dc01
        and #$e0
        sta $fd
        lda $dc00
        and #$1f
        ora $fd
        sta ($fb),y
        iny
        bne sample
        inc $fc
        lda $fc
        cmp #>samples_end
        bne sample
done    jmp done
)";

// A PAL machine runs 985248 cycles a second.
constexpr cpu_clock after_ms(int ms)
{
    return cpu_clock(uint64_t(ms) * 985'248 / 1000);
}

struct timed_key {
    int ms; // from the start of its case
    int scan_code;
    bool pressed;
};

struct stick_case {
    const char *name;
    std::vector<timed_key> keys;
    std::vector<int> seen; // the states in turn that stand for a frame or longer, the last of them 0
    int passing = -1;      // a state that may stand for less on the way
    int frames = 8;        // the length of the case, which ends with the port at rest for more than two frames
};

// The machine takes the host's messages at the end of each frame, and the schedule starts at one. Each case starts a
// quarter of a frame before another end, so that keys 10 ms apart reach it at the ends of two frames in a row.
constexpr int first_case_frame = 2;

struct run_is_over {
};

alarm_entry *end_alarm;

void end_run(cpu_clock, void *)
{
    alarm_unset(end_alarm);
    emulation_request_post([] { throw run_is_over{}; });
}

std::vector<std::pair<cpu_clock, key_message>> key_schedule;
alarm_entry *key_schedule_alarm;

void send_due_keys(cpu_clock, void *)
{
    while (!key_schedule.empty() && key_schedule.front().first <= maincpu_clock) {
        kbd_os2_process_char(key_schedule.front().second);
        key_schedule.erase(key_schedule.begin());
    }
    if (key_schedule.empty())
        alarm_unset(key_schedule_alarm);
    else
        alarm_set(key_schedule_alarm, key_schedule.front().first);
}

// The states in turn and the lines for which each stood, as the sampler saw them: bits 0-4 the port's lines, bits 5-7
// the keys of row 7 in columns 5-7.
std::vector<std::pair<int, int>> sampled_states(const byte_vector &ram)
{
    std::vector<std::pair<int, int>> states;
    for (unsigned address = samples; address < samples_end; address++) {
        const int state = ~ram[address] & 0xff;
        if (states.empty() || states.back().first != state)
            states.emplace_back(state, 0);
        states.back().second++;
    }
    return states;
}

// The port is read as it stands: what the user moves on it together arrives together, however the host's messages
// about it come, while a tap still stands a frame and a quarter and a key between two moves keeps them apart. Moves a
// frame and a half apart are one only when their messages come within a frame of each other. A key held, of the
// keyboard or of the stick, stays down while the host repeats it as a release and a press.
TEST_F(host_input, a_stick_moved_by_keys_changes_as_a_whole_and_a_tap_stands_its_time)
{
    constexpr int up = joystick_up, right = joystick_right, left = joystick_left, fire = joystick_fire;
    constexpr int keypad_4 = 75, key_q = 16, c64_q = 0x40; // Q is in row 7, column 6
    // The host's repeats of a key held since 0 ms, which come as a release and a press: twice together, and once with
    // the press in the next frame's messages.
    // Keys pressed at their times and all released together, in the same order.
    const auto moved = [](const std::vector<std::pair<int, int>> &presses, int released) {
        std::vector<timed_key> keys;
        for (const auto &[ms, scan_code] : presses)
            keys.push_back({ms, scan_code, true});
        for (const auto &[ms, scan_code] : presses)
            keys.push_back({released, scan_code, false});
        return keys;
    };
    const auto held = [](int scan_code) {
        return std::vector<timed_key>{{0, scan_code, true},    {100, scan_code, false}, {100, scan_code, true},
                                      {133, scan_code, false}, {133, scan_code, true},  {164, scan_code, false},
                                      {167, scan_code, true},  {200, scan_code, false}};
    };
    const stick_case cases[] = {
        {"up, right and fire at once",
         moved({{0, keypad_8}, {0, keypad_6}, {0, keypad_0}}, 60),
         {up | right | fire, 0}},
        {"right half a frame after up", moved({{0, keypad_8}, {10, keypad_6}}, 60), {up | right, 0}, up},
        {"a tap of fire", {{0, keypad_0, true}, {0, keypad_0, false}}, {fire, 0}},
        {"a tap of right half a frame after up",
         {{0, keypad_8, true}, {10, keypad_6, true}, {10, keypad_6, false}, {80, keypad_8, false}},
         {up | right, up, 0},
         up},
        {"a key between up and right",
         {{0, keypad_8, true},
          {0, key_a, true},
          {0, keypad_6, true},
          {80, keypad_8, false},
          {80, keypad_6, false},
          {80, key_a, false}},
         {up, up | right, 0}},
        {"right more than a frame after up", moved({{0, keypad_8}, {45, keypad_6}}, 120), {up, up | right, 0}, -1, 10},
        {"left and right at once", moved({{0, keypad_4}, {0, keypad_6}}, 60), {left, right, 0}},
        {"up, right and fire within 10 ms",
         moved({{0, keypad_8}, {5, keypad_6}, {10, keypad_0}}, 60),
         {up | right | fire, 0},
         up},
        {"up, right and fire 30 ms apart",
         moved({{0, keypad_8}, {30, keypad_6}, {60, keypad_0}}, 120),
         {up, up | right | fire, 0},
         up | right,
         10},
        {"fire held", held(keypad_0), {fire, 0}, -1, 16},
        {"Q held", held(key_q), {c64_q, 0}, -1, 16},
    };
    int run_frames = first_case_frame;
    for (const stick_case &one : cases)
        run_frames += one.frames;
    ASSERT_LE(cpu_clock(run_frames) * 312, samples_end - samples) << "the samples end before the cases";

    const std::string kernal = folder.write("stick-kernal", assemble_rom(kernal_start + stick_sampler, 0xe000, 0x2000));
    on_machine(
        [&] {
            resources_set_int("JoyDevice2", joystick_device_keypad);
            cpu_clock start = first_case_frame * pal_frame_cycles + pal_frame_cycles * 3 / 4;
            for (const stick_case &one : cases) {
                for (const auto &[ms, scan_code, pressed] : one.keys)
                    key_schedule.emplace_back(start + after_ms(ms), key_message{scan_code, pressed});
                start += cpu_clock(one.frames) * pal_frame_cycles;
            }
            std::ranges::stable_sort(key_schedule, {}, &std::pair<cpu_clock, key_message>::first);
            // The schedule starts at the first frame's end, after the reset that starts the run.
            emulation_request_post([] {
                for (auto &[clock, message] : key_schedule)
                    clock += maincpu_clock;
                key_schedule_alarm = alarm_new(maincpu_alarm_context, "Keys", send_due_keys);
                alarm_set(key_schedule_alarm, key_schedule.front().first);
                end_alarm = alarm_new(maincpu_alarm_context, "End", end_run);
                // Until the sampler has stopped.
                alarm_set(end_alarm, maincpu_clock + (samples_end - samples + 312) * 63);
            });
            try {
                maincpu_run();
            } catch (const run_is_over &) {
            }

            const std::vector<std::pair<int, int>> states = sampled_states(byte_vector(c64_ram.begin(), c64_ram.end()));
            ASSERT_FALSE(states.empty());
            ASSERT_EQ(states.front().first, 0);
            constexpr int stands_lines = 312 * 5 / 4;
            size_t state = 1;
            for (const stick_case &one : cases) {
                std::vector<int> seen;
                // A case ends when all is at rest for more than two frames.
                for (bool at_rest = false; state < states.size() && !at_rest;) {
                    const auto [value, lines] = states[state++];
                    at_rest = value == 0 && lines > 2 * 312;
                    if (lines < 312) {
                        EXPECT_EQ(value, one.passing) << one.name << ": a state that passes in " << lines << " lines";
                        continue;
                    }
                    // A sample a line may miss one line of a state.
                    if (value != 0) {
                        EXPECT_GE(lines, stands_lines - 1) << one.name << ", state " << value;
                    }
                    seen.push_back(value);
                }
                EXPECT_EQ(seen, one.seen) << one.name;
            }
        },
        {"-kernal", kernal});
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
