// What every Commodore DOS shares: error texts, file types, name patterns and the text that OPEN sends.
#pragma once

#include "core/types.h"

#include <array>

enum cbm_dos_error : int {
    dos_ok = 0,
    dos_files_scratched = 1,
    dos_selected_partition = 2,
    dos_unimplemented = 3,
    dos_read_no_header = 20,
    dos_read_no_sync = 21,
    dos_read_no_data = 22,
    dos_read_data_checksum = 23,
    dos_read_bad_gcr = 24,
    dos_write_verify = 25,
    dos_write_protected = 26,
    dos_read_header_checksum = 27,
    dos_write_long_block = 28,
    dos_id_mismatch = 29,
    dos_syntax = 30,
    dos_invalid_command = 31,
    dos_long_line = 32,
    dos_bad_name = 33,
    dos_no_name = 34,
    dos_command_not_found = 39,
    dos_no_record = 50,
    dos_record_overflow = 51,
    dos_file_too_large = 52,
    dos_write_file_open = 60,
    dos_file_not_open = 61,
    dos_file_not_found = 62,
    dos_file_exists = 63,
    dos_type_mismatch = 64,
    dos_no_block = 65,
    dos_illegal_block = 66,
    dos_illegal_system_block = 67,
    dos_no_channel = 70,
    dos_disk_full = 72,
    dos_version = 73,
    dos_not_ready = 74,
    dos_illegal_partition = 77,
    dos_directory_not_empty = 80,
    dos_permission_denied = 81,
};

enum class cbm_file_type : uint8_t { del, seq, prg, usr, rel, cbm };
enum class cbm_access { read, write, append };

constexpr uint8_t cbm_name_padding = 0xa0;
using cbm_padded_name = std::array<uint8_t, 16>;

struct cbm_dos_open_command {
    std::string name;
    cbm_access access = cbm_access::read;
    cbm_file_type file_type = cbm_file_type::del; // del: none was given
    unsigned record_length = 0;                   // 0: none was given
};

const char *cbm_dos_error_text(int code);

// Null for a type that has no name.
const char *cbm_dos_file_type_name(cbm_file_type type);

cbm_padded_name cbm_dos_make_padded_name(std::string_view name);
bool cbm_dos_has_wildcards(std::string_view name);

// "*" matches any rest, "?" any one byte, the padding included.
bool cbm_dos_match_pattern(std::span<const uint8_t, 16> pattern, std::span<const uint8_t, 16> name);

// Splits "0:NAME,S,W" and its like.
[[nodiscard]] cbm_dos_error cbm_dos_parse_open_command(std::string_view text, unsigned secondary,
                                                       cbm_dos_open_command &command);
