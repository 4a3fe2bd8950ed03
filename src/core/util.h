// Small helpers for whole files, text lines, file names and byte order.
#pragma once

#include "core/types.h"
#include "host/filesystem.h"

#include <cstdio>
#include <functional>
#include <optional>

class temp_file;

enum load_file_flags : unsigned {
    load_file_exact = 0,
    load_file_skip_address = 1, // a length of 2 or 3 modulo 4 means that a load address comes first
    load_file_repeat = 2,       // a shorter file is repeated while a whole copy fits
};

// Fills the buffer from a file of just that size. The buffer is untouched on failure.
[[nodiscard]] int load_file(const std::string &name, std::span<uint8_t> buffer, unsigned flags = load_file_exact);
// Writes through a draft (below), which takes the permissions and group of the model when one is named, and the hold
// when one is given. -1 on failure, with errno set by the step that failed.
[[nodiscard]] int save_file(const std::string &name, byte_view data, const std::string &model = {},
                            host_write_hold *hold = nullptr);

// Has a file written by the function, given the name to write, through a file_draft (core/file_draft.h): the file
// holds either its old content or the new one, whole, and a failure leaves no new file. With a hold, the new file stays
// held in it from the moment it takes the old one's place. -1 on failure, with errno set by the step that failed; the
// function may give a util_failure() of its own, or -1 with errno set.
[[nodiscard]] int util_write_through_draft(const std::string &name,
                                           const std::function<int(const std::string &file)> &write,
                                           const std::string &model = {}, host_write_hold *hold = nullptr);

// The text with its first letter in upper case, to follow a message as a sentence of its own.
std::string util_sentence_start(std::string text);

// More than any file that the system reads whole; it keeps an endless device from filling the memory.
constexpr size_t util_max_file_size = 256 << 20;

// A whole file, or the rest of a stream. Nothing when reading fails or there are more bytes than the limit.
std::optional<byte_vector> util_read_file(const std::string &name, size_t limit = util_max_file_size);
std::optional<byte_vector> util_read_stream(FILE *stream, size_t limit = util_max_file_size);

// These seek first. They give 0 only when all the bytes were moved; a write is flushed, and its failure is
// util_failure() of the call that failed.
[[nodiscard]] int util_read_at(FILE *stream, size_t offset, std::span<uint8_t> buffer);
[[nodiscard]] int util_write_at(FILE *stream, size_t offset, byte_view data);

// For a call that has just failed: -errno, taken at once, and -EIO when the call set none, so that the reason of a
// failure never reads as that of a success. util_reason() gives its words.
[[nodiscard]] int util_failure();
std::string util_reason(int failure);

size_t util_file_length(FILE *stream);
bool util_file_exists(const std::string &name);
[[nodiscard]] int util_check_file_creatable(const std::string &name);

// A line without its line end and outer blanks; nothing at the end of the file. A longer line comes in pieces.
std::optional<std::string> util_read_line(FILE *stream, size_t max_length = 1023);

std::string_view util_trim(std::string_view text);
std::string util_replace_string(std::string_view text, std::string_view search, std::string_view replacement);
std::vector<std::string> util_split(std::string_view text, char separator);

// Letter case is ASCII's.
std::string util_to_lower(std::string_view text);
std::string util_to_upper(std::string_view text);
bool util_equal_ignoring_case(std::string_view a, std::string_view b);
bool util_ends_with_ignoring_case(std::string_view text, std::string_view end);

struct parsed_number {
    int value;
    size_t end; // where the digits stop
};

// An optionally signed integer, which wraps at 32 bits; nothing without a digit. 0 to 9 count in any base.
std::optional<parsed_number> util_parse_number(std::string_view text, int base = 10);

// The text behind the last ".".
std::optional<std::string> util_get_extension(std::string_view name);

// Appends "." and the extension unless the name ends with it already.
void util_add_extension(std::string &name, std::string_view extension);
std::string util_copy_with_extension(std::string name, std::string_view extension);

struct split_path {
    std::string directory; // empty when the path has none
    std::string name;
};
split_path util_split_path(std::string_view path);
std::string util_join_path(std::string_view directory, std::string_view name);

// Looks along a list of directories separated by ";". A name with a directory in it is only made absolute.
std::optional<std::string> util_find_in_path(const std::string &name, std::string_view search_path,
                                             unsigned access_mode);

constexpr uint16_t util_read_le_word(const uint8_t *bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

constexpr uint32_t util_read_le_dword(const uint8_t *bytes)
{
    return util_read_le_word(bytes) | uint32_t(util_read_le_word(bytes + 2)) << 16;
}

constexpr void util_store_le_word(uint8_t *bytes, uint16_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

constexpr void util_store_be_word(uint8_t *bytes, uint16_t value)
{
    bytes[0] = uint8_t(value >> 8);
    bytes[1] = uint8_t(value);
}

constexpr void util_store_le_dword(uint8_t *bytes, uint32_t value)
{
    util_store_le_word(bytes, uint16_t(value));
    util_store_le_word(bytes + 2, uint16_t(value >> 16));
}

constexpr void util_store_be_dword(uint8_t *bytes, uint32_t value)
{
    util_store_be_word(bytes, uint16_t(value >> 16));
    util_store_be_word(bytes + 2, uint16_t(value));
}
