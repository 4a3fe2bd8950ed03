#include "core/startup/startup.h"

#include "arch/os2/canvas.h"
#include "arch/os2/frontend.h"
#include "arch/os2/joystick_os2.h"
#include "arch/os2/signals.h"
#include "arch/os2/system/archdep.h"
#include "arch/os2/ui.h"
#include "arch/os2/ui_settings.h"
#include "c64/c64.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "c64/maincpu.h"
#include "core/cmdline.h"
#include "core/control/autostart.h"
#include "core/control/event.h"
#include "core/control/fliplist.h"
#include "core/control/keybuf.h"
#include "core/control/machine.h"
#include "core/control/romset.h"
#include "core/heap.h"
#include "core/ram_pattern.h"
#include "core/resources.h"
#include "core/shortcuts.h"
#include "core/startup/main_options.h"
#include "core/system_file.h"
#include "drive/cpu.h"
#include "drive/drive.h"
#include "host/process.h"
#include "media/bus/attach.h"
#include "media/bus/fsdevice.h"
#include "media/bus/serial_device.h"
#include "media/disk/disk_image.h"
#include "media/vdrive/vdrive.h"
#include "monitor/monitor.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace
{

enum class needed { always, in_full_mode };

struct registration {
    const char *display_name;
    int (*function)();
    needed when = needed::always;
};

int core_dump_setting = 0;

int debug_resources_init()
{
    return resources_register_int_table({{"DoCoreDump", 0, &core_dump_setting, resource_switch()}});
}

// The order is that of the factory values' setters and of the configuration file.
constexpr registration resource_registrations[] = {
    {"log", log_resources_init},
    {"system file locator", system_file_resources_init},
    {"autostart", autostart_resources_init},
    {"romset", romset_resources_init},
    {"UI", ui_resources_init, needed::in_full_mode},
    {"flip list", fliplist_resources_init},
    {"file system", attach_resources_init},
    {"file system device", fsdevice_resources_init},
    {"event", event_resources_init},
    {"debug", debug_resources_init},
    {"shortcuts", shortcuts_resources_init},
    {"machine", c64_register_resources},
    {"joystick", joystick_os2_resources_init},
    {"RAM", ram_init_resources_init},
};

constexpr registration option_registrations[] = {
    {"log", log_cmdline_options_init},
    {"main", main_cmdline_options_init},
    {"system file locator", system_file_cmdline_options_init},
    {"UI", ui_cmdline_options_init, needed::in_full_mode},
    {"autostart", autostart_cmdline_options_init},
    {"flip list", fliplist_cmdline_options_init},
    {"attach", attach_cmdline_options_init, needed::in_full_mode},
    {"event", event_cmdline_options_init},
    {"monitor", mon_cmdline_options_init},
    {"shortcuts", shortcuts_cmdline_options_init},
    {"machine", c64_register_options},
    {"file system", fsdevice_cmdline_options_init, needed::in_full_mode},
    {"joystick", joystick_os2_cmdline_options_init, needed::in_full_mode},
    {"keyboard", keybuf_cmdline_options_init, needed::in_full_mode},
    {"RAM", ram_init_cmdline_options_init, needed::in_full_mode},
};

constexpr std::pair<const char *, int> player_settings[] = {
    {"Drive8Type", 0},
    {"Sound", 1},
    {"SidEngine", 1},
    {"SidModel", 0},
    {"SidFilters", 1},
    {"SoundSampleRate", 44100},
    {"SoundSpeedAdjustment", 2},
    {"SoundBufferSize", 1000},
    {"SoundSuspendTime", 0},
};

// What the options that decide what is registered, read and opened before the parser runs say. They are found as the
// parser will find them among the options registered at the time, so that a shortened name means here what it means
// there, and a word behind "--" or taken as another option's argument is none of them.
struct early_options {
    bool player = false;
    std::optional<std::string> config_file;
    std::optional<std::string> log_file;
};

early_options find_early_options(std::span<const std::string> arguments)
{
    early_options found;
    cmdline_look_ahead(arguments, [&](const cmdline_option &option, const std::string &argument) {
        if (option.name == "-melo")
            found.player = true;
        else if (option.name == "-config")
            found.config_file = argument;
        else if (option.name == "-logfile")
            found.log_file = argument;
    });
    return found;
}

void main_exit_handler()
{
    log_message_default("\nExiting...");
}

// Returns the module that failed, if one does.
const char *register_modules(std::span<const registration> modules)
{
    for (const registration &module : modules) {
        if ((module.when == needed::always || !melo_mode) && module.function() < 0)
            return module.display_name;
    }
    return nullptr;
}

// SID-player mode decides which options there are, so it is looked for among the options that it has.
bool player_mode_asked(std::span<const std::string> arguments)
{
    melo_mode = true;
    cmdline_init();
    const bool asked = !register_modules(option_registrations) && find_early_options(arguments).player;
    melo_mode = false;
    return asked;
}

int set_factory_values()
{
    if (resources_set_defaults() == 0)
        return 0;
    archdep_startup_error("Cannot set defaults.\n");
    return -1;
}

// What was wrong with the configuration file, one line each; empty when nothing was.
std::vector<std::string> settings_complaints;

int load_settings()
{
    if (set_factory_values() < 0)
        return -1;
    if (melo_mode) {
        for (const auto &[name, value] : player_settings)
            resources_set_int(name, value);
        return 0;
    }
    gfxoutput_init();

    // Half a configuration is worse than none. But saving the settings would now put the factory values in place of
    // the user's, who must be told before that, even though neither the log nor a window is open yet. No file at all
    // is a new one.
    resources_load_outcome loaded = resources_load_and_tell();
    settings_complaints = std::move(loaded.complaints);
    const bool whole = loaded.result == 0 || (loaded.result == resources_cannot_open && settings_complaints.empty());
    if (!whole && !settings_complaints.empty())
        settings_complaints.push_back("The file was not used: every setting has its factory value, and saving the "
                                      "settings would put these in its place.");
    for (const std::string &complaint : settings_complaints)
        frontend.tell_terminal(complaint);
    return whole ? 0 : set_factory_values();
}

void log_settings_complaints()
{
    for (const std::string &complaint : settings_complaints)
        log_error(log_default, "%s", complaint.c_str());
}

// Once the machine's window is there.
void show_settings_complaints()
{
    if (settings_complaints.empty())
        return;
    std::string text;
    for (const std::string &complaint : settings_complaints)
        text += complaint + '\n';
    frontend.show_startup_error(
        {.title = "ORBA/2 Configuration", .text = text, .icon = message_icon::error, .buttons = {{"OK", 0}}});
}

void log_banner()
{
    log_message_default("*** ORBA Version %s ***", program_version);
    log_message_default(" ");
    log_message_default("Welcome to %s, the free portable %s Emulator.",
                        heap_shown_text(archdep_program_name()).c_str(), heap_shown_text(machine_name).c_str());
    log_message_default(" ");
    log_message_default("%s", "");
    log_message_default("See the \"About ORBA\" command for more info.");
    log_message_default(" ");
    ui_log_start_banner();
}

// The likeliest reason why the machine cannot start, and one that the user can put right.
void report_missing_roms()
{
    std::string missing;
    for (const char *setting : {"KernalName", "BasicName", "ChargenName"}) {
        const std::string name = resources_get_string(setting).value_or("");
        if (!system_file_is_on_path(name))
            missing += " `" + name + "'";
    }
    if (missing.empty())
        return;

    std::string folder_lines;
    for (const std::string &folder : system_file_directories())
        folder_lines += "  " + heap_shown_text(folder) + '\n';
    archdep_startup_error("Cannot find the ROM files%s. These folders were searched:\n%s"
                          "Install the package open-roms, or put your own ROMs into one of them.\n",
                          missing.c_str(), folder_lines.c_str());
}

// The parts tell what they cannot load, which takes the place of what the log said of the file.
int startup_init()
{
    const ui_action_hold hold;
    signals_init(core_dump_setting);
    romset_init();
    if (!melo_mode) {
        palette_init();
        gfxoutput_open_log();
        screenshot_init();
        drivecpu_init_all();
    }
    serial_device_table_init();
    machine_maincpu_init();
    event_init();
    if (machine_init() < 0) {
        log_error(log_default, "Machine initialization failed.");
        report_missing_roms();
        return -1;
    }
    keyboard_init();
    if (!melo_mode) {
        joystick_init();
        disk_image_init();
        vdrive_init();
    }
    return 0;
}

} // namespace

