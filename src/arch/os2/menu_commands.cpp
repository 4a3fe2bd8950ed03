/*
 * Carries out the menu's longer commands. Most of them only post a closure, so the work on the
 * machine and its settings happens when the request is served, and so do the message boxes and log
 * lines that tell how it went. The pause is switched directly instead. The state of the speed keys
 * is the only data kept between calls.
 */
#include "arch/os2/menu_commands.h"

#include "arch/os2/canvas.h"
#include "arch/os2/file_actions.h"
#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "arch/os2/system/archdep.h"
#include "arch/os2/ui.h"
#include "arch/os2/ui_settings.h"
#include "arch/os2/vsync_os2.h"
#include "c64/machine_snapshot.h"
#include "core/control/vsync.h"
#include "core/heap.h"
#include "core/resources.h"
#include "core/util.h"
#include "monitor/monitor.h"
#include "video/screenshot.h"

#include <algorithm>

namespace
{

constexpr int presses_per_step = 25;
constexpr int step_growth = 5;
constexpr int largest_step = 100;

// How far one press changes the speed, how many presses this step has served, and when the last
// one came.
struct {
    int step = 1;
    int presses = 0;
    uint32_t last_press = 0;
} speed_keys;

std::string in_program_directory(const char *name)
{
    return util_join_path(archdep_program_directory(), name);
}

// Holding a key speeds it up: presses 1 to 25 change the speed by 1 each, 26 to 50 by 5, 51 to 75
// by 25, and later ones by 100, as 125 is capped. Turning from plus to minus keeps the step.
int next_speed_step()
{
    const uint32_t now = vsync_os2_ticks();
    // The unsigned difference stays right when the tick counter wraps round. After a pause of a
    // second or more the step starts again at 1.
    if (now - speed_keys.last_press >= vsync_os2_ticks_per_second())
        speed_keys = {};
    else if (speed_keys.presses >= presses_per_step)
        speed_keys = {.step = std::min(speed_keys.step * step_growth, largest_step)};
    speed_keys.presses++;
    speed_keys.last_press = now;
    return speed_keys.step;
}

} // namespace

void menu_enter_monitor()
{
    frontend.open_window(desktop_window::monitor);
    vsync_os2_resume();
    emulation_request_post(mon_request_entry);
}

void menu_toggle_pause()
{
    if (vsync_os2_is_paused())
        vsync_os2_resume();
    else
        vsync_os2_pause();
}

void menu_toggle_expert()
{
    emulation_request_post([] {
        // Tested inside the request, so the choice rests on the cartridge present when it is
        // served, not on the one at the click.
        if (cartridge_memory_type == cartridge_type::expert)
            cartridge_detach_image();
        else
            std::ignore = cartridge_attach_image(cartridge_type::expert, {});
    });
}

void menu_load_settings()
{
    emulation_request_post([] { std::ignore = file_action_load_settings({}, "Cannot load default settings."); });
}

void menu_save_settings()
{
    emulation_request_post([] {
        std::string why;
        if (resources_save({}, &why) < 0) {
            ui_report_failure("Cannot save default settings.\n" + why);
        } else {
            ui_notice_box("Resources", "Settings written successfully.");
        }
    });
}

void menu_restore_defaults()
{
    emulation_request_post([] { std::ignore = resources_set_defaults(); });
}

void menu_quick_snapshot_load()
{
    emulation_request_post([] {
        const std::string name = in_program_directory("orba2.osf");
        if (std::string why; machine_read_snapshot(name, false, &why) < 0)
            ui_notice_box("Load Snapshot",
                          heap_format_string("Unable to load snapshot - sorry!\n`%s': %s.", name.c_str(), why.c_str()));
        else
            log_message_default("Snapshot '%s' loaded successfully.", name.c_str());
    });
}

void menu_quick_snapshot_save()
{
    emulation_request_post([] {
        const std::string name = in_program_directory("orba2.osf");
        if (machine_write_snapshot(name, true, true, false) < 0)
            ui_notice_box("Save Snapshot", "Unable to save snapshot - sorry!");
        else
            log_message_default("Snapshot saved as '%s' successfully.", name.c_str());
    });
}

void menu_quick_screenshot()
{
    emulation_request_post([] {
        const std::string name = in_program_directory("orba2.png");
        if (screenshot_save("PNG", name, video_canvas_by_number(0)) < 0)
            ui_notice_box("Save Screenshot", "Cannot write the screenshot " + name + '.');
        else
            log_message_default("Screenshot saved as '%s' successfully.", name.c_str());
    });
}

void menu_choose_file_name(const std::string &setting)
{
    const std::optional<std::string> name = frontend.ask_file_name();
    ui_request_string(setting, name.value_or(""));
}

void menu_change_speed(int direction)
{
    // The step is worked out while the closure is made, on the calling thread. The key state is
    // thus not touched by the thread that serves the request.
    emulation_request_post([change = direction * next_speed_step()] {
        // 0 means unlimited, so lowering stops there: 3 less 5 gives 0, not -2. Raising from
        // unlimited by 1 gives a limit of 1%.
        const int speed = std::max(resources_get_int("Speed").value_or(0) + change, 0);
        resources_set_int("Speed", speed);
        const char *title = video_os2_title().c_str();
        frontend.canvas_set_title(speed == 0 ? heap_format_string("%s - Set Max.Speed: unlimited", title)
                                             : heap_format_string("%s - Set Max.Speed: %d%%", title, speed));
    });
}
