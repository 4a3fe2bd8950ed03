/*
 * Owns the tape slot and keeps the ROM traps, the T64 sense line and the datasette in step with
 * it. Attaching opens the new image before it releases a different old one, and a release goes
 * through release_tape(), which leaves the slot empty and the traps in. The public attach and
 * detach calls refuse during event playback and otherwise share their work with the internal ones.
 * The trap handlers step through a T64 with next_header() and load_current_file(), and answer in
 * the KERNAL's memory and the CPU registers. tape_init() has to run before the first attach, which
 * may take out the traps that it installs.
 */
#include "media/datasette/tape.h"

#include "c64/c64.h"
#include "c64/maincpu.h"
#include "c64/memory.h"
#include "c64/processor_port.h"
#include "core/control/event.h"
#include "core/control/machine.h"
#include "core/heap.h"
#include "core/image_hold.h"
#include "core/log.h"
#include "core/ui.h"
#include "core/util.h"
#include "core/zfile.h"
#include "host/filesystem.h"
#include "media/datasette/datasette.h"
#include "media/tape/tape_image.h"

#include <algorithm>

namespace
{

constexpr uint8_t header_end_of_tape = 5;
constexpr uint8_t stop_key_code = 3;
constexpr uint8_t kernal_load_request = 0x0e; // in X
constexpr uint8_t status_read_error = 0x10;
constexpr uint8_t status_end_of_file = 0x40;

// The state that the functions below share. `kernal` holds its traps as a span, so the array
// behind it has to live as long as it is used here.
log_source tape_log = log_discard;
tape_init_parameters kernal;
std::unique_ptr<tape_image> slot;

void tape_install_traps()
{
    for (const rom_trap &trap : kernal.traps)
        traps_add(trap);
}

void tape_remove_traps()
{
    for (const rom_trap &trap : kernal.traps)
        traps_remove(trap);
}

bool t64_is_attached()
{
    return slot && slot->type == tape_image_type::t64;
}

// Empties the slot. Gives what was lost, if anything.
std::optional<std::string> release_tape()
{
    if (!slot)
        return std::nullopt;

    // Copied, because the message at the end needs the name after the slot and the string in it
    // are gone.
    const std::string name = slot->name;
    if (t64_is_attached()) {
        log_message(tape_log, "Detaching T64 image `%s'.", name.c_str());
        c64_set_tape_sense(false);
    } else {
        log_message(tape_log, "Detaching TAP image `%s'.", name.c_str());
        // The datasette was given a bare pointer into the slot, so it has to let go before the
        // image is closed and destroyed.
        datasette_set_tape_image(nullptr);
        tape_install_traps();
    }

    // What the recording could not write was told as it happened.
    const bool told = slot->recording && slot->recording->write_failure < 0;
    std::string why;
    const int result = tape_image_close(*slot, &why);
    slot.reset();
    // Unit 1 and a zero byte stand for an attachment with an empty name, which is what
    // tape_image_attach_internal() takes as a detach.
    const uint8_t unit_and_no_name[] = {tape_unit, 0};
    event_record(event_type::attach_tape, unit_and_no_name);
    if (result < 0 && !told)
        return heap_format_string("Cannot write the changes back to tape image `%s': %s.", name.c_str(), why.c_str());
    return std::nullopt;
}

// A probe is quiet about a file that is no tape image.
int insert_tape(unsigned unit, const std::string &file_name, bool probing = false)
{
    if (unit != tape_unit || file_name.empty())
        return -1;

    // The file that is in the slot is not up to date until it has been closed, least of all a compressed one.
    if (slot && host_fs_same_file(slot->name, file_name))
        tape_image_detach_internal(unit);

    // A different image is still in its slot at this point, so a new file that cannot be opened
    // does not cost the user the old tape.
    std::unique_ptr<tape_image> image = tape_image_open(file_name, false);
    if (!image) {
        if (!probing)
            ui_report_failure(
                zfile_failure_text(heap_format_string("Cannot attach tape image `%s'.", file_name.c_str()), file_name,
                                   tape_image_fault(file_name).value_or("it is no tape image of a known kind")));
        return -1;
    }
    // If a TAP was in the slot, this also brings the traps back, so the removal further down finds
    // them installed in either case.
    tape_image_detach_internal(unit);
    slot = std::move(image);

    if (t64_is_attached()) {
        log_message(tape_log, "T64 image '%s' attached.", file_name.c_str());
        c64_set_tape_sense(true);
    } else {
        // The slot keeps ownership. release_tape() takes this pointer back before the recording is
        // destroyed.
        datasette_set_tape_image(slot->recording.get());
        log_message(tape_log, "TAP image '%s' attached.", file_name.c_str());
        log_message(tape_log, "TAP image version: %i, system: %i.", slot->recording->version, slot->recording->system);
        tape_remove_traps();
        if (slot->recording->held_elsewhere || !slot->recording->in_use_as.empty())
            ui_message("%s", image_hold_in_use_text("Tape image", file_name, slot->recording->in_use_as,
                                                    "it is attached read-only")
                                 .c_str());
    }
    event_record_attach_image(unit, file_name, slot->read_only);
    return 0;
}

// The second address wraps: a word at $ffff has its high byte at $0000.
uint16_t read_word(uint16_t address)
{
    const uint8_t low = c64mem_read(address);
    return static_cast<uint16_t>(low | c64mem_read(static_cast<uint16_t>(address + 1)) << 8);
}

// The RAM from an address on, cut off at its end.
std::span<uint8_t> ram_from(uint16_t address, size_t length)
{
    // With 64 KB of RAM, address $fff0 and length $20 give only 16 bytes.
    return std::span{c64_ram}.subspan(address, std::min(length, c64_ram.size() - address));
}

// The KERNAL puts the interrupt vector back from here after a tape operation, unless it finds its high byte 0.
void store_saved_irq_vector()
{
    if (kernal.irq_save_address == 0)
        return;
    c64mem_store(kernal.irq_save_address, static_cast<uint8_t>(kernal.irq_value));
    c64mem_store(static_cast<uint16_t>(kernal.irq_save_address + 1), static_cast<uint8_t>(kernal.irq_value >> 8));
}

// The layout is type, start, end, name: a file from $0801 to $1000 gives the type byte, then 01 08
// 00 10, then its name. Without a T64, or after its last file, the header is the single type byte
// 5. A successful call also selects the file that load_current_file() reads next.
byte_vector next_header()
{
    if (!t64_is_attached() || tape_image_seek_next_file(*slot, true) < 0)
        return {header_end_of_tape};
    const tape_file_record record = tape_image_get_current_file_record(*slot).value();

    byte_vector header{machine_tape_header_type(), 0, 0, 0, 0};
    util_store_le_word(&header[1], record.start);
    util_store_le_word(&header[3], record.end);
    header.insert(header.end(), record.name.begin(), record.name.end());
    return header;
}

// Only looks, so the key stays in the buffer. The count comes from the machine's memory and is
// followed as it stands, up to 255.
bool stop_key_is_waiting()
{
    const unsigned count = c64mem_read(kernal.keyboard_count_address);
    for (unsigned i = 0; i < count; i++) {
        if (c64mem_read(static_cast<uint16_t>(kernal.keyboard_buffer_address + i)) == stop_key_code)
            return true;
    }
    return false;
}

// Gives the KERNAL's status bit.
uint8_t load_current_file()
{
    // The length wraps at 16 bits: start $c000 and end $0000 give $4000, a file that reaches the
    // top of memory. If the archive or the RAM ends first, the count read falls short of the
    // length and the result is a read error.
    const uint16_t start = read_word(kernal.start_pointer_address);
    const auto length = static_cast<uint16_t>(read_word(kernal.end_pointer_address) - start);
    if (t64_is_attached() && tape_image_read(*slot, ram_from(start, length)) == length)
        return status_end_of_file;

    log_warning(tape_log, "Unexpected end of tape: file may be truncated.");
    return status_read_error;
}

// The new status bit joins those already set. Carry is cleared even after a short read, so that
// failure shows in the status byte alone.
bool finish_receive(uint8_t status)
{
    store_saved_irq_vector();
    c64mem_store(kernal.status_address, c64mem_read(kernal.status_address) | status);
    maincpu_registers.p &= ~(cpu6502_carry | cpu6502_irq_disable);
    return true;
}

} // namespace