int startup_register_resources()
{
    resources_init(machine_name);
    const char *failed = register_modules(resource_registrations);
    if (failed)
        archdep_startup_error("Cannot initialize %s resources.\n", failed);
    return failed ? -1 : 0;
}

int startup_register_options()
{
    cmdline_init();
    const char *failed = register_modules(option_registrations);
    if (failed)
        archdep_startup_error("Cannot initialize %s command-line options.\n", failed);
    return failed ? -1 : 0;
}

int startup_prepare(std::vector<std::string> arguments)
{
    // Before the first line of the log: a log that has outgrown a file-size limit must not end the program.
    host_let_writes_fail();
    melo_mode = player_mode_asked(arguments);
    std::atexit(main_exit_handler);

    drive_create_contexts();
    machine_maincpu_alarms_init();
    system_file_init(machine_name);
    if (startup_register_resources() < 0 || startup_register_options() < 0)
        return -1;
    // The log opens before the parser runs, and a log file named here leaves the default one alone.
    const early_options early = find_early_options(arguments);
    if (early.config_file)
        config_file_name = *early.config_file;
    if (load_settings() < 0)
        return -1;

    if (early.log_file)
        (void)resources_set_string("LogFileName", *early.log_file);
    if (std::string why; log_init(&why) < 0)
        archdep_startup_error("Cannot startup logging system.\n%s\n", why.c_str());
    if (main_cmdline_parse(std::move(arguments)) < 0) {
        log_settings_complaints();
        return -1;
    }
    frontend.log_window_show(video_os2_resources.log_window);
    log_banner();
    log_settings_complaints();
    video_os2_init();

    if (main_check_psid_file() < 0 || startup_init() < 0)
        return -1;
    show_settings_complaints();
    ui_show_early_reports();
    main_attach_from_cmdline();
    ui_settings_publish();
    return 0;
}

int main_program(std::vector<std::string> arguments)
{
    if (startup_prepare(std::move(arguments)) < 0)
        return -1;
    log_message_default("Main CPU: starting at ($FFFC).");
    maincpu_run();
}
