/*
 * Lets the emulated mouse chase the host's pointer. mouse_os2_move() stores the target in two
 * atomics, and each reading of a position takes one bounded step towards it, so a far jump is
 * spread over several readings. Buttons travel as requests to the emulation thread instead.
 */
#include "arch/os2/mouse_os2.h"

#include "arch/os2/canvas.h"
#include "arch/os2/requests.h"
#include "arch/os2/ui_settings.h"
#include "c64/input_host.h"
#include "c64/mouse.h"
#include "core/cmdline.h"
#include "core/resources.h"

#include <algorithm>
#include <atomic>

namespace
{

// Positions wrap, so a program could not tell the direction of a longer step.
constexpr int longest_step = 15;
constexpr int position_mask = 0x7e;

// The atomic target may be written by one thread while another reads it; the plain emulated
// position must stay with the thread that calls follow().
struct pointer_axis {
    std::atomic<int> host = 0;
    int emulated = 0;
} pointer_x, pointer_y;

int hide_pointer = 0;

uint8_t follow(pointer_axis &axis)
{
    axis.emulated = std::clamp(axis.host.load(), axis.emulated - longest_step, axis.emulated + longest_step);
    // The division comes first, so the result is even, and the mask wraps it at 128. With a
    // stretch factor of 2, 100 gives 100 and 150 gives 22.
    return uint8_t(axis.emulated / video_os2_resources.stretch_factor * 2 & position_mask);
}

} // namespace

int mouse_os2_resources_init()
{
    return resources_register_int_table({{"HideMousePtr", 0, &hide_pointer, resource_switch()}});
}

int mouse_os2_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-hidemouseptr", "HideMousePtr", 1, "Enable hiding of mouse pointer inside the window"),
        option_set("+hidemouseptr", "HideMousePtr", 0, "Disable hiding of mouse pointer inside the window"),
    });
}

uint8_t mouse_os2_get_x()
{
    return follow(pointer_x);
}

uint8_t mouse_os2_get_y()
{
    return follow(pointer_y);
}

void mouse_os2_move(int x, int y, int width, int height)
{
    if (!ui_setting_int("Mouse"))
        return;

    // The emulated mice count upwards.
    pointer_x.host = std::clamp(x, 0, width - 1);
    // Turns the axis round: in a picture 200 high, the top row becomes 199, and a pointer below
    // the picture 0.
    pointer_y.host = std::clamp(height - 1 - y, 0, height - 1);
}

void mouse_os2_button(mouse_button button, bool pressed)
{
    // The check for an enabled mouse runs with the request, so it sees the machine's state at that
    // moment and not at the click.
    emulation_request_post([button, pressed] {
        if (mouse_is_enabled())
            (button == mouse_button::left ? mouse_set_left_button : mouse_set_right_button)(pressed);
    });
}

bool mouse_os2_hides_pointer()
{
    return ui_setting_int("Mouse") && ui_setting_int("HideMousePtr");
}
