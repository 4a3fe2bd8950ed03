/*
 * Writes and reads snapshot files. When writing, snapshot_create puts out the header, the write
 * functions collect a module's fields in memory, and snapshot_module_close appends them to the
 * file, so modules stand in the order of closing. When reading, snapshot_open unpacks the whole
 * file into memory and checks its header, and snapshot_module_open looks a module up by name and
 * gives a reader over its body. A module that fails stays refused until its close returns -1, and
 * the first reason is kept in the snapshot that it is read from.
 */
#include "core/snapshot.h"

#include "core/heap.h"
#include "core/machine_state.h"
#include "core/util.h"
#include "core/zfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace
{

constexpr std::string_view magic = "ORBA Snapshot File\x1a";
constexpr size_t name_size = 16;
// Name, two version bytes and a 32-bit size: 22 bytes. The stored size counts this header too, so
// a module without fields says 22.
constexpr size_t module_header_size = name_size + 2 + 4;

// Also cuts: a name of 20 characters in a field of 16 keeps its first 16.
std::string padded(std::string_view text, char pad, size_t size)
{
    std::string field{text};
    field.resize(size, pad);
    return field;
}

std::optional<byte_vector> read_unpacked(const std::string &file_name, std::string &why)
{
    const zfile file = zfile_open(file_name, "rb");
    if (!file) {
        // Taken before zfile_read_fault does work of its own, which could replace the reason why
        // the open failed. That function's answer, when it has one, goes before the system's
        // reason.
        const int failure = util_failure();
        why = zfile_read_fault(file_name).value_or(util_reason(failure));
        return std::nullopt;
    }
    std::optional<byte_vector> content = util_read_stream(file.get());
    if (!content)
        why = util_reason(util_failure());
    return content;
}

// The first reason stays.
void keep_failure(snapshot &file, std::string_view module, std::string_view reason)
{
    // The views need not end in a zero, so their lengths go along as precisions.
    if (file.failure.empty())
        file.failure = heap_format_string("module %.*s: %.*s", int(module.size()), module.data(), int(reason.size()),
                                          reason.data());
}

int fail_log(log_source log, const std::string &reason)
{
    log_error(log, "%s", reason.c_str());
    return -1;
}

// The reason is a sentence of the log.
int fail(snapshot &file, std::string_view module, log_source log, const std::string &reason)
{
    // The kept reason loses the full stop of the log's sentence: "Bad size." has its last other
    // character at 7, so 8 characters stay. For nothing but dots, npos + 1 wraps to 0 and the
    // reason is empty.
    keep_failure(file, module, std::string_view{reason}.substr(0, reason.find_last_not_of('.') + 1));
    return fail_log(log, reason);
}

bool is_newer(const snapshot_module &module, int major_version, int minor_version)
{
    // Each number is compared by itself: 1.5 counts as newer than 2.0, because 5 is above 0.
    return module.major_version > major_version || module.minor_version > minor_version;
}

std::string version_report(const snapshot_module &module, int major_version, int minor_version)
{
    return heap_format_string("Snapshot module version (%d.%d) newer than %d.%d", module.major_version,
                              module.minor_version, major_version, minor_version);
}

} // namespace

std::optional<snapshot> snapshot_create(const std::string &file_name, uint8_t major_version, uint8_t minor_version,
                                        std::string_view machine)
{
    snapshot result{major_version, minor_version};
    if (result.file.open(file_name) < 0)
        return std::nullopt;
    // snapshot_open reads these fields back in the same order and with the same widths, so both
    // change together.
    result.file.text(magic);
    result.file.u8(major_version);
    result.file.u8(minor_version);
    result.file.text(padded(machine, 0, name_size));
    return result;
}

std::optional<snapshot> snapshot_open(const std::string &file_name, std::string_view machine, std::string *why)
{
    const auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    std::string reason;
    std::optional<byte_vector> content = read_unpacked(file_name, reason);
    if (!content)
        return refuse(reason);

    byte_reader in{*content};
    if (!in.matches(magic))
        return refuse(std::string{snapshot_not_one});
    // Initialisers in braces run from left to right, so the major version is read before the minor
    // one, as it was written.
    snapshot result{.major_version = in.u8(), .minor_version = in.u8()};
    const std::string stored_machine = in.text(name_size);
    // One test covers the versions and the machine's name, since a failed read sticks. It must
    // come before the comparison, or a short file would be reported as one of another machine.
    if (!in.ok())
        return refuse("its header is cut short");
    if (stored_machine != machine) {
        log_error(log_default, "SNAPSHOT: Wrong machine type.");
        return refuse("it is a snapshot of another machine");
    }

    // Without the header, `modules` begins at the first module's name, where every walk over the
    // modules starts.
    content->erase(content->begin(), content->begin() + ptrdiff_t(in.position()));
    result.modules = std::move(*content);
    vsync_resync();
    return result;
}

