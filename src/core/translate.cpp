/*
 * Turns the id of a message into its English text, for error reports and warnings as well as for
 * the parameter names and descriptions of command-line options. translate_text first turns away id
 * 0, then searches one constant table. That table exists from compile time, so there is nothing to
 * set up before the first call, and a lookup changes no state here; only a request for id 0 writes
 * to the log. The texts are string literals: they stay valid for the whole run, and callers must
 * neither free nor modify them.
 */
#include "core/translate.h"

#include "core/log.h"

#include <algorithm>

namespace
{

// The id is stored beside its text instead of serving as an array index. Entries can therefore
// stand in any order, and a new enumerator does not shift the texts of the others. Plain pointers
// to literals keep the type usable in a constexpr array.
struct translation_entry {
    text_id id;
    const char *text;
};

using enum text_id;

// Texts with %s or %X are printf formats, so the number, order and type of their conversions must
// match the arguments at the place of use; error_reading_start_snapshot_tried, for one, takes two
// strings. The io_collision texts are pieces of a sentence, which is why their outer spaces and
// the leading line break matter: with 0xDE00 the first gives "I/O read collision at DE00 from ",
// ready for a device name. A word in angle brackets inside a help text repeats the param text
// shown with that option, as help_autostart does with param_name, so both must change together.
constexpr translation_entry translations[] = {
    {cannot_load_snapshot, "Cannot load snapshot file."},
    {cannot_create_image, "Cannot create image file!"},
    {cannot_write_image, "Cannot write image file %s"},
    {cannot_find_mapped_name, "Cannot find mapped name for %s"},
    {cannot_create_start_snapshot, "Could not create start snapshot file %s."},
    {error_reading_end_snapshot, "Error reading end snapshot file %s."},
    {cannot_create_end_snapshot, "Could not create end snapshot file %s."},
    {cannot_open_end_snapshot, "Could not open end snapshot file %s."},
    {no_event_section, "Could not find event section in end snapshot file."},
    {error_reading_start_snapshot_tried, "Error reading start snapshot file. Tried %s and %s"},
    {error_reading_start_snapshot, "Error reading start snapshot file."},
    {no_multiple_recording, "Sorry. Multiple recording is not supported."},
    {recording_device_missing, "Recording device %s doesn't exist!"},
    {recording_device_same, "Recording device must be different from playback device"},
    {recording_device_realtime, "Warning! Recording device %s seems to be a realtime device!"},
    {sound_device_init_failed, "initialization failed for device `%s'."},
    {recording_device_parameters, "The recording device doesn't support current sound parameters"},
    {sound_write_failed, "write to sound device failed."},
    {cannot_open_sid_engine, "Cannot open SID engine"},
    {cannot_init_sid_engine, "Cannot initialize SID engine"},
    {sound_device_not_found, "device '%s' not found or not supported."},
    {sound_overflow_cycle_based, "Sound buffer overflow (cycle based)"},
    {sound_overflow, "Sound buffer overflow."},
    {sound_cannot_flush, "cannot flush."},
    {sound_fragment_problems, "fragment problems."},
    {sound_too_slow, "running too slow."},
    {sound_store_failed, "store to sounddevice failed."},
    {io_collision_at, "I/O read collision at %X from "},
    {io_collision_and, " and "},
    {io_collision_detached, ".\nAll the named devices will be detached."},
    {help_run_with_colon, "On autostart, use the 'RUN' command with a colon, i.e., 'RUN:'"},
    {help_run_without_colon, "On autostart, do not use the 'RUN' command with a colon; i.e., 'RUN'"},
    {help_pal, "Use PAL sync factor"},
    {help_ntsc, "Use NTSC sync factor"},
    {param_name, "<name>"},
    {help_emulator_id_on, "Enable emulator identification"},
    {help_emulator_id_off, "Disable emulator identification"},
    {param_revision, "<revision>"},
    {help_kernal_revision, "Patch the Kernal ROM to the specified <revision>"},
    {param_number, "<number>"},
    {help_ntsc_old, "Use old NTSC sync factor"},
    {help_kernal, "Specify name of Kernal ROM image"},
    {help_basic, "Specify name of BASIC ROM image"},
    {help_chargen, "Specify name of character generator ROM image"},
    {help_sid_player, "SID player mode"},
    {help_keep_environment, "Override PSID settings for Video standard and SID model"},
    {help_tune, "Specify PSID tune <number>"},
    {param_value, "<value>"},
    {param_method, "<method>"},
    {help_saturation, "Set saturation of internal calculated palette [1000]"},
    {help_contrast, "Set contrast of internal calculated palette [1100]"},
    {help_brightness, "Set brightness of internal calculated palette [1100]"},
    {help_gamma, "Set gamma of internal calculated palette [900]"},
    {help_tint, "Set tint of internal calculated palette [1000]"},
    {help_odd_lines_phase, "Set phase for color carrier in odd lines [1250]"},
    {help_odd_lines_offset, "Set phase offset for color carrier in odd lines [750]"},
    {param_engine, "<engine>"},
    {help_sid_engine, "Specify SID engine (0: DezoDAV, 1: Tonix)"},
    {help_sid_engine_fast_only, "Specify SID engine (0: DezoDAV)"},
    {help_sid_stereo, "Enable second SID"},
    {help_sid_cartridge_on, "Enable SID Cartridge"},
    {help_sid_cartridge_off, "Disable SID Cartridge"},
    {param_base_address, "<base address>"},
    {help_sid_stereo_address, "Specify base address for 2nd SID"},
    {param_model, "<model>"},
    {help_sid_model, "Specify SID model (0: 6581, 1: 8580, 2: 8580 + digi boost, 4: DTV)"},
    {help_sid_filters_on, "Emulate SID filters"},
    {help_sid_filters_off, "Do not emulate SID filters"},
    {help_tonix_sampling, "Tonix sampling method (0: fast, 1: interpolating, 2: resampling, 3: fast resampling)"},
    {param_percent, "<percent>"},
    {help_tonix_passband, "Tonix resampling passband in percentage of total bandwidth (0 - 90)"},
    {help_vicii_borders, "Set VIC-II border display mode (0: normal, 1: full, 2: debug)"},
    {help_background_collisions_on, "Enable sprite-background collision registers"},
    {help_background_collisions_off, "Disable sprite-background collision registers"},
    {help_sprite_collisions_on, "Enable sprite-sprite collision registers"},
    {help_sprite_collisions_off, "Disable sprite-sprite collision registers"},
    {help_new_luminances, "Use new luminances"},
    {help_old_luminances, "Use old luminances"},
    {param_mode, "<mode>"},
    {help_playback, "Playback recorded events"},
    {help_fliplist, "Specify name of the flip list file image"},
    {help_help, "Show a list of the available options and exit normally"},
    {help_debug_on, "Don't call exception handler"},
    {help_debug_off, "Call exception handler (default)"},
    {help_default, "Restore default (factory) settings"},
    {param_filename, "<filename>"},
    {help_config, "Specify config file"},
    {help_autostart, "Attach and autostart tape/disk image <name>"},
    {help_autoload, "Attach and autoload tape/disk image <name>"},
    {help_attach_tape, "Attach <name> as a tape image"},
    {help_attach_8, "Attach <name> as a disk image in drive #8"},
    {help_attach_9, "Attach <name> as a disk image in drive #9"},
    {help_attach_10, "Attach <name> as a disk image in drive #10"},
    {help_attach_11, "Attach <name> as a disk image in drive #11"},
    {param_string, "<string>"},
    {help_keybuf, "Put the specified string into the keyboard buffer."},
    {help_logfile, "Specify log file name"},
    {help_mouse_on, "Enable mouse grab"},
    {help_mouse_off, "Disable mouse grab"},
    {help_mouse_port, "Select the joystick port the mouse is attached to"},
    {help_ram_start_value, "Set the value for the very first RAM address after powerup"},
    {help_mouse_type, "Select the mouse type (0 = 1351, 1 = NEOS, 2 = Amiga)"},
    {param_byte_count, "<num of bytes>"},
    {help_ram_value_invert, "Length of memory block initialized with the same value"},
    {help_ram_pattern_invert, "Length of memory block initialized with the same pattern"},
    {help_sound_on, "Enable sound playback"},
    {help_sound_off, "Disable sound playback"},
    {help_sound_rate, "Set sound sample rate to <value> Hz"},
    {help_sound_buffer_size, "Set sound buffer size to <value> msec"},
    {help_sound_device, "Specify sound driver"},
    {param_args, "<args>"},
    {help_sound_device_args, "Specify initialization parameters for sound driver"},
    {help_recording_device, "Specify recording sound driver"},
    {help_recording_device_args, "Specify initialization parameters for recording sound driver"},
    {param_sync, "<sync>"},
    {help_sound_sync, "Set sound speed adjustment (0: flexible, 1: adjusting, 2: exact)"},
    {param_path, "<path>"},
    {help_directory, "Define search path to locate system files"},
    {help_speed, "Limit emulation speed to specified value"},
    {help_refresh, "Update every <value> frames (`0' for automatic)"},
    {help_warp_on, "Enable warp mode"},
    {help_warp_off, "Disable warp mode"},
    {help_tonix_gain, "Tonix gain in percent (90 - 100)"},
};

} // namespace

