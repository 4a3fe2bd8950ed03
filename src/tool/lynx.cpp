// Lynx archives: a BASIC loader, a directory of text fields, and the blocks of the files without their links.
#include "core/byte_reader.h"
#include "core/heap.h"
#include "core/util.h"
#include "core/zfile.h"
#include "tool/commands.h"
#include "tool/terminal.h"
#include "tool/transfer.h"

#include <cerrno>
#include <cstring>

namespace
{

using namespace std::string_view_literals;

// The literal's suffix keeps the length at three; as a plain C string it would end at its first
// zero. A BASIC program ends this way, with a zero to close the last line and an empty link to the
// next.
constexpr std::string_view end_of_loader = "\0\0\0"sv;

// It is the archive that cannot be read, not the disk.
tool_result invalid_archive(const std::string &archive)
{
    tool_print_error("`%s': Invalid Lynx file.\n", archive.c_str());
    return tool_result::cannot_read_file;
}

// Every field ends with a carriage return.
std::string read_field(byte_reader &in)
{
    std::string field;
    // Also stops when the reader runs out. The field is then incomplete and in.ok() is false,
    // which the callers have to check.
    for (char character; (character = static_cast<char>(in.u8())) != '\r' && in.ok();)
        field += character;
    return field;
}

// Text may follow the digits. -1 if the field holds no number that is of any use.
int read_number(byte_reader &in)
{
    constexpr std::size_t max_digits = 5;
    const std::string field = read_field(in);
    const auto number = util_parse_number(util_trim(field));
    // The check of the reader comes after the field has been read, so digits cut off by the end of
    // the archive are not taken for a number.
    return in.ok() && number && number->end <= max_digits && number->value >= 0 ? number->value : -1;
}

cbm_file_type type_of_letter(char letter)
{
    // The letter's position is the value of the type: `S` is at 1 and gives seq, `U` at 3 gives
    // usr. An unknown letter gives a program file.
    const std::size_t type = "DSPUR"sv.find(letter);
    return type == std::string_view::npos ? cbm_file_type::prg : static_cast<cbm_file_type>(type);
}

// Takes the next entry from `directory` and its blocks from `data`.
tool_result read_entry(const std::string &archive, byte_reader &directory, byte_reader &data, vdrive_file &file)
{
    file.name = read_field(directory).substr(0, sizeof(cbm_padded_name));
    const int blocks = read_number(directory);
    file.type = type_of_letter(static_cast<char>(directory.u8()));
    // Passes over the carriage return after the type letter, which was read as a single byte and
    // not as a field.
    directory.skip(1);
    // Tested before the next number is read. With a bad block count the entry falls through to the
    // message about an invalid archive instead.
    if (blocks >= 0 && file.type == cbm_file_type::rel) {
        tool_print_error("REL not supported.\n");
        return tool_result::read_failed;
    }
    const int last_index = read_number(directory);
    if (blocks < 0 || last_index < 0 || last_index > 0xff)
        return invalid_archive(archive);

    // The archive may end with the last file's last byte.
    const std::size_t unused = blocks == 0 ? 0 : block_data_size + 1 - std::max(last_index, 1);
    // The last index counts the two link bytes from 0, so 2 blocks with an index of 101 leave 154
    // bytes unused and yield 508 - 154 = 354 bytes. A file of 0 blocks takes nothing.
    const byte_view bytes = data.take(blocks * block_data_size - unused);
    data.skip(std::min(unused, data.remaining()));
    file.data.assign(bytes.begin(), bytes.end());
    return data.ok() ? tool_result::ok : invalid_archive(archive);
}

tool_result tool_unlynx_entries(tool_unit &unit, const std::string &archive, byte_reader &directory, byte_reader &data,
                                int entries)
{
    tool_result result = tool_result::ok;
    for (; entries > 0; --entries) {
        vdrive_file file;
        // Ends the whole run, since after a bad entry neither reader is known to stand at the
        // start of the next file.
        if (const tool_result read = read_entry(archive, directory, data, file); read != tool_result::ok)
            return read;
        const std::string name = tool_to_ascii(dir_name_without_padding(file.name));
        tool_print("Writing file '%s' to image.\n", name.c_str());
        if (!tool_can_create(unit, file.name)) {
            tool_print_error("Error writing file %s.\n", heap_shown_text(name).c_str());
            return tool_result::write_failed;
        }
        // A file that cannot be stored does not stop the others, because both readers have already
        // moved past it. The failure is kept for the final result.
        if (tool_store_file(unit, file, "No space on image ?\n") != tool_result::ok)
            result = tool_result::write_failed;
    }
    return result;
}

} // namespace

tool_result cmd_unlynx(tool_words words)
{
    tool_unit *const unit = tool_unit_argument(words, 2);
    if (const tool_result result = tool_check_changeable(unit); result != tool_result::ok)
        return result;
    const auto archive = util_read_file(words[1]);
    if (!archive) {
        // If no fault is found in reading the file, its size is given as the reason.
        tool_print_error("Cannot open `%s' for reading: %s.\n", words[1].c_str(),
                         zfile_read_fault(words[1]).value_or(std::strerror(EFBIG)).c_str());
        return tool_result::cannot_read_file;
    }

    const std::size_t loader_end = text_of(*archive).find(end_of_loader);
    if (loader_end == std::string_view::npos)
        return invalid_archive(words[1]);
    byte_reader directory{*archive};
    directory.seek(loader_end + end_of_loader.size());
    // Looks ahead with a copy of the reader, so that nothing is consumed if the optional carriage
    // return is missing.
    if (byte_reader ahead = directory; ahead.u8() == '\r')
        directory = ahead;
    const int directory_blocks = read_number(directory);
    const int entries = read_number(directory);
    if (directory_blocks <= 0 || entries <= 0)
        return invalid_archive(words[1]);

    byte_reader data{*archive};
    // The count of directory blocks includes the loader, so the data is found from the start of
    // the archive: 3 blocks put it at byte 762. The two readers then advance independently, one
    // through the entries and the other through the files.
    data.seek(directory_blocks * block_data_size);
    return tool_unlynx_entries(*unit, words[1], directory, data, entries);
}
