/*
 * Saves the tape slot in a snapshot and restores it. Up to three parts are written in a fixed
 * order: the whole TAP file if asked for, the state of the slot, and the datasette's own module.
 * Reading keeps that order, because the file has to be in the slot before the saved state can be
 * laid over it. An empty slot writes nothing, and so a snapshot without a "TAPE" module empties
 * the slot. The first failure ends the work in either direction.
 */
#include "arch/os2/system/archdep.h"
#include "core/heap.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "media/datasette/datasette.h"
#include "media/datasette/tape.h"
#include "media/tape/tape_image.h"

#include <algorithm>

namespace
{

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;

// The length goes ahead of the bytes, since read_image_module() has to size its buffer before it
// reads them.
int write_image_module(snapshot &file, const tap &recording)
{
    const byte_vector bytes = tap_file_bytes(recording);
    snapshot_module module = snapshot_module_create(file, "TAPIMAGE", snapshot_major, snapshot_minor);
    snapshot_module_write_dword(module, static_cast<uint32_t>(bytes.size()));
    snapshot_module_write_byte_array(module, bytes);
    if (snapshot_module_close(module) < 0) {
        log_error(log_default, "Cannot write tap image");
        return -1;
    }
    return 0;
}

// The tape becomes a temporary file, which goes when the tape is taken out.
int read_image_module(snapshot_module &module)
{
    // A newer module is reported, and read all the same.
    snapshot_module_note_version(module, log_default, snapshot_major, snapshot_minor);

    // The length is compared with what is left in the module before memory is taken for it: a
    // length of 4000000 with 100 bytes left is refused without the allocation.
    const size_t size = snapshot_module_read_dword(module);
    if (size > snapshot_module_remaining(module))
        return snapshot_module_reject(module);
    byte_vector bytes(size);
    snapshot_module_read_byte_array(module, bytes);
    if (snapshot_module_close(module) < 0)
        return -1;

    std::optional<temp_file> copy = archdep_make_temp_file();
    if (!copy)
        return snapshot_module_fail(module, log_default, "Could not create temporary file!");
    if (save_file(copy->name(), bytes) < 0) {
        const int failed = snapshot_module_fail(module, log_default, "Could not create temporary file");
        log_error(log_default, "filename=%s", heap_shown_text(copy->name()).c_str());
        return failed;
    }
    // The internal attach is not refused while an event history plays back. release() comes only
    // after it, so on every failure up to here `copy` still has charge of the temporary file.
    if (tape_image_attach_internal(tape_unit, copy->name()) < 0)
        return -1;
    return zfile_set_close_action(copy->release(), zfile_close_action::remove, "Tape image imported from snapshot");
}

// read_slot_module() and read_recording() take the fields in exactly this order and width. A T64
// has only the first two bytes; a TAP adds 38 more.
int write_slot_module(snapshot &file, const tape_image &image)
{
    snapshot_module module = snapshot_module_create(file, "TAPE", snapshot_major, snapshot_minor);
    snapshot_module_write_byte(module, image.read_only);
    snapshot_module_write_byte(module, static_cast<uint8_t>(image.type));
    if (const tap *recording = image.recording.get()) {
        snapshot_module_write_dword(module, static_cast<uint32_t>(recording->data.size()));
        snapshot_module_write_byte(module, recording->version);
        snapshot_module_write_byte(module, recording->system);
        snapshot_module_write_dword(module, recording->data_offset);
        snapshot_module_write_dword(module, tap_header_size);
        snapshot_module_write_dword(module, recording->counter_position);
        snapshot_module_write_dword(module, recording->total_length);
        snapshot_module_write_dword(module, static_cast<uint32_t>(recording->counter));
        snapshot_module_write_dword(module, static_cast<uint32_t>(recording->mode));
        snapshot_module_write_dword(module, recording->read_only);
        snapshot_module_write_dword(module, recording->header_changed);
    }
    return snapshot_module_close(module);
}

// The tape in the slot may have changed since the snapshot was taken. What describes its file is therefore left as
// the file has it: a stale size or version would spoil the next recording.
void read_recording(snapshot_module &module, tap &recording)
{
    // The dropped values still have to be read, to bring the module to the next field.
    snapshot_module_read_dword(module); // size
    snapshot_module_read_byte(module);  // version
    snapshot_module_read_byte(module);  // system
    // A position past the end of a tape that is now shorter becomes its end: 5000 against 3000
    // bytes of data gives 3000. Reading backward from beyond the data would go outside the array.
    recording.data_offset = std::min(snapshot_module_read_dword(module), static_cast<uint32_t>(recording.data.size()));
    snapshot_module_read_dword(module); // start of the data
    recording.counter_position = snapshot_module_read_dword(module);
    recording.total_length = snapshot_module_read_dword(module);
    recording.counter = static_cast<int>(snapshot_module_read_dword(module));
    recording.mode = static_cast<int>(snapshot_module_read_dword(module));
    // Read-only can be gained here but not lost. It is settled before the header flag, as a tape
    // that may not be written must not be left with a header change to write back.
    recording.read_only |= snapshot_module_read_dword(module) != 0;
    recording.header_changed |= snapshot_module_read_dword(module) != 0 && !recording.read_only;
}

int read_slot_module(snapshot_module &module)
{
    const bool read_only = snapshot_module_read_byte(module) != 0;
    const auto type = static_cast<tape_image_type>(snapshot_module_read_byte(module));
    tape_image *image = tape_get_image();
    if (!snapshot_module_ok(module))
        return snapshot_module_close(module);
    // The fields that follow depend on the type, so a missing or different image fails here,
    // before anything in the slot is changed.
    if (!image || image->type != type)
        return snapshot_module_fail(module, log_default, "No tape image attached or type not correct.");

    image->read_only |= read_only;
    if (image->recording)
        read_recording(module, *image->recording);
    return snapshot_module_close(module);
}

} // namespace

int tape_snapshot_write(snapshot &file, bool save_image)
{
    const tape_image *image = tape_get_image();
    if (!image)
        return 0;
    if (save_image && image->recording && write_image_module(file, *image->recording) < 0)
        return -1;
    if (write_slot_module(file, *image) < 0)
        return -1;
    return datasette_snapshot_write_module(file);
}

int tape_snapshot_read(snapshot &file)
{
    if (auto module = snapshot_module_open(file, "TAPIMAGE"); module && read_image_module(*module) < 0)
        return -1;

    std::optional<snapshot_module> module = snapshot_module_open(file, "TAPE");
    if (!module) {
        // The result is not needed: the detach itself reports a loss in the old tape, and the slot
        // is empty either way.
        tape_image_detach_internal(tape_unit);
        return 0;
    }
    if (read_slot_module(*module) < 0)
        return -1;
    return datasette_snapshot_read_module(file);
}
