/*
 * Turns the host's joysticks and keys into movements of the two control ports. Each frame
 * joystick_os2_poll() reads the sticks, compares their positions with the calibrated thresholds
 * and passes on what changed, while key presses go straight to the keyboard module. Which device
 * serves which port is kept as a set of bits for each port, and port_of() looks it up for sticks
 * and keys alike. The settings are registered with the addresses of fields in the one state
 * record. The driver is opened at most once, by the first poll that has a reason to.
 */
#include "arch/os2/joystick_os2.h"

#include "arch/os2/requests.h"
#include "c64/input_host.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "host/joysticks.h"

#include <algorithm>
#include <atomic>

namespace
{

constexpr int factory_low = 200;
constexpr int factory_high = 600;

// Beyond the two thresholds the stick counts as pushed.
struct axis_calibration {
    // Calibration moves these two, which are also settings; the two below are the extremes seen
    // since it began.
    int low = factory_low;
    int high = factory_high;
    int minimum = 0;
    int maximum = 0;
};

struct joystick_calibration {
    axis_calibration x;
    axis_calibration y;
    // Atomic because any thread may ask for it. `restart' is left to the emulation thread.
    std::atomic<bool> calibrating = false;
    bool restart = false;
};

using key_set = std::array<int, joystick_key_names.size()>;

// Both tables follow the order of joystick_key_names, since handle_key_of() uses a key's place in
// its set as the index of its bits. Scan code 71 is at place 4, NorthWest, and so gives up and
// left.
constexpr key_set keypad{72, 77, 80, 75, 71, 73, 81, 79, 82};
constexpr std::array<uint8_t, joystick_key_names.size()> key_bits{
    joystick_up,
    joystick_right,
    joystick_down,
    joystick_left,
    joystick_up | joystick_left,
    joystick_up | joystick_right,
    joystick_down | joystick_right,
    joystick_down | joystick_left,
    joystick_fire,
};

// A driver that failed to open, or was closed, is unavailable for good; only an untried one is
// opened.
enum class driver_state { untried, open, unavailable };

struct joystick_os2_state {
    std::array<int, 2> port_devices{};
    std::array<uint8_t, 2> stick_bits{}; // what the host's joysticks hold down, by port
    std::array<joystick_calibration, host_joystick_count> calibrations;
    std::array<key_set, 2> key_sets{};
    driver_state driver = driver_state::untried;
    std::atomic<int> found_mask = 0;
    std::atomic<bool> window_has_asked = false;
    log_source log = log_default;
} state;

// The first port that the device serves, or 0.
int port_of(int device)
{
    return state.port_devices[0] & device ? 1 : state.port_devices[1] & device ? 2 : 0;
}

// A sum of devices, each a bit.
constexpr int every_device = joystick_device_a | joystick_device_b | joystick_device_keypad | joystick_device_key_set1 |
                             joystick_device_key_set2;

int set_port_device(int port, int devices)
{
    state.port_devices[port - 1] = devices;
    // The port is cleared along with the record of what the sticks hold, so nothing stays pushed
    // by a device that no longer serves it. A stick that is still pushed is applied again by the
    // next poll.
    state.stick_bits[port - 1] = 0;
    joystick_clear_port(port);
    return 0;
}

void report_joysticks()
{
    int found = 0;
    for (int joystick = 0; joystick < host_joystick_count; joystick++) {
        if (host_joystick_read(joystick)) {
            log_message(state.log, "Joystick %c found.", 'A' + joystick);
            found |= joystick_device_a << joystick;
        }
    }
    if (found == 0)
        log_message(state.log, "Sorry, no joystick found!");
    // Stored once at the end, so that another thread does not see a half-finished search.
    state.found_mask = found;
}

void open_driver()
{
    std::string error;
    if (!host_joysticks_open(error)) {
        log_warning(state.log, "Cannot open the joystick driver: %s", error.c_str());
        state.driver = driver_state::unavailable;
        return;
    }
    state.driver = driver_state::open;
    host_joysticks_update();
    report_joysticks();
}

// Leaves a tenth of the position on either side as rest: at 500 the thresholds are 450 and 550,
// and both extremes start at 500.
axis_calibration resting_at(int position)
{
    return {position * 9 / 10, position * 11 / 10, position, position};
}

// The bits come from the thresholds as they were before this reading; a widened range counts from
// the next one. Only a push beyond a threshold that also exceeds the extremes seen so far widens
// it, so movement around the centre changes nothing.
uint8_t axis_bits(axis_calibration &axis, int position, bool calibrating, uint8_t low_bit, uint8_t high_bit)
{
    const uint8_t bits = (position < axis.low ? low_bit : 0) | (position > axis.high ? high_bit : 0);
    if (calibrating && bits != 0 && (position < axis.minimum || position > axis.maximum)) {
        axis.minimum = std::min(axis.minimum, position);
        axis.maximum = std::max(axis.maximum, position);
        axis.low = (3 * axis.minimum + axis.maximum) / 4;
        axis.high = 3 * (axis.minimum + axis.maximum) / 4;
    }
    return bits;
}

uint8_t joystick_os2_convert_position(joystick_calibration &calibration, const host_joystick_state &stick)
{
    // Calibration can only begin here, where a reading tells the resting position. The stick
    // should be at rest at the first poll after the request.
    if (calibration.restart) {
        calibration.x = resting_at(stick.x);
        calibration.y = resting_at(stick.y);
        calibration.restart = false;
    }
    return axis_bits(calibration.x, stick.x, calibration.calibrating, joystick_left, joystick_right) |
           axis_bits(calibration.y, stick.y, calibration.calibrating, joystick_up, joystick_down) |
           (stick.any_button ? joystick_fire : 0);
}

// Only what has changed goes to the port, which keys and the mouse may be driving as well.
void move_port(int port, uint8_t bits)
{
    uint8_t &held = state.stick_bits[port - 1];
    // Taking out only the bits that the stick held before leaves the others alone: if it held left
    // while a key holds fire, and it now points up, the port goes from left and fire to up and
    // fire.
    if (bits != held)
        joystick_set_port(port, (joystick_get_port(port) & ~held) | bits);
    held = bits;
}

// False when no port uses the device, so that the key remains free for its ordinary use.
bool handle_key_of(const key_set &keys, int device, int scan_code, bool pressed)
{
    const int port = port_of(device);
    const auto key = std::ranges::find(keys, scan_code);
    if (port == 0 || key == keys.end())
        return false;

    keyboard_move_joystick(port, key_bits[key - keys.begin()], pressed);
    return true;
}

int register_thresholds(const std::string &prefix, joystick_calibration &calibration)
{
    const resource_int_domain position = resource_any_number("any position of the stick");
    return resources_register_int_table({
        {prefix + "up", factory_low, &calibration.y.low, position},
        {prefix + "right", factory_high, &calibration.x.high, position},
        {prefix + "down", factory_high, &calibration.y.high, position},
        {prefix + "left", factory_low, &calibration.x.low, position},
    });
}

option_handler calibration_starter(int joystick)
{
    return [joystick](const std::string &) {
        joystick_os2_set_calibrating(joystick, true);
        return 0;
    };
}

} // namespace

