#include "monitor/machine_commands.h"

#include "c64/machine_snapshot.h"
#include "core/control/event.h"
#include "core/control/machine.h"
#include "core/resources.h"
#include "core/ui.h"
#include "core/zfile.h"
#include "drive/cpu.h"
#include "drive/drive.h"
#include "host/filesystem.h"
#include "media/bus/attach.h"
#include "media/datasette/datasette.h"
#include "media/datasette/tape.h"
#include "monitor/mon_util.h"
#include "monitor/visit.h"
#include "video/canvas.h"
#include "video/screenshot.h"

#include <cerrno>
#include <cstring>

namespace
{

constexpr int cartridge_device = 32;
constexpr int hard_reset = 1;

// By format number.
constexpr const char *screenshot_drivers[] = {"BMP", "PCX", "PNG", "GIF", "IFF"};

bool is_disk_unit(int device)
{
    return device >= drive_first_unit && device < drive_first_unit + drive_count;
}

void report(int result)
{
    if (result < 0)
        mon_out("Failed.\n");
}

// The machine tells the user itself of a file that cannot be used, once, and while a command runs it does so on the
// monitor's output; the monitor says why only where it has not.
bool told_since(unsigned earlier)
{
    return ui_errors_told() != earlier;
}

// For a command on a file, the file and what the system said of it. Call it with errno cleared before the command.
void report_file(unsigned earlier, int result, const char *action, const std::string &file_name)
{
    const int error = errno;
    if (result < 0 && !told_since(earlier))
        mon_out_file_failure(action, file_name, error);
}

template <typename hook_type>
bool supported(const hook_type &hook)
{
    if (!hook)
        mon_out("Unsupported.\n");
    return static_cast<bool>(hook);
}

bool known_resource(const std::string &name)
{
    const bool known = resources_get_type(name) != resource_type::unknown;
    if (!known)
        mon_out("Unknown resource \"%s\".\n", name.c_str());
    return known;
}

// Why an attach failed, as far as the file tells: the system's reason, why a packed file does not unpack, or the rule
// that the file breaks.
void report_attach(unsigned earlier, int result, const std::string &file_name, const char *kind)
{
    if (result >= 0 || told_since(earlier))
        return;
    errno = 0;
    if (event_is_playing_back())
        mon_out_file_failure("attach", file_name, "an event history is playing back");
    else if (host_fs_check_access(file_name, host_access_read) < 0)
        mon_out_file_failure("attach", file_name, errno);
    else if (const std::optional<std::string> fault = zfile_fault(file_name))
        mon_out_file_failure("attach", file_name, *fault);
    else
        mon_out_file_failure("attach", file_name, std::string("it is no ") + kind + " that can be attached here");
}

// While a drive is in the monitor the computer is in the middle of an instruction, which no snapshot can describe.
bool computer_is_between_instructions()
{
    return mon_caller_memspace() == memspace::computer;
}

} // namespace

void mon_attach(const std::string &file_name, int device)
{
    const unsigned earlier = ui_errors_told();
    if (device == tape_unit)
        report_attach(earlier, tape_image_attach(tape_unit, file_name), file_name, "tape image");
    else if (is_disk_unit(device))
        report_attach(earlier, attach_disk_image(static_cast<unsigned>(device), file_name), file_name, "disk image");
    else if (device != cartridge_device)
        mon_out("Unknown device %i.\n", device);
    else if (supported(mon_cartridge_hooks.attach))
        report_attach(earlier, mon_cartridge_hooks.attach(file_name), file_name, "cartridge image");
}

void mon_detach(int device)
{
    if (device == tape_unit)
        report(tape_image_detach(tape_unit));
    else if (is_disk_unit(device))
        attach_detach_disk_image(device);
    else if (device != cartridge_device)
        mon_out("Unknown device %i.\n", device);
    else if (supported(mon_cartridge_hooks.detach))
        mon_cartridge_hooks.detach();
}

void mon_dump(const std::string &file_name)
{
    const unsigned earlier = ui_errors_told();
    errno = 0;
    if (computer_is_between_instructions())
        report_file(earlier, machine_write_snapshot(file_name, false, false, false), "write", file_name);
    else
        report_file(earlier, -1, "write a snapshot in the middle of an instruction into", file_name);
}

void mon_undump(const std::string &file_name)
{
    const unsigned earlier = ui_errors_told();
    errno = 0;
    if (computer_is_between_instructions())
        report_file(earlier, machine_load_snapshot(file_name), "load a snapshot from", file_name);
    else
        report_file(earlier, -1, "load a snapshot in the middle of an instruction from", file_name);
}

void mon_reset(int type)
{
    if (!is_disk_unit(type)) {
        machine_request_reset(type == hard_reset ? reset_mode::hard : reset_mode::soft);
        mon_request_leave();
    } else if (const int index = type - drive_first_unit; mon_require_interface(mon_drive_to_memspace(index))) {
        drivecpu_reset(drive_get_context(index));
    }
}

void mon_tapectrl(int command)
{
    if (command < 0 || command > static_cast<int>(datasette_command::reset_counter))
        mon_out("Unknown command.\n");
    else
        datasette_control(static_cast<datasette_command>(command));
}

void mon_cartfreeze()
{
    if (supported(mon_cartridge_hooks.freeze))
        mon_cartridge_hooks.freeze();
}

void mon_screenshot(const std::string &file_name, int format)
{
    const bool listed = format >= 0 && format < std::ssize(screenshot_drivers);
    const unsigned earlier = ui_errors_told();
    errno = 0;
    report_file(earlier, screenshot_save(screenshot_drivers[listed ? format : 0], file_name, video_canvas_by_number(0)),
                "write", file_name);
}

void mon_resource_get(const std::string &name)
{
    if (known_resource(name))
        mon_output_text(resources_format_item(name, "\n").value_or(""));
}

void mon_resource_set(const std::string &name, const std::string &value)
{
    if (known_resource(name) && resources_set_value_from_text(name, value) < 0) {
        // A value that the setting keeps all the same, such as a folder that cannot be read yet, has not failed: only
        // what is wrong with what it names is said.
        if (!resources_refused_value_kept() || resources_refusal().empty())
            report(-1);
        if (!resources_refusal().empty())
            mon_out("%s\n", resources_refusal().c_str());
    }
}