void tape_init(const tape_init_parameters &parameters)
{
    tape_log = log_open("Tape");
    kernal = parameters;
    tap_set_pulse_thresholds(parameters.pulse_bounds);
    tape_install_traps();
}

void tape_set_kernal(const tape_init_parameters &parameters)
{
    // The old traps have to go while `kernal` still lists them. With a TAP in the slot neither
    // step runs, and release_tape() later installs the new set.
    const bool traps_are_in = !tape_is_tap_attached();
    if (traps_are_in)
        tape_remove_traps();
    kernal = parameters;
    if (traps_are_in)
        tape_install_traps();
}

int tape_image_attach(unsigned unit, const std::string &file_name)
{
    return event_is_playing_back() ? -1 : insert_tape(unit, file_name);
}

int tape_image_try_attach(unsigned unit, const std::string &file_name)
{
    return event_is_playing_back() ? -1 : insert_tape(unit, file_name, true);
}

int tape_image_attach_internal(unsigned unit, const std::string &file_name)
{
    return file_name.empty() ? tape_image_detach_internal(unit) : insert_tape(unit, file_name);
}

int tape_image_detach(unsigned unit)
{
    return event_is_playing_back() ? -1 : tape_image_detach_internal(unit);
}

// For the right unit the slot is empty afterwards, even if -1 tells that changes were lost. An
// empty slot gives 0.
int tape_image_detach_internal(unsigned unit)
{
    if (unit != tape_unit)
        return -1;
    const std::optional<std::string> lost = release_tape();
    if (lost)
        machine_report_loss(*lost);
    return lost ? -1 : 0;
}