int joystick_os2_resources_init()
{
    if (resources_register_int_table({
            {"JoyDevice1", 0, &state.port_devices[0], resource_range(0, every_device),
             [](int devices) { return set_port_device(1, devices); }},
            {"JoyDevice2", 0, &state.port_devices[1], resource_range(0, every_device),
             [](int devices) { return set_port_device(2, devices); }},
        }) < 0 ||
        register_thresholds("JoyA", state.calibrations[0]) < 0 ||
        register_thresholds("JoyB", state.calibrations[1]) < 0)
        return -1;

    // A key is named by the scan code of the host's keyboard; a number that no key has moves nothing.
    const resource_int_domain scan_code = resource_any_number("a scan code of the host's keyboard; 0 for none");
    // A reference, because the address of each element is registered and must stay valid.
    for (int number = 1; key_set & keys : state.key_sets) {
        for (size_t key = 0; key < keys.size(); key++) {
            const std::string name = heap_format_string("KeySet%d%s", number, joystick_key_names[key]);
            if (resources_register_int_table({{name, 0, &keys[key], scan_code}}) < 0)
                return -1;
        }
        number++;
    }
    return 0;
}

int joystick_os2_cmdline_options_init()
{
    return cmdline_register_options({
        option_value("-joydev1", "JoyDevice1", "<number>", "Set input device for CBM joystick port #1"),
        option_value("-joydev2", "JoyDevice2", "<number>", "Set input device for CBM joystick port #2"),
        option_call("-joy1cal", calibration_starter(0), {}, "Start auto calibration for PC joystick #1"),
        option_call("-joy2cal", calibration_starter(1), {}, "Start auto calibration for PC joystick #2"),
    });
}

