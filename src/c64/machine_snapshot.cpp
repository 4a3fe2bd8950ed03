/*
 * Saves the whole machine to one file and restores it by walking one table of parts, in the same
 * order both ways. Writing first brings sound and the drives up to the main clock, then lets the
 * parts add their modules until one fails. Reading checks the version, then lets the parts
 * overwrite the live machine one after another, so a failure there ends in a soft reset. The RAM
 * and ROM modules are handled here; the other parts call into their own devices.
 */
#include "c64/machine_snapshot.h"

#include "c64/c64.h"
#include "c64/cias.h"
#include "c64/expansion/georam.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "c64/maincpu.h"
#include "c64/memory.h"
#include "c64/processor_port.h"
#include "c64/reu/reu.h"
#include "c64/roms.h"
#include "cartridge/memory.h"
#include "core/control/event.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/snapshot.h"
#include "core/ui.h"
#include "core/util.h"
#include "drive/cpu.h"
#include "drive/snapshot.h"
#include "media/datasette/tape.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "video/vicii.h"

#include <algorithm>

namespace
{

// Both numbers must match exactly when a file is read, so raising either one makes existing
// snapshots unreadable.
constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;

// Both are version 0.0.
constexpr const char *memory_module_name = "C64MEM";
constexpr const char *rom_module_name = "C64ROM";

// The order of these writes is the format: read_memory_module takes the values back by position,
// so a new value can only go at the end. The last two bytes are written but not read back.
int write_memory_module(snapshot &file)
{
    const processor_port_state &port = c64_processor_port;
    snapshot_module module = snapshot_module_create(file, memory_module_name, 0, 0);
    snapshot_module_write_byte(module, port.data);
    snapshot_module_write_byte(module, port.direction);
    snapshot_module_write_byte(module, cartridge_config.exrom);
    snapshot_module_write_byte(module, cartridge_config.game);
    snapshot_module_write_byte_array(module, c64_ram);
    snapshot_module_write_byte(module, port.output_latch);
    snapshot_module_write_byte(module, port.data_read);
    snapshot_module_write_byte(module, port.direction_read);
    return snapshot_module_close(module);
}

// A line is stored as 0 or 1. A 2, for instance, gets the module refused and yields false, and the
// caller goes on reading the bytes that follow.
bool read_cartridge_line(snapshot_module &module)
{
    const uint8_t level = snapshot_module_read_byte(module);
    if (level > 1)
        snapshot_module_refuse(module);
    return level == 1;
}

// Values go straight into the live port, cartridge lines and RAM, so a failure part of the way
// leaves them changed. The reset in machine_read_snapshot covers that.
int read_memory_module(snapshot &file)
{
    std::optional<snapshot_module> module = snapshot_module_open(file, memory_module_name);
    if (!module)
        return snapshot_module_missing(file, memory_module_name);
    if (snapshot_module_check_version(*module, c64_log, 0, 0) < 0)
        return -1;
    processor_port_state &port = c64_processor_port;
    port.data = snapshot_module_read_byte(*module);
    port.direction = snapshot_module_read_byte(*module);
    cartridge_config.exrom = read_cartridge_line(*module);
    cartridge_config.game = read_cartridge_line(*module);
    snapshot_module_read_byte_array(*module, c64_ram);

    // Older modules end here. The two read-backs that follow the latch are worked out afresh.
    if (snapshot_module_remaining(*module) > 0)
        port.output_latch = snapshot_module_read_byte(*module);
    // The memory configuration is derived from the port's data and direction and from the two
    // cartridge lines, so this has to come after all four have been read. Otherwise the CPU would
    // go on with the page tables of the old configuration.
    c64mem_update_config();
    return snapshot_module_close(*module);
}

int write_rom_module(snapshot &file)
{
    snapshot_module module = snapshot_module_create(file, rom_module_name, 0, 0);
    snapshot_module_write_byte_array(module, c64_kernal_rom);
    snapshot_module_write_byte_array(module, c64_basic_rom);
    snapshot_module_write_byte_array(module, c64_chargen_rom);
    return snapshot_module_close(module);
}

// Without the module, and after a damaged one, the machine keeps the ROMs it has.
int read_rom_module(snapshot &file)
{
    std::optional<snapshot_module> module = snapshot_module_open(file, rom_module_name);
    if (!module)
        return 0;
    if (snapshot_module_check_version(*module, c64_log, 0, 0) < 0)
        return -1;
    // The ROMs are collected in local buffers and handed over only once the module has closed
    // without error, so a truncated module cannot leave a mixture of old and new ROMs.
    std::array<uint8_t, c64_kernal_size> kernal{};
    std::array<uint8_t, c64_basic_size> basic{};
    std::array<uint8_t, c64_chargen_size> chargen{};
    snapshot_module_read_byte_array(*module, kernal);
    snapshot_module_read_byte_array(*module, basic);
    snapshot_module_read_byte_array(*module, chargen);
    if (snapshot_module_close(*module) < 0)
        return -1;
    c64rom_restore(kernal, basic, chargen);
    return 0;
}

// The ROM module is tried only if the RAM module succeeded and the choice asks for ROMs. Without
// save_roms the result depends on the RAM module alone.
int write_memory_modules(snapshot &file, const machine_snapshot_choice &choice)
{
    return write_memory_module(file) < 0 || (choice.save_roms && write_rom_module(file) < 0) ? -1 : 0;
}

int read_memory_modules(snapshot &file, bool)
{
    return read_memory_module(file) < 0 ? -1 : read_rom_module(file);
}

// A part that writes the same whatever the choice.
template <int (*write)(snapshot &), int (*read)(snapshot &)>
constexpr machine_snapshot_part plain_part(const char *module, const char *device = nullptr)
{
    // The two functions are template arguments, so the lambdas capture nothing and can convert to
    // the plain function pointers that the table holds.
    return {module, device, [](snapshot &file, const machine_snapshot_choice &) { return write(file); },
            [](snapshot &file, bool) { return read(file); }};
}

// Writing and reading both follow this order, and machine_snapshot_parts hands out the same table.
// An entry needs its own lambda where its writer depends on the choice, as the drives do with
// disks and ROMs.
constexpr machine_snapshot_part parts[] = {
    plain_part<maincpu_write_snapshot_module, maincpu_read_snapshot_module>("MAINCPU"),
    {"C64MEM", nullptr, write_memory_modules, read_memory_modules},
    plain_part<reu_write_snapshot_module, reu_read_snapshot_module>("REU1764", "REU"),
    plain_part<georam_write_snapshot_module, georam_read_snapshot_module>("GEORAM", "GEORAM"),
    plain_part<c64_cias_write_snapshot, c64_cias_read_snapshot>("CIA1"),
    plain_part<sid_snapshot_write, sid_snapshot_read>("SID"),
    {"DRIVE", "DriveTrueEmulation",
     [](snapshot &file, const machine_snapshot_choice &choice) {
         return drive_write_snapshot_module(file, choice.save_disks, choice.save_roms);
     },
     [](snapshot &file, bool) { return drive_read_snapshot_module(file); }},
    plain_part<vicii_snapshot_write, vicii_snapshot_read>("VIC-II"),
    {"EVENT", nullptr,
     [](snapshot &file, const machine_snapshot_choice &choice) {
         return event_snapshot_write_module(file, choice.event_mode);
     },
     event_snapshot_read_module},
    {"TAPE", nullptr,
     [](snapshot &file, const machine_snapshot_choice &choice) { return tape_snapshot_write(file, choice.save_disks); },
     [](snapshot &file, bool) { return tape_snapshot_read(file); }},
    plain_part<keyboard_write_snapshot_module, keyboard_read_snapshot_module>("KEYBOARD"),
    plain_part<joystick_write_snapshot_module, joystick_read_snapshot_module>("JOYSTICK"),
};

// Stops at the first part that fails; the parts after it are not asked to write.
bool write_modules(snapshot &file, const machine_snapshot_choice &choice)
{
    return std::ranges::all_of(parts, [&](const machine_snapshot_part &part) { return part.write(file, choice) >= 0; });
}

// Nothing means that the version is accepted. A file of version 1.1 gives "Snapshot version (1.1)
// not valid: expecting 1.0", without a full stop, because both the log and the user's message add
// their own.
std::optional<std::string> version_fault(const snapshot &file)
{
    if (file.major_version == snapshot_major && file.minor_version == snapshot_minor)
        return std::nullopt;
    return heap_format_string("Snapshot version (%d.%d) not valid: expecting %d.%d", file.major_version,
                              file.minor_version, snapshot_major, snapshot_minor);
}

// An empty reason where nothing more is known.
bool read_modules(snapshot &file, bool event_mode, std::string &why)
{
    // This comes before any part is read, so a file of another version has not changed the
    // machine's state by then.
    if (std::optional<std::string> fault = version_fault(file)) {
        why = std::move(*fault);
        log_error(log_default, "%s.", why.c_str());
        return false;
    }
    vicii_snapshot_prepare();
    for (const machine_snapshot_part &part : parts) {
        // Cleared for each part, so that the reason reported belongs to the part that failed and
        // not to text left by an earlier one that still succeeded.
        file.failure.clear();
        if (part.read(file, event_mode) >= 0)
            continue;
        why = file.failure;
        return false;
    }
    return true;
}

int write_file(const std::string &name, bool save_roms, bool save_disks, bool event_mode)
{
    std::optional<snapshot> file = snapshot_create(name, snapshot_major, snapshot_minor, machine_name);
    if (!file)
        return -1;
    // The drives and the sound may lag behind the CPU. Without these two calls their modules would
    // describe an earlier moment than the clock in the CPU's module.
    sound_catch_up();
    drivecpu_catch_up_all(maincpu_clock);
    // The three flags fill machine_snapshot_choice by position, so they must keep the order of its
    // fields; swapped flags would still compile.
    const bool written = write_modules(*file, {save_roms, save_disks, event_mode});
    // The close stands first in the condition so that it runs even when a part has failed. Either
    // failure makes the result -1.
    return snapshot_close(*file) < 0 || !written ? -1 : 0;
}

} // namespace

