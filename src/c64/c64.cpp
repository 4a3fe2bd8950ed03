/*
 * Assembles the machine out of its modules by calling their registration, start, reset and
 * shutdown in a fixed order. One table drives the registration of settings and options; c64_init
 * then loads the ROMs, starts the chips and hands c64_frame_hook to the vsync layer, to do the
 * work that falls due per frame. With melo_mode set, the same functions build a smaller machine
 * that plays tunes and starts no drives, keyboard, tape or cartridge. A negative result stops
 * registration or start at once.
 */
#include "c64/c64.h"

#include "c64/cias.h"
#include "c64/emuid.h"
#include "c64/expansion/c64_256k.h"
#include "c64/expansion/digimax.h"
#include "c64/expansion/dqbb.h"
#include "c64/expansion/georam.h"
#include "c64/expansion/plus256k.h"
#include "c64/expansion/plus60k.h"
#include "c64/expansion/ramcart.h"
#include "c64/ieee488_interface.h"
#include "c64/joystick.h"
#include "c64/kernal_traps.h"
#include "c64/keyboard.h"
#include "c64/keymap.h"
#include "c64/maincpu.h"
#include "c64/memory.h"
#include "c64/mouse.h"
#include "c64/psid.h"
#include "c64/reu/reu.h"
#include "c64/roms.h"
#include "cartridge/cartridge.h"
#include "cartridge/isepic.h"
#include "cartridge/mmc64.h"
#include "core/cmdline.h"
#include "core/control/autostart.h"
#include "core/control/keybuf.h"
#include "core/control/vsync.h"
#include "core/resources.h"
#include "core/ui.h"
#include "drive/cpu.h"
#include "drive/drive.h"
#include "media/bus/fsdrive.h"
#include "media/bus/serial.h"
#include "media/bus/traps.h"
#include "media/datasette/datasette.h"
#include "media/datasette/tape.h"
#include "monitor/monitor.h"
#include "printer/printer.h"
#include "rs232/acia.h"
#include "rs232/rsuser.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "video/platform.h"
#include "video/resources.h"
#include "video/screenshot.h"
#include "video/vicii.h"

log_source c64_log = log_default;