// The text comes back raw, with its conversions unfilled: for cannot_write_image the caller gets
// "Cannot write image file %s" and has to format the name in. An id without an entry gives null
// and no log line, so a new enumerator needs its row in the table before its text is used; a null
// pointer must not reach printf as a format or be made into a std::string.
const char *translate_text(text_id id)
{
    // Zero is the value of a text_id that was value-initialized, as by {}, so it is caught as a
    // likely sign of an id that was never chosen. The test comes before the search, which means
    // that a table entry with id 0 would never be returned. The result here is a printable text
    // without conversions, not null, so a caller can show it like any other message.
    if (id == text_id{0}) {
        log_error(log_default, "TRANSLATE ERROR: ID 0 was requested.");
        return "ID 0 translate error";
    }
    // The projection compares the id member of each entry with the requested one. The search is
    // linear and needs no sorted table; if an id were entered twice, the earlier row would win.
    // Its cost grows with the table, which matters little for messages and option lists but would
    // for a call made in every emulated cycle.
    const auto *entry = std::ranges::find(translations, id, &translation_entry::id);
    // Over an array the search returns a plain pointer, which is one past the last row when
    // nothing matched. That position holds no entry, so it must be ruled out before text is read.
    return entry == std::end(translations) ? nullptr : entry->text;
}
