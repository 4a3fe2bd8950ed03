// Snapshot files: a header that names the machine, then one named and versioned module per chip or device.
// A module's first failure sticks: its owner reads or writes all fields and tests once, when it closes the module.
#pragma once

#include "core/byte_reader.h"
#include "core/file_writer.h"
#include "core/log.h"

#include <optional>

struct snapshot {
    uint8_t major_version = 0;
    uint8_t minor_version = 0;
    byte_vector modules; // all that follows the header, while reading
    file_writer file;    // open while writing
    // While reading: the first reason why a module could not be read, in words that name the module.
    std::string failure;
};

struct snapshot_module {
    snapshot *parent = nullptr;
    std::string name;
    uint8_t major_version = 0;
    uint8_t minor_version = 0;
    byte_vector written;
    byte_reader fields;
    bool refused = false;
    snapshot *source = nullptr; // the file that it is read from
};

std::optional<snapshot> snapshot_create(const std::string &file_name, uint8_t major_version, uint8_t minor_version,
                                        std::string_view machine);

// Also opens compressed files. When the file cannot be read or holds no snapshot, `why` says why, in words that follow
// its name: the system's reason, why a packed file does not unpack, or that it is no snapshot.
std::optional<snapshot> snapshot_open(const std::string &file_name, std::string_view machine,
                                      std::string *why = nullptr);
// What `why` says of a file that does not begin as a snapshot.
constexpr std::string_view snapshot_not_one = "it is no snapshot";
[[nodiscard]] int snapshot_close(snapshot &file);

snapshot_module snapshot_module_create(snapshot &file, std::string name, uint8_t major_version, uint8_t minor_version);

// Nothing when the file has no such module. One that the end of the file cuts short opens, and its reads fail.
std::optional<snapshot_module> snapshot_module_open(snapshot &file, std::string_view name);

// -1 when a read went past the module's end, the module was refused, or it could not be written. A module that is
// read keeps that reason for its file, unless an earlier one is kept already.
[[nodiscard]] int snapshot_module_close(snapshot_module &module);

// Refuses a module that is read and closes it: -1.
[[nodiscard]] int snapshot_module_reject(snapshot_module &module);

// Logs the reason why a module that is read cannot be used, keeps it for its file and refuses the module: -1.
[[gnu::format(printf, 3, 4)]] int snapshot_module_fail(snapshot_module &module, log_source log, const char *format,
                                                       ...);
// The same for a module of the file that is not open.
[[gnu::format(printf, 4, 5)]] int snapshot_fail(snapshot &file, std::string_view module, log_source log,
                                                const char *format, ...);
// Refuses a module that is read with a reason that its reader has logged already: -1.
int snapshot_module_refuse_for(snapshot_module &module, std::string_view reason);
// Whether the end of the file cuts off no module. If it does, the file keeps the reason.
bool snapshot_is_whole(snapshot &file);
// For a module that the file must have and does not, or that its end cuts off: -1.
[[nodiscard]] int snapshot_module_missing(snapshot &file, std::string_view name);

bool snapshot_module_ok(const snapshot_module &module);
size_t snapshot_module_remaining(const snapshot_module &module);

// Marks a module whose content is impossible.
void snapshot_module_refuse(snapshot_module &module);

// Fails the module with "Snapshot module version (%d.%d) newer than %d.%d.": -1.
int snapshot_module_report_version(snapshot_module &module, log_source log, int major_version, int minor_version);

// The usual rule: 0, or that failure when the module's major or minor version is above the reader's.
[[nodiscard]] int snapshot_module_check_version(snapshot_module &module, log_source log, int major_version,
                                                int minor_version);
// For a module that is read whatever its version: logs the same when the version is above the reader's.
void snapshot_module_note_version(const snapshot_module &module, log_source log, int major_version, int minor_version);

void snapshot_module_write_byte(snapshot_module &module, uint8_t value);
void snapshot_module_write_word(snapshot_module &module, uint16_t value);
void snapshot_module_write_dword(snapshot_module &module, uint32_t value);
void snapshot_module_write_byte_array(snapshot_module &module, byte_view values);
void snapshot_module_write_word_array(snapshot_module &module, std::span<const uint16_t> values);
void snapshot_module_write_dword_array(snapshot_module &module, std::span<const uint32_t> values);
void snapshot_module_write_string(snapshot_module &module, std::string_view text);
void snapshot_module_write_padded_string(snapshot_module &module, std::string_view text, uint8_t pad, size_t size);

// A read that fails gives 0, or leaves its array untouched.
uint8_t snapshot_module_read_byte(snapshot_module &module);
uint16_t snapshot_module_read_word(snapshot_module &module);
uint32_t snapshot_module_read_dword(snapshot_module &module);
void snapshot_module_read_byte_array(snapshot_module &module, std::span<uint8_t> values);
void snapshot_module_read_word_array(snapshot_module &module, std::span<uint16_t> values);
void snapshot_module_read_dword_array(snapshot_module &module, std::span<uint32_t> values);
std::string snapshot_module_read_string(snapshot_module &module);