namespace
{

// Where the KERNAL keeps things.
constexpr uint16_t keyboard_count_address = 0x00c6;
// Zero here means that the cursor blinks, as it does while the KERNAL waits for a key.
constexpr uint16_t cursor_blink_address = 0x00cc;
// Two bytes, the low one first.
constexpr uint16_t line_pointer_address = 0x00d1;
constexpr uint16_t cursor_column_address = 0x00d3;
constexpr uint16_t line_length_address = 0x00d5;
constexpr uint16_t keyboard_buffer_address = 0x0277;
// The buffer fills $0277 to $0280.
constexpr int keyboard_buffer_size = 10;

// Three seconds, by when the KERNAL has tested the RAM and shown its prompt.
constexpr cpu_clock autostart_delay = 2955743;

int set_emuid(int value)
{
    emuid_enabled = value != 0;
    return 0;
}

int c64_resources_init()
{
    if (c64rom_resources_init() < 0 || machine_timing_resources_init() < 0)
        return -1;
    // Each row gives the name, the default, the variable that holds the value, the accepted values
    // and the function that stores a new one.
    return resources_register_int_table({
        {"EmuID", 0, &emuid_enabled, resource_switch(), set_emuid},
        {"SidStereoAddressStart", 0xde00, &sid_stereo_address_start, sid_stereo_addresses(), sid_set_stereo_address},
    });
}

int c64_cmdline_options_init()
{
    // An option_set row carries its value, so -emuid gives EmuID a 1; an option_value row takes it
    // from the user. The second column has to be the name of a registered setting.
    return cmdline_register_options({
        option_set("-pal", "MachineVideoStandard", video_standard_pal, text_id::help_pal),
        option_set("-ntsc", "MachineVideoStandard", video_standard_ntsc, text_id::help_ntsc),
        option_set("-ntscold", "MachineVideoStandard", video_standard_ntsc_old, text_id::help_ntsc_old),
        option_value("-kernal", "KernalName", text_id::param_name, text_id::help_kernal),
        option_value("-basic", "BasicName", text_id::param_name, text_id::help_basic),
        option_value("-chargen", "ChargenName", text_id::param_name, text_id::help_chargen),
        option_set("-emuid", "EmuID", 1, text_id::help_emulator_id_on),
        option_set("+emuid", "EmuID", 0, text_id::help_emulator_id_off),
        option_value("-kernalrev", "KernalRev", text_id::param_revision, text_id::help_kernal_revision),
    });
}

// One module's two registration calls. The flag is false unless given, so a new row has no options
// in the player until it is marked.
struct module_registration {
    int (*resources)();
    int (*options)();
    bool has_player_options = false;
};

// The SID player has the settings of all these, but only the options of the marked ones.
constexpr module_registration modules[] = {
    {traps_resources_init, traps_cmdline_options_init},
    {vsync_resources_init, vsync_cmdline_options_init},
    {video_resources_init, video_os2_cmdline_options_init},
    {c64_resources_init, c64_cmdline_options_init},
    {reu_resources_init, reu_cmdline_options_init},
    {georam_resources_init, georam_cmdline_options_init},
    {ramcart_resources_init, ramcart_cmdline_options_init},
    {isepic_resources_init, isepic_cmdline_options_init},
    {dqbb_resources_init, dqbb_cmdline_options_init},
    {plus60k_resources_init, plus60k_cmdline_options_init},
    {plus256k_resources_init, plus256k_cmdline_options_init},
    {c64_256k_resources_init, c64_256k_cmdline_options_init},
    {mmc64_resources_init, mmc64_cmdline_options_init},
    {digimax_resources_init, digimax_cmdline_options_init},
    {vicii_resources_init, vicii_cmdline_options_init},
    {sound_resources_init, sound_cmdline_options_init, true},
    {sid_resources_init, sid_cmdline_options_init, true},
    {acia_resources_init, acia_cmdline_options_init},
    {rsuser_resources_init, rsuser_cmdline_options_init},
    {serial_resources_init, serial_cmdline_options_init},
    {printer_resources_init, printer_cmdline_options_init},
    {mouse_resources_init, mouse_cmdline_options_init},
    {kbd_resources_init, kbd_cmdline_options_init},
    {drive_resources_init, drive_cmdline_options_init},
    {datasette_resources_init, datasette_cmdline_options_init},
    {cartridge_resources_init, cartridge_cmdline_options_init},
};

void show_playing_time()
{
    static uint64_t shown = 0;
    const machine_timing &timing = machine_get_timing();
    // Whole seconds, rounded down: with PAL's 19656 cycles a frame and 985248 a second, 3000
    // frames give 59. The product needs the 64 bits, as it would pass 32 bits after some 72
    // minutes.
    const uint64_t seconds = uint64_t(psid_count_frame()) * timing.cycles_per_frame / timing.cycles_per_second;
    // As shown starts at 0, nothing is displayed before the first full second. Testing for a
    // difference, not for a larger value, lets the display go back when the frame count starts
    // again.
    if (seconds != shown)
        meloui_display_time(seconds);
    shown = seconds;
}

void c64_frame_hook()
{
    if (melo_mode) {
        show_playing_time();
        // The result is dropped, since the player has no drives whose clocks would have to follow.
        clock_guard_prevent_overflow(maincpu_clock_guard);
        return;
    }
    drive_frame_update();
    autostart_advance();
    screenshot_record();
    // When the guard moves the CPU's clock back, the drives' clocks have to move with it, or the
    // two sides would fall out of step. Hence its result goes straight to them.
    drivecpu_rebase_clocks(clock_guard_prevent_overflow(maincpu_clock_guard));
}

int init_peripherals()
{
    traps_init();
    // The serial bus and the tape both take their traps from the one table chosen here.
    const kernal_trap_table &traps = kernal_traps_choose();
    if (serial_init(traps.serial, traps.serial_layout) < 0)
        return -1;
    serial_trap_init();
    fsdrive_init();
    c64_rsuser_init();
    printer_init();
    tape_init(traps.tape);
    datasette_init();
    drive_init();
    autostart_init(autostart_delay, true, cursor_blink_address, line_pointer_address, cursor_column_address,
                   line_length_address);
    return 0;
}

void init_monitor()
{
    // These start as null pointers and stay null in the player, where drive_init has not run.
    std::array<monitor_interface *, mon_drive_count> drives{};
    for (int index = 0; index < mon_drive_count && !melo_mode; index++)
        drives[index] = &drivecpu_get_monitor_interface(index);
    mon_init(maincpu_fill_monitor_interface(), drives);
}

} // namespace