int snapshot_close(snapshot &file)
{
    return file.file.close();
}

snapshot_module snapshot_module_create(snapshot &file, std::string name, uint8_t major_version, uint8_t minor_version)
{
    // Writes nothing yet. The module holds a pointer to `file`, so the snapshot must stay in its
    // place until the module is closed.
    return {&file, std::move(name), major_version, minor_version};
}

std::optional<snapshot_module> snapshot_module_open(snapshot &file, std::string_view name)
{
    // Each search starts at the first module, so modules can be opened in any order; of two with
    // the same name the first is found.
    for (byte_reader in{file.modules};;) {
        snapshot_module module{.name = in.text(name_size), .major_version = in.u8(), .minor_version = in.u8()};
        const size_t size = in.le32();
        // Running out of bytes ends the search. A size below 22 ends it too, as the subtraction
        // below would wrap to a huge body size.
        if (!in.ok() || size < module_header_size)
            return std::nullopt;

        const size_t body_size = size - module_header_size;
        if (module.name == name) {
            module.source = &file;
            module.refused = body_size > in.remaining();
            if (module.refused)
                keep_failure(file, name, "It is cut short by the end of the file");
            // The reader covers this body alone, so reading too much fails instead of running into
            // the next module.
            module.fields = byte_reader{in.take(body_size)};
            return module;
        }
        in.skip(body_size);
    }
}

int snapshot_module_close(snapshot_module &module)
{
    // Set for a module that is being written. The size can be put out now that the body is
    // complete: 10 bytes of fields give 22 + 10 = 32.
    if (module.parent) {
        file_writer &file = module.parent->file;
        file.text(padded(module.name, 0, name_size));
        file.u8(module.major_version);
        file.u8(module.minor_version);
        file.le32(uint32_t(module_header_size + module.written.size()));
        file.write(module.written);
        module.refused |= !file.ok();
        // A second close then does not write the module again.
        module.parent = nullptr;
    }
    if (snapshot_module_ok(module))
        return 0;
    // General reasons, for a module whose owner gave none: one from snapshot_module_fail, or from
    // a module found cut short on opening, is in place already and stays. A read past the end is
    // told from a refusal by the state of `fields`.
    if (module.source)
        keep_failure(*module.source, module.name,
                     module.fields.ok() ? "It holds a value that cannot be" : "It is cut short");
    return -1;
}

bool snapshot_module_ok(const snapshot_module &module)
{
    return module.fields.ok() && !module.refused;
}

size_t snapshot_module_remaining(const snapshot_module &module)
{
    return module.fields.remaining();
}

void snapshot_module_refuse(snapshot_module &module)
{
    module.refused = true;
}

int snapshot_module_reject(snapshot_module &module)
{
    snapshot_module_refuse(module);
    return snapshot_module_close(module);
}

int snapshot_module_fail(snapshot_module &module, log_source log, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string reason = heap_format_string_va(format, arguments);
    va_end(arguments);
    // Marks the module but does not close it; a later close returns -1. A module that is written
    // has no source, so its reason goes to the log alone.
    snapshot_module_refuse(module);
    return module.source ? fail(*module.source, module.name, log, reason) : fail_log(log, reason);
}

int snapshot_module_refuse_for(snapshot_module &module, std::string_view reason)
{
    snapshot_module_refuse(module);
    // Unlike snapshot_module_fail, this logs nothing and keeps the reason as it is given, with any
    // full stop.
    if (module.source)
        keep_failure(*module.source, module.name, reason);
    return -1;
}

bool snapshot_is_whole(snapshot &file)
{
    // A failure kept earlier skips the walk and makes the answer false. A module that says 100
    // bytes needs 78 after its header; with 50 left it is cut off.
    for (byte_reader in{file.modules}; in.remaining() > 0 && file.failure.empty();) {
        const std::string module = in.text(name_size);
        in.skip(2);
        const size_t size = in.le32();
        // Names no module, because the name itself may be incomplete.
        if (!in.ok())
            file.failure = "it is cut short by the end of the file";
        else if (size < module_header_size)
            break;
        else if (size - module_header_size > in.remaining())
            keep_failure(file, module, "It is cut short by the end of the file");
        // After a failure above, the difference may have wrapped or may reach past the end; that
        // does no harm, as the loop stops on the kept failure.
        in.skip(size - module_header_size);
    }
    return file.failure.empty();
}

// A module that the file lacks may be one that its end cuts off.
int snapshot_module_missing(snapshot &file, std::string_view name)
{
    // The call itself stores the reason when the file is cut off, and an earlier failure also
    // makes it false, so "no module" never replaces a better reason.
    if (snapshot_is_whole(file))
        file.failure = "it has no module " + std::string{name};
    return -1;
}

