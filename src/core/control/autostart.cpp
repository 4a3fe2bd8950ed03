#include "core/control/autostart.h"

#include "arch/os2/system/archdep.h"
#include "c64/kernal_traps.h"
#include "c64/machine_snapshot.h"
#include "c64/memory.h"
#include "core/cbm_file.h"
#include "core/cmdline.h"
#include "core/control/event.h"
#include "core/control/keybuf.h"
#include "core/control/machine.h"
#include "core/petscii.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "drive/drive.h"
#include "media/bus/attach.h"
#include "media/bus/fsdevice.h"
#include "media/bus/machine_bus.h"
#include "media/bus/serial_device.h"
#include "media/datasette/datasette.h"
#include "media/datasette/tape.h"
#include "media/tape/tape_image.h"
#include "media/vdrive/bam.h"
#include "media/vdrive/image_contents.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace
{

enum class autostart_step {
    idle,
    turned_off,
    tape_await_prompt,
    tape_await_press_play,
    tape_loading,
    disk_await_prompt,
    disk_loading, // on a virtual device, which reports its progress through the bus hooks
    snapshot_await_prompt,
    done,
};

struct autostart_request {
    const std::string &file_name;
    const std::string &program_name;
    unsigned program_number;
    bool load_only;
};

// Where the KERNAL's screen editor keeps its state.
struct screen_editor {
    uint16_t blink_switch_address;
    uint16_t line_pointer_address;
    uint16_t column_address;
    int line_length_source;
};

log_source autostart_log = log_discard;
cpu_clock autostart_start_delay; // 0: there is no autostart
bool autostart_handle_drive_emulation;
screen_editor editor;
int run_with_colon;

autostart_step autostart_state = autostart_step::idle;
std::string autostart_program_name; // of a snapshot, the file's name
bool autostart_load_only;
bool autostart_wait_for_reset;
bool autostart_ignore_next_reset;

// Set only while a load on a virtual device has the user's "DriveTrueEmulation" switched off.
int autostart_saved_drive_emulation;

bool is_on(const char *setting)
{
    return resources_get_int(setting).value_or(0) != 0;
}

// Watching the screen

enum class screen_line { above_resting_cursor, of_cursor };
enum class screen_result { yes, no, not_yet };

screen_result compare_screen(std::string_view text, int address)
{
    constexpr uint8_t screen_code_mask = 0x3f;
    for (const char character : text) {
        const uint8_t shown = c64mem_read(static_cast<uint16_t>(address++));
        if (shown != (character & screen_code_mask))
            return shown == ' ' ? screen_result::not_yet : screen_result::no;
    }
    return screen_result::yes;
}

screen_result autostart_screen_check(std::string_view text, screen_line line)
{
    // The KERNAL's buffer also runs empty between two helpings of a long command, which is then half on the screen.
    keybuf_flush();
    if (!keybuf_machine_buffer_empty())
        return screen_result::not_yet;

    int cursor_line = c64mem_read(editor.line_pointer_address);
    cursor_line |= c64mem_read(static_cast<uint16_t>(editor.line_pointer_address + 1)) << 8;
    const int source = editor.line_length_source;
    const int line_above = cursor_line - (source < 0 ? -source : c64mem_read(static_cast<uint16_t>(source)) + 1);

    if (line == screen_line::of_cursor) {
        // The free KERNAL starts a new line after every message.
        if (!kernal_traps_fit_standard_kernal() && compare_screen(text, line_above) == screen_result::yes)
            return screen_result::yes;
        return compare_screen(text, cursor_line);
    }

    const bool blinking = editor.blink_switch_address == 0 || c64mem_read(editor.blink_switch_address) == 0;
    if (c64mem_read(editor.column_address) != 0 || !blinking)
        return screen_result::not_yet;
    return compare_screen(text, line_above);
}

void type_run_command()
{
    if (!autostart_load_only)
        keybuf_feed(run_with_colon ? "RUN:\r" : "RUN\r");
}

// Loading from disk

// The program may go on to load by itself, so the true drive is left as if it had read the file's last block.
void restore_drive_emulation()
{
    const int saved = std::exchange(autostart_saved_drive_emulation, 0);
    if (saved == 0)
        return;

    log_message(autostart_log, "Turning true drive emulation on.");
    const std::optional<disk_id> id = vdrive_bam_get_disk_id(first_disk_unit);
    resources_set_int("DriveTrueEmulation", saved);

    const vdrive_last_read &last = vdrive_get_last_read();
    if (id && last.track != 0) {
        drive_context &drive = drive_get_context(0);
        drive_set_ram_disk_id(*id, static_cast<int>(last.track), static_cast<int>(last.sector), drive);
        drive_set_head_and_sector(static_cast<int>(last.track), last.data, drive);
    }
}

void stop_following_load()
{
    machine_bus_set_attention_callback(nullptr);
    machine_bus_set_eof_callback(nullptr);
    restore_drive_emulation();
}

void autostart_on_load_end()
{
    stop_following_load();
    log_message(autostart_log, autostart_load_only ? "Program loaded." : "Starting program.");
    autostart_state = autostart_step::done;
}

// RUN waits in the keyboard buffer until BASIC reads it after the load.
void autostart_on_load_attention()
{
    type_run_command();
    machine_bus_set_attention_callback(nullptr);
    machine_bus_set_eof_callback(autostart_on_load_end);
}

// Whether the load will go through a virtual device.
bool choose_loading_drive()
{
    if (!autostart_handle_drive_emulation)
        return true;

    const int true_drive = resources_get_int("DriveTrueEmulation").value_or(0);
    const bool virtual_devices = is_on("VirtualDevices");
    if (virtual_devices && true_drive) {
        log_message(autostart_log, "Turning true drive emulation off.");
        autostart_saved_drive_emulation = true_drive;
        resources_set_int("DriveTrueEmulation", 0);
    } else if (!virtual_devices && !true_drive) {
        log_message(autostart_log, "Turning true drive emulation on.");
        resources_set_int("DriveTrueEmulation", 1);
    }
    return virtual_devices;
}

// What to do once the screen shows what a step waits for

void load_from_disk()
{
    const std::string name = autostart_program_name.empty() ? "*" : autostart_program_name;
    log_message(autostart_log, "Loading program '%s'", name.c_str());
    const bool on_virtual_device = choose_loading_drive();

    keybuf_feed("LOAD\"" + name + "\",8,1:\r");
    if (on_virtual_device) {
        autostart_state = autostart_step::disk_loading;
        machine_bus_set_attention_callback(autostart_on_load_attention);
    } else {
        type_run_command();
        autostart_state = autostart_step::done;
    }
}

void load_from_tape()
{
    log_message(autostart_log, "Loading file.");
    // The free ROM set takes a LOAD without a unit for a load from disk.
    if (!kernal_traps_fit_standard_kernal())
        keybuf_feed("LOAD\"" + autostart_program_name + "\",1:\r");
    else
        keybuf_feed(autostart_program_name.empty() ? "LOAD:\r" : "LOAD\"" + autostart_program_name + "\":\r");
    autostart_state = tape_is_tap_attached() ? autostart_step::tape_await_press_play : autostart_step::tape_loading;
}

void press_play()
{
    autostart_state = autostart_step::tape_loading;
    datasette_control(datasette_command::play);
}

void run_tape_program()
{
    if (!autostart_load_only)
        log_message(autostart_log, "Starting program.");
    type_run_command();
    autostart_state = autostart_step::done;
}

void autostart_restore_snapshot_trap(uint16_t, void *)
{
    if (!autostart_program_name.empty())
        std::ignore = machine_load_snapshot(autostart_program_name);
}

void restore_snapshot()
{
    log_message(autostart_log, "Restoring snapshot.");
    interrupt_schedule_trap(autostart_restore_snapshot_trap);
    autostart_state = autostart_step::done;
}

struct screen_wait {
    autostart_step step;
    std::string_view text;
    screen_line line;
    void (*proceed)();
};

constexpr screen_wait screen_waits[] = {
    {autostart_step::tape_await_prompt, "READY.", screen_line::above_resting_cursor, load_from_tape},
    {autostart_step::tape_await_press_play, "PRESS PLAY ON TAPE", screen_line::of_cursor, press_play},
    {autostart_step::tape_loading, "READY.", screen_line::above_resting_cursor, run_tape_program},
    {autostart_step::disk_await_prompt, "READY.", screen_line::above_resting_cursor, load_from_disk},
    {autostart_step::snapshot_await_prompt, "READY.", screen_line::above_resting_cursor, restore_snapshot},
};

// No step that waits for the screen has touched "DriveTrueEmulation" yet, so there is nothing to put back.
void autostart_turn_off()
{
    autostart_state = autostart_step::turned_off;
    log_error(autostart_log, "Turned off.");
    if (autostart_handle_drive_emulation)
        log_message(autostart_log, "Now turning true drive emulation %s.", is_on("DriveTrueEmulation") ? "on" : "off");
}

// Recognising files

void autostart_request_reset(const std::string &name, autostart_step first_step, bool load_only)
{
    log_message(autostart_log, "Resetting the machine to autostart '%s'", name.empty() ? "*" : name.c_str());
    c64mem_powerup();
    autostart_ignore_next_reset = true;
    machine_request_reset(reset_mode::soft);

    autostart_program_name = name;
    autostart_state = first_step;
    autostart_load_only = load_only;
    autostart_wait_for_reset = true;
}

// Empty for the first program; nothing when the image has no program of the number that was asked for.
std::optional<std::string> choose_program(const autostart_request &request, image_contents_kind kind)
{
    std::optional<std::string> name = request.program_name;
    if (name->empty() && request.program_number != 0)
        name = image_contents_filename_by_number(kind, request.file_name, 0, request.program_number);
    if (!name)
        return std::nullopt;

    constexpr char padding[] = {static_cast<char>(cbm_name_padding), 0};
    return name->substr(0, name->find_first_of(padding, 0, sizeof padding));
}

// What a recogniser made of a file. One of its kind that it cannot start is refused, with the reason in words that
// follow the file's name, and no other kind is tried: it would pass for a program.
struct recognition {
    bool started = false;
    std::string refusal;
};

recognition refused(std::string reason)
{
    return {false, std::move(reason)};
}

// Of an image that lists its files: whether one of them answers to the name, which may hold wildcards.
bool lists_program(const std::string &file_name, image_contents_kind kind, const std::string &program_name)
{
    const std::optional<image_contents> contents = image_contents_read(kind, file_name, 0);
    if (!contents)
        return true; // it is read again as it is attached, and any failure is told there
    const cbm_padded_name pattern = cbm_dos_make_padded_name(program_name);
    return std::ranges::any_of(contents->file_list, [&](const image_contents_file &file) {
        return cbm_dos_match_pattern(pattern, cbm_dos_make_padded_name(file.name));
    });
}

std::string no_such_program(const std::string &program_name)
{
    return "it holds no program `" + petscii_convert_string(program_name, petscii_rule::to_ascii) + "'";
}

recognition autostart_from_disk_image(const autostart_request &request)
{
    const std::optional<std::string> name = choose_program(request, image_contents_kind::disk);
    if (!name)
        return {};
    if (!name->empty() && !lists_program(request.file_name, image_contents_kind::disk, *name))
        return refused(no_such_program(*name));
    std::string damage;
    if (attach_try_disk_image(first_disk_unit, request.file_name, damage) < 0)
        return refused(damage);

    log_message(autostart_log, "Attached file `%s' as a disk image.", request.file_name.c_str());
    autostart_request_reset(*name, autostart_step::disk_await_prompt, request.load_only);
    return {true};
}

recognition autostart_from_tape_image(const autostart_request &request)
{
    if (std::optional<std::string> fault = tape_image_fault(request.file_name))
        return refused(*fault);
    std::optional<std::string> name = choose_program(request, image_contents_kind::tape);
    if (!name || tape_image_try_attach(tape_unit, request.file_name) < 0)
        return {};

    log_message(autostart_log, "Attached file `%s' as a tape image.", request.file_name.c_str());
    if (tape_is_tap_attached()) {
        if (request.program_number != 0 && tape_image_seek_to_file(*tape_get_image(), request.program_number - 1) == 0)
            name->clear();
        else
            tape_image_seek_start(*tape_get_image());
    }
    resources_set_int("VirtualDevices", 1);
    autostart_request_reset(*name, autostart_step::tape_await_prompt, request.load_only);
    return {true};
}

recognition autostart_from_snapshot(const autostart_request &request)
{
    // Any file passes for a program, so a snapshot that cannot be used is refused before the machine is reset for it.
    std::string why;
    std::optional<snapshot> file = snapshot_open(request.file_name, machine_name, &why);
    if (!file)
        return why == snapshot_not_one ? recognition{} : refused(util_sentence_start(why));
    if (std::optional<std::string> fault = machine_snapshot_fault(*file))
        return refused(util_sentence_start(*fault));

    log_message(autostart_log, "Loading snapshot file `%s'.", request.file_name.c_str());
    autostart_request_reset(request.file_name, autostart_step::snapshot_await_prompt, false);
    return {true};
}

// The file's directory becomes unit 8, so that the program finds the files that lie beside it.
recognition autostart_from_program_file(const autostart_request &request)
{
    const std::optional<cbm_file> file = cbm_file_open_host(request.file_name, cbm_format_raw | cbm_format_p00,
                                                            cbm_file_access::read, cbm_file_type::prg);
    if (!file) {
        log_error(autostart_log, "Cannot open `%s'.", request.file_name.c_str());
        return {};
    }
    if (std::optional<std::string> fault = cbm_file_program_fault(*file))
        return refused(*fault);

    const std::string directory = util_split_path(request.file_name).directory;
    // The program was read from there, so the folder is one.
    std::ignore = fsdevice_set_directory(directory.empty() ? "." : archdep_expand_path(directory), first_disk_unit);
    autostart_saved_drive_emulation = 0;
    resources_set_int("DriveTrueEmulation", 0);
    resources_set_int("VirtualDevices", 1);
    resources_set_int("FSDevice8ConvertP00", 1);
    attach_detach_disk_image(first_disk_unit);

    autostart_request_reset(file->name, autostart_step::disk_await_prompt, request.load_only);
    log_message(autostart_log, "Preparing to load PRG file `%s'.", request.file_name.c_str());
    return {true};
}

struct recogniser {
    recognition (*start)(const autostart_request &);
    const char *kind;
};

// Any file passes for a program, so that comes last.
constexpr recogniser recognisers[] = {
    {autostart_from_disk_image, "disk image"},
    {autostart_from_tape_image, "tape image"},
    {autostart_from_snapshot, "snapshot image"},
    {autostart_from_program_file, "program/p00 file"},
};

int autostart_set_run_with_colon(int value)
{
    run_with_colon = value != 0;
    return 0;
}

} // namespace