void tape_shutdown()
{
    if (std::optional<std::string> lost = release_tape())
        machine_shutdown_failed(std::move(*lost));
}

// The slot remains the owner, so the pointer is good only until the next attach or detach.
tape_image *tape_get_image()
{
    return slot.get();
}

bool tape_is_tap_attached()
{
    return slot && slot->type == tape_image_type::tap;
}

std::string tape_get_file_name()
{
    return slot ? slot->name : "";
}

bool tape_trap_find_header()
{
    const byte_vector header = next_header();
    // The header goes straight into RAM at the KERNAL's buffer pointer, while the status and flag
    // below go through the memory map.
    const std::span<uint8_t> buffer = ram_from(read_word(kernal.buffer_pointer_address), header.size());
    std::copy_n(header.begin(), buffer.size(), buffer.begin());

    c64mem_store(kernal.status_address, 0);
    c64mem_store(kernal.verify_flag_address, 0);
    store_saved_irq_vector();

    // Carry is the answer to the KERNAL here: clear when a header was delivered, even one for the
    // end of the tape, and set when a stop key is waiting.
    maincpu_registers.p &= ~cpu6502_carry;
    if (stop_key_is_waiting())
        maincpu_registers.p |= cpu6502_carry;
    maincpu_registers.z_source = 0;
    return true;
}

bool tape_trap_receive()
{
    if (maincpu_registers.x == kernal_load_request)
        return finish_receive(load_current_file());

    // An unknown request loads nothing, but it still completes, with the end-of-file bit in the
    // status.
    log_error(tape_log, "Kernal command %x not supported.", maincpu_registers.x);
    return finish_receive(status_end_of_file);
}

bool tape_trap_load()
{
    return finish_receive(load_current_file());
}