int c64_register_resources()
{
    // All rows register their settings in both modes. On a failure the earlier modules stay
    // registered and the caller gets -1.
    for (const module_registration &module : modules) {
        if (module.resources() < 0)
            return -1;
    }
    return melo_mode ? psid_resources_init() : 0;
}

int c64_register_options()
{
    for (const module_registration &module : modules) {
        // The order of the tests matters: in the player, an unmarked module is passed over without
        // calling its function, and that does not count as a failure.
        if ((!melo_mode || module.has_player_options) && module.options() < 0)
            return -1;
    }
    return melo_mode ? psid_cmdline_options_init() : 0;
}

int c64_init()
{
    c64_log = log_open("C64");
    // Without the ROMs nothing else is started.
    if (c64rom_init() < 0)
        return -1;
    // The tune driver takes the place of all the peripherals.
    if (melo_mode)
        psid_install_driver();
    else if (init_peripherals() < 0)
        return -1;
    // The call stands first in the condition so that it runs in both modes; the player carries on
    // even if it fails.
    if (vicii_init() < 0 && !melo_mode)
        return -1;
    c64mem_init();
    c64_cias_init();
    if (!melo_mode) {
        acia_init();
        if (kbd_init() < 0)
            return -1;
        c64_restore_key_init();
    }
    init_monitor();

    const machine_timing &timing = machine_get_timing();
    vsync_init(c64_frame_hook);
    vsync_set_machine_timing(timing.frames_per_second, timing.cycles_per_second);
    sound_init(timing.cycles_per_second, timing.cycles_per_frame);
    keybuf_init(keyboard_buffer_address, keyboard_count_address, keyboard_buffer_size, timing.cycles_per_second);
    // The player's start ends here with the result of its own interface, so the parts below are
    // not started for it.
    if (melo_mode)
        return meloui_init();

    reu_init();
    mouse_init();
    cartridge_init();
    return 0;
}

void c64_reset()
{
    serial_reset();
    c64_cias_reset();
    sid_reset();
    if (melo_mode) {
        vicii_reset();
        // Comes last, so that the chip resets above cannot undo what it sets up.
        psid_init_tune();
        return;
    }
    keyboard_reset();
    joystick_reset();
    ieee488_interface_reset();
    acia_reset();
    rsuser_reset();
    printer_reset();
    vicii_reset();
    cartridge_reset();
    drive_reset();
    datasette_reset();
    reu_reset();
    georam_reset();
    ramcart_reset();
    plus60k_reset();
    plus256k_reset();
    // With the expansion enabled this points the VIC-II at the expansion's RAM, so it has to
    // follow vicii_reset.
    c64_256k_reset();
    mmc64_reset();
    dqbb_reset();
}

void c64_shutdown()
{
    tape_shutdown();
    cartridge_detach_image();
    vicii_shutdown();
    reu_shutdown();
    georam_shutdown();
    ramcart_shutdown();
    dqbb_shutdown();
    plus60k_shutdown();
    plus256k_shutdown();
    c64_256k_shutdown();
    mmc64_shutdown();
}