void joystick_os2_init()
{
    state.log = log_open("Joystick");
    // Opens the driver at once if the settings already give A or B to a port.
    joystick_os2_poll();
}

void joystick_os2_poll()
{
    // Looking for joysticks takes the host a while, so that waits until a port or a window asks for them.
    if ((port_of(joystick_device_a | joystick_device_b) == 0 && !state.window_has_asked) || melo_mode)
        return;
    if (state.driver == driver_state::untried)
        open_driver();
    if (state.driver != driver_state::open)
        return;
    if (host_joysticks_update())
        report_joysticks();

    // The bits of both sticks are collected before either port moves, so two joysticks on one port
    // add up instead of releasing each other's directions. A stick that cannot be read adds
    // nothing, which lets go of what it held.
    std::array<uint8_t, 2> bits{};
    for (int joystick = 0; joystick < host_joystick_count; joystick++) {
        const int port = port_of(joystick_device_a << joystick);
        const std::optional<host_joystick_state> stick = host_joystick_read(joystick);
        if (port != 0 && stick)
            bits[port - 1] |= joystick_os2_convert_position(state.calibrations[joystick], *stick);
    }
    move_port(1, bits[0]);
    move_port(2, bits[1]);
}

void joystick_os2_close()
{
    if (state.driver == driver_state::open)
        host_joysticks_close();
    // Keeps a later poll from opening the driver again.
    state.driver = driver_state::unavailable;
}

bool joystick_os2_handle_key(int scan_code, bool pressed)
{
    // 0 stands for a direction that has no key.
    if (scan_code == 0)
        return false;
    // Both sets are asked before the `||' below could cut the search short: a key that is in
    // several sets moves the port of each, and its release has to reach them all.
    const bool in_set2 = handle_key_of(state.key_sets[1], joystick_device_key_set2, scan_code, pressed);
    const bool in_set1 = handle_key_of(state.key_sets[0], joystick_device_key_set1, scan_code, pressed);
    return handle_key_of(keypad, joystick_device_keypad, scan_code, pressed) || in_set1 || in_set2;
}

void joystick_os2_set_calibrating(int joystick, bool calibrating)
{
    state.calibrations[joystick].calibrating = calibrating;
    // Switching calibration off also cancels a start that no poll has taken up yet; thresholds
    // found so far stay.
    state.calibrations[joystick].restart = calibrating;
}

bool joystick_os2_get_calibrating(int joystick)
{
    return state.calibrations[joystick].calibrating;
}

int joystick_os2_found_mask()
{
    // The first call alone posts a poll, even if two threads ask together. The flag is set before
    // that poll runs, which lets it pass the check for a reason to look. The mask returned now may
    // still be 0, so a caller has to ask again later.
    if (!state.window_has_asked.exchange(true))
        emulation_request_post(joystick_os2_poll);
    return state.found_mask;
}