int snapshot_fail(snapshot &file, std::string_view module, log_source log, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string reason = heap_format_string_va(format, arguments);
    va_end(arguments);
    return fail(file, module, log, reason);
}

int snapshot_module_report_version(snapshot_module &module, log_source log, int major_version, int minor_version)
{
    // The full stop is for the log; the reason kept for the file loses it in fail().
    return snapshot_module_fail(module, log, "%s.", version_report(module, major_version, minor_version).c_str());
}

int snapshot_module_check_version(snapshot_module &module, log_source log, int major_version, int minor_version)
{
    if (is_newer(module, major_version, minor_version))
        return snapshot_module_report_version(module, log, major_version, minor_version);
    return 0;
}

void snapshot_module_note_version(const snapshot_module &module, log_source log, int major_version, int minor_version)
{
    // Neither refuses the module nor keeps a reason, so its fields can still be read.
    if (is_newer(module, major_version, minor_version))
        log_error(log, "%s.", version_report(module, major_version, minor_version).c_str());
}

void snapshot_module_write_byte(snapshot_module &module, uint8_t value)
{
    module.written.push_back(value);
}

void snapshot_module_write_word(snapshot_module &module, uint16_t value)
{
    // Low byte first, as le16 reads it: 0x1234 becomes 0x34, 0x12. The double word follows the
    // same order by writing its low word first.
    snapshot_module_write_byte(module, uint8_t(value));
    snapshot_module_write_byte(module, uint8_t(value >> 8));
}

void snapshot_module_write_dword(snapshot_module &module, uint32_t value)
{
    snapshot_module_write_word(module, uint16_t(value));
    snapshot_module_write_word(module, uint16_t(value >> 16));
}

void snapshot_module_write_byte_array(snapshot_module &module, byte_view values)
{
    // No count is stored here or by the other array writers; the reader must ask for the same
    // number of elements.
    module.written.insert(module.written.end(), values.begin(), values.end());
}

void snapshot_module_write_word_array(snapshot_module &module, std::span<const uint16_t> values)
{
    for (const uint16_t value : values)
        snapshot_module_write_word(module, value);
}

void snapshot_module_write_dword_array(snapshot_module &module, std::span<const uint32_t> values)
{
    for (const uint32_t value : values)
        snapshot_module_write_dword(module, value);
}

void snapshot_module_write_string(snapshot_module &module, std::string_view text)
{
    const size_t size = text.size() + 1;
    // The length has 16 bits and counts the closing zero, so the longest text has 65534
    // characters. A longer one refuses the module, which its close reports.
    if (size > UINT16_MAX)
        snapshot_module_refuse(module);
    snapshot_module_write_word(module, uint16_t(size));
    // The size is one more than the text, so the padding adds the closing zero: "AB" is stored as
    // 3, 0, 'A', 'B', 0.
    snapshot_module_write_padded_string(module, text, 0, size);
}

void snapshot_module_write_padded_string(snapshot_module &module, std::string_view text, uint8_t pad, size_t size)
{
    // The padded copy lives until the end of this statement, long enough for its bytes to be
    // appended.
    snapshot_module_write_byte_array(module, bytes_of(padded(text, char(pad), size)));
}

uint8_t snapshot_module_read_byte(snapshot_module &module)
{
    return module.fields.u8();
}

uint16_t snapshot_module_read_word(snapshot_module &module)
{
    return module.fields.le16();
}

uint32_t snapshot_module_read_dword(snapshot_module &module)
{
    return module.fields.le32();
}

void snapshot_module_read_byte_array(snapshot_module &module, std::span<uint8_t> values)
{
    module.fields.read(values);
}

void snapshot_module_read_word_array(snapshot_module &module, std::span<uint16_t> values)
{
    // Takes the bytes of the whole array at once, so that too short a module leaves it untouched
    // instead of half filled. For 4 words that is 8 bytes, and the loop ends after 4 rounds,
    // within `values`.
    byte_reader in{module.fields.take(values.size_bytes())};
    for (size_t i = 0; in.remaining() > 0; i++)
        values[i] = in.le16();
}

void snapshot_module_read_dword_array(snapshot_module &module, std::span<uint32_t> values)
{
    byte_reader in{module.fields.take(values.size_bytes())};
    for (size_t i = 0; in.remaining() > 0; i++)
        values[i] = in.le32();
}

std::string snapshot_module_read_string(snapshot_module &module)
{
    // The argument is evaluated before the call, so the length is read first and the text after
    // it. That length includes the closing zero.
    return module.fields.text(module.fields.le16());
}