int autostart_resources_init()
{
    return resources_register_int_table(
        {{"AutostartRunWithColon", 0, &run_with_colon, resource_switch(), autostart_set_run_with_colon}});
}

int autostart_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-autostartwithcolon", "AutostartRunWithColon", 1, text_id::help_run_with_colon),
        option_set("+autostartwithcolon", "AutostartRunWithColon", 0, text_id::help_run_without_colon),
    });
}

void autostart_init(cpu_clock start_delay, bool handle_drive_emulation, uint16_t blink_switch_address,
                    uint16_t line_pointer_address, uint16_t column_address, int line_length_source)
{
    autostart_log = log_open("AUTOSTART");
    autostart_start_delay = start_delay;
    autostart_handle_drive_emulation = handle_drive_emulation;
    editor = {blink_switch_address, line_pointer_address, column_address, line_length_source};
}

int autostart_autodetect(const std::string &file_name, const std::string &program_name, unsigned program_number,
                         bool load_only, std::string *why)
{
    const auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return -1;
    };
    const auto refuse_file = [&](std::string reason) {
        autostart_state = autostart_step::turned_off;
        log_error(autostart_log, "Cannot autostart `%s': %s.", file_name.c_str(), reason.c_str());
        return refuse(std::move(reason));
    };
    if (file_name.empty())
        return refuse("no file is named");
    // A playback refuses images and resets, so the file would pass for a program and wipe the memory for nothing.
    if (autostart_start_delay == 0 || event_is_playing_back()) {
        log_error(autostart_log, "Autostart is not available on this setup.");
        return refuse("autostart is not available on this setup");
    }

    // A packed file that does not unpack would pass for a program, and the machine would load its packed bytes.
    if (std::optional<std::string> fault = zfile_fault(file_name))
        return refuse_file(std::move(*fault));

    log_message(autostart_log, "Autodetecting image type of `%s'.", file_name.c_str());
    for (const recogniser &each : recognisers) {
        const recognition result = each.start({file_name, program_name, program_number, load_only});
        if (result.started) {
            log_message(autostart_log, "`%s' recognized as %s.", file_name.c_str(), each.kind);
            return 0;
        }
        if (!result.refusal.empty())
            return refuse_file(result.refusal);
    }
    autostart_state = autostart_step::turned_off;
    log_error(autostart_log, "`%s' is not a valid file.", file_name.c_str());
    return refuse(zfile_read_fault(file_name).value_or("it is no image, snapshot or program of a known kind"));
}

std::vector<std::string> autostart_kinds()
{
    std::vector<std::string> kinds;
    for (const recogniser &each : recognisers)
        kinds.emplace_back(each.kind);
    return kinds;
}

void autostart_advance()
{
    // A reset starts the clock again, which shows that it has taken place.
    if (maincpu_clock < autostart_start_delay) {
        autostart_wait_for_reset = false;
        return;
    }
    if (autostart_wait_for_reset)
        return;

    const auto *wait = std::ranges::find(screen_waits, autostart_state, &screen_wait::step);
    if (wait == std::end(screen_waits))
        return;

    const screen_result result = autostart_screen_check(wait->text, wait->line);
    if (result == screen_result::yes)
        wait->proceed();
    else if (result == screen_result::no)
        autostart_turn_off();
}

void autostart_on_machine_reset()
{
    stop_following_load();
    if (std::exchange(autostart_ignore_next_reset, false))
        return;

    if (autostart_state != autostart_step::idle && autostart_state != autostart_step::turned_off) {
        autostart_state = autostart_step::idle;
        autostart_program_name.clear();
        log_message(autostart_log, "Turned off.");
    }
}

bool autostart_is_resetting()
{
    return autostart_ignore_next_reset;
}
