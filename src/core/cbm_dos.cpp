/*
 * Turns DOS codes and file types into text, compares padded names and parses the text of an OPEN.
 * Parsing cuts off everything up to the colon, takes the name up to the first comma, then hands
 * each later option to a helper that fills the same command. The secondary address has the last
 * word on access, and only then is a missing file type filled in.
 */
#include "core/cbm_dos.h"

#include <algorithm>

namespace
{

// Both ends are inclusive, so one entry serves a run of codes: 20 to 24 all give "READ ERROR".
struct cbm_dos_error_entry {
    int first_code;
    int last_code;
    const char *text;
};

constexpr cbm_dos_error_entry error_texts[] = {
    {0, 0, " OK"},
    {1, 1, "FILES SCRATCHED"},
    {2, 2, "SELECTED PARTITION"},
    {3, 3, "UNIMPLEMENTED"},
    {20, 24, "READ ERROR"},
    {25, 25, "WRITE ERROR"},
    {26, 26, "WRITE PROTECT ON"},
    {27, 27, "READ ERROR"},
    {28, 28, "WRITE ERROR"},
    {29, 29, "DISK ID MISMATCH"},
    {30, 34, "SYNTAX ERROR"},
    {39, 39, "SYNTAX ERROR"},
    {50, 50, "RECORD NOT RESENT"},
    {51, 51, "OVERFLOW IN RECORD"},
    {52, 52, "FILE TOO LARGE"},
    {60, 60, "WRITE FILE OPEN"},
    {61, 61, "FILE NOT OPEN"},
    {62, 62, "FILE NOT FOUND"},
    {63, 63, "FILE EXISTS"},
    {64, 64, "FILE TYPE MISMATCH"},
    {65, 65, "NO BLOCK"},
    {66, 66, "ILLEGAL TRACK OR SECTOR"},
    {67, 67, "ILLEGAL SYSTEM T OR S"},
    {70, 70, "NO CHANNEL"},
    {72, 72, "DISK FULL"},
    {73, 73, "VIRTUAL DRIVE EMULATION V2.2"},
    {74, 74, "DRIVE NOT READY"},
    {77, 77, "SELECTED PARTITION ILLEGAL"},
    {80, 80, "DIRECTORY NOT EMPTY"},
    {81, 81, "PERMISSION DENIED"},
};

// Indexed by the value of cbm_file_type, so the order must match that enum.
constexpr std::array file_type_names{"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};

constexpr unsigned load_channel = 0;
constexpr unsigned save_channel = 1;
constexpr unsigned min_record_length = 2;
constexpr unsigned max_record_length = 254;

// Applies the option at the start of the text. A record length is taken off the text, for it may be a comma.
cbm_dos_error apply_option(std::string_view &text, cbm_dos_open_command &command)
{
    // The text must not be empty, which the caller checks. Only the first letter counts, so "S"
    // and "SEQ" do the same.
    switch (text[0]) {
    case 'S': command.file_type = cbm_file_type::seq; break;
    case 'P': command.file_type = cbm_file_type::prg; break;
    case 'U': command.file_type = cbm_file_type::usr; break;
    case 'R': command.access = cbm_access::read; break;
    case 'W': command.access = cbm_access::write; break;
    case 'A': command.access = cbm_access::append; break;
    case 'L':
        command.file_type = cbm_file_type::rel;
        // The byte after "L," is the length itself, not digits. With byte 44, a comma, the length
        // is 44, and removing three bytes keeps the caller from taking it for a separator. A bare
        // "L" leaves the length at 0.
        if (text.starts_with("L,") && text.size() > 2) {
            command.record_length = uint8_t(text[2]);
            text.remove_prefix(3);
            if (command.record_length < min_record_length || command.record_length > max_record_length)
                return dos_record_overflow;
        }
        break;
    // Other letters are ignored unless append was chosen before them.
    default:
        if (command.access == cbm_access::append)
            return dos_invalid_command;
    }
    return dos_ok;
}

} // namespace

const char *cbm_dos_error_text(int code)
{
    for (const cbm_dos_error_entry &entry : error_texts) {
        if (code >= entry.first_code && code <= entry.last_code)
            return entry.text;
    }
    // Reached by codes in the gaps of the table, such as 35.
    return "UNKNOWN ERROR NUMBER";
}

const char *cbm_dos_file_type_name(cbm_file_type type)
{
    return size_t(type) < file_type_names.size() ? file_type_names[size_t(type)] : nullptr;
}

cbm_padded_name cbm_dos_make_padded_name(std::string_view name)
{
    cbm_padded_name padded;
    // Filling first leaves the padding behind a short name; one longer than 16 bytes is cut.
    padded.fill(cbm_name_padding);
    std::ranges::copy(name.substr(0, padded.size()), padded.begin());
    return padded;
}

bool cbm_dos_has_wildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

bool cbm_dos_match_pattern(std::span<const uint8_t, 16> pattern, std::span<const uint8_t, 16> name)
{
    for (size_t i = 0; i < pattern.size() && pattern[i] != '*'; i++) {
        if (pattern[i] != '?' && pattern[i] != name[i])
            return false;
        // Both names end here, so what follows the padding is not compared.
        if (pattern[i] == cbm_name_padding)
            break;
    }
    return true;
}

cbm_dos_error cbm_dos_parse_open_command(std::string_view text, unsigned secondary, cbm_dos_open_command &command)
{
    command = {.access = secondary == save_channel ? cbm_access::write : cbm_access::read};
    if (text.empty())
        return dos_no_name;

    // "$0:A*" gives the name "A*", while "$" without a colon gives an empty name and drops any
    // options.
    if (const size_t colon = text.find(':'); colon != std::string_view::npos)
        text.remove_prefix(colon + 1);
    else if (text.starts_with('$'))
        text = {};
    command.name = text.substr(0, text.find(','));

    // For "NAME,S,W" the text becomes "S,W", then "W", and the loop ends when no comma is left. A
    // trailing comma leaves nothing to apply and is an error.
    for (size_t comma; (comma = text.find(',')) != std::string_view::npos;) {
        text.remove_prefix(comma + 1);
        if (const cbm_dos_error error = text.empty() ? dos_invalid_command : apply_option(text, command))
            return error;
    }

    // Overrides the options: "NAME,P,W" on channel 0 is still a read.
    if (secondary == load_channel)
        command.access = cbm_access::read;
    else if (secondary == save_channel)
        command.access = cbm_access::write;
    // Needs the final access. A write without a type becomes PRG on channel 1 and SEQ elsewhere;
    // reads and appends keep del, meaning none given.
    if (command.access == cbm_access::write && command.file_type == cbm_file_type::del)
        command.file_type = secondary == save_channel ? cbm_file_type::prg : cbm_file_type::seq;
    return dos_ok;
}
