// Host files under Commodore names: plain ("raw") files named in ASCII, and P00 containers whose header holds the name.
// A Commodore name comes from the emulated program or from a disk, so it never leads out of its directory.
#pragma once

#include "arch/os2/system/archdep.h"
#include "core/cbm_dos.h"
#include "core/file_draft.h"
#include "host/file.h"

#include <optional>

enum cbm_file_format : unsigned {
    cbm_format_raw = 1,
    cbm_format_p00 = 2, // tried first when both are given
};

enum class cbm_file_access { read, update };
enum class cbm_file_result { done = 0, not_found = 1, exists = 2, access_denied = 3, removed = 4 };

struct cbm_file {
    std::string name; // PETSCII
    cbm_file_type type;
    cbm_file_format format;
    host_file stream; // positioned behind the header
};

// False for a name that could leave its directory once it is converted to a host name.
bool cbm_file_name_is_safe(std::string_view name);

// By Commodore name, which may hold wildcards. An empty directory is the current one. The type is that of any raw
// file. On failure host_fs_last_error_is tells why.
std::optional<cbm_file> cbm_file_open(const std::string &name, const std::string &directory, unsigned formats,
                                      cbm_file_access access, cbm_file_type type);

// A file that is being written. Its bytes go into a draft beside the file, which takes the file's place once it is
// complete: the directory holds the old file or the new one, whole, and a failure leaves it as it was. A device that
// the name leads to is written as it is.
struct cbm_file_draft {
    cbm_file file;      // writes the draft
    std::string target; // the file that the draft becomes
    file_draft draft;
};

// A new file of the name in the format, of which a raw one replaces a raw file of that name. The type is that of the
// new file. On failure host_fs_last_error_is tells why.
std::optional<cbm_file_draft> cbm_file_create(const std::string &name, const std::string &directory,
                                              cbm_file_format format, cbm_file_type type);

// The file of the name in one of the formats, with what is written added at its end.
std::optional<cbm_file_draft> cbm_file_append(const std::string &name, const std::string &directory, unsigned formats);

// Puts the file in its place: -1, with the directory as it was, when anything written did not arrive.
[[nodiscard]] int cbm_file_close(cbm_file_draft &file);

// By host path, as the user or a directory listing gave it: no search, no wildcards, no conversion.
std::optional<cbm_file> cbm_file_open_host(const std::string &path, unsigned formats, cbm_file_access access,
                                           cbm_file_type type);

// Why an open file holds no program to load, in words that follow its name: it is too short for the load address that
// a program begins with, or for the header of the P00 file that it begins as. The stream keeps its place.
std::optional<std::string> cbm_file_program_fault(const cbm_file &file);

// These return the number of bytes moved.
size_t cbm_file_read(cbm_file &file, std::span<uint8_t> buffer);
size_t cbm_file_write(cbm_file &file, byte_view data);

bool cbm_file_error(const cbm_file &file);

cbm_file_result cbm_file_remove(const std::string &name, const std::string &directory, unsigned formats);

// Never replaces another file.
cbm_file_result cbm_file_rename(const std::string &old_name, const std::string &new_name, const std::string &directory,
                                unsigned formats);

// The type that an extension such as "P00" or "s12" stands for.
std::optional<cbm_file_type> p00_type_from_name(std::string_view host_name);

// The path of the first P00 file in the directory whose Commodore name matches.
std::optional<std::string> p00_find_file(const std::string &pattern, const std::string &directory);