// The span refers to a constant table that lasts as long as the program, so callers may keep it.
std::span<const machine_snapshot_part> machine_snapshot_parts()
{
    return parts;
}

// An earlier snapshot of that name stays until the new one is complete.
int machine_write_snapshot(const std::string &name, bool save_roms, bool save_disks, bool event_mode)
{
    return util_write_through_draft(
        name, [&](const std::string &file) { return write_file(file, save_roms, save_disks, event_mode); });
}

// A file that cannot be opened returns -1 with the machine untouched and no reset. Once reading
// has begun, any failure requests a soft reset as well.
int machine_read_snapshot(const std::string &name, bool event_mode, std::string *why)
{
    std::optional<snapshot> file = snapshot_open(name, machine_name, why);
    if (!file)
        return -1;
    std::string reason;
    // Closing counts as part of reading: if it fails after all parts succeeded, the reason is
    // still empty and the general wording below is used.
    if (!read_modules(*file, event_mode, reason) || snapshot_close(*file) < 0) {
        if (why)
            *why = reason.empty() ? "its modules are damaged, cut short or of another version" : reason;
        machine_request_reset(reset_mode::soft);
        return -1;
    }
    // The main clock has just been replaced by the one from the file and may have jumped either
    // way, so sound has to pick it up anew.
    sound_resync_clock();
    return 0;
}

// The version is judged first, so a file that is both of another version and cut off is reported
// for its version.
std::optional<std::string> machine_snapshot_fault(snapshot &file)
{
    if (std::optional<std::string> fault = version_fault(file))
        return fault;
    if (!snapshot_is_whole(file))
        return file.failure;
    return std::nullopt;
}

// The failure has already been shown to the user when this returns -1, so a caller need not report
// it again.
int machine_load_snapshot(const std::string &name)
{
    std::string why;
    if (machine_read_snapshot(name, false, &why) >= 0)
        return 0;
    ui_report_failure(
        heap_format_string("Cannot load snapshot `%s'. %s.", name.c_str(), util_sentence_start(why).c_str()));
    return -1;
}
