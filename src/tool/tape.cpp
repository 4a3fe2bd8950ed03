// Copies the files of a tape image to a disk.
#include "core/zfile.h"
#include "media/tape/tape_image.h"
#include "tool/commands.h"
#include "tool/terminal.h"
#include "tool/transfer.h"

#include <algorithm>
#include <set>

namespace
{

using namespace std::string_view_literals;

// The `sv` suffix keeps the NUL in the set, which a plain C string would lose. A name of nothing
// but padding comes out empty, because npos + 1 wraps to 0.
std::string without_padding(const std::string &name)
{
    return name.substr(0, name.find_last_not_of("\xa0 \0"sv) + 1);
}

// Appends up to `limit` bytes. False if a read fails.
bool read_data(tape_image &tape, std::size_t limit, byte_vector &data)
{
    disk_sector buffer;
    while (limit > 0) {
        // The last read is shortened so that it does not run past `limit`: with a 256-byte buffer,
        // 300 bytes take a read of up to 256 and then one of the rest.
        const int count = tape_image_read(tape, std::span{buffer}.first(std::min(limit, buffer.size())));
        // A count of 0 is the end of the data and counts as success even below the limit, so a
        // caller that needs a certain size must compare it. What was read before a failure stays
        // in `data`.
        if (count <= 0)
            return count == 0;
        data.insert(data.end(), buffer.begin(), buffer.begin() + count);
        limit -= count;
    }
    return true;
}

struct tape_file {
    vdrive_file file;
    bool is_whole;
    // Kept apart from `file.data`, which for a file with addresses holds two bytes even if nothing
    // could be read.
    bool has_data;
};

tape_file read_file(tape_image &tape, const tape_file_record &record, unsigned unit)
{
    vdrive_file file{without_padding(record.name)};
    const std::string name = tool_to_ascii(file.name);
    if (record.type == tape_type_sequential) {
        tool_print("Writing SEQ file `%s' to drive %d.\n", name.c_str(), unit);
        file.type = cbm_file_type::seq;
        const bool is_whole = read_data(tape, SIZE_MAX, file.data);
        return {file, is_whole, !file.data.empty()};
    }

    tool_print_error("Writing `%s' ($%04X - $%04X) to drive %d.\n", name.c_str(), record.start, record.end, unit);
    // `end` lies one past the last byte, and the cast keeps the difference in 16 bits: $C000 to
    // $0000 gives $4000 bytes, not a negative size.
    const std::size_t size = static_cast<uint16_t>(record.end - record.start);
    byte_vector data;
    // The result can be dropped, as the comparison of sizes below catches both a failed read and
    // an early end.
    read_data(tape, size, data);
    file.data = {static_cast<uint8_t>(record.start), static_cast<uint8_t>(record.start >> 8)};
    file.data.insert(file.data.end(), data.begin(), data.end());
    return {file, data.size() == size, !data.empty()};
}

// A file that breaks off is copied as far as it goes.
tool_result copy_file(tape_image &tape, const tape_file_record &record, tool_unit &unit, int &copied)
{
    const tape_file read = read_file(tape, record, unit.number);
    if (!read.is_whole)
        tool_print_error("Unexpected end of tape: file may be truncated.\n");
    if (read.is_whole || read.has_data) {
        // A write failure ends the whole command, while a damaged tape file lets cmd_tape go on
        // with the next.
        if (tool_store_file(unit, read.file, "No space on image?\n") != tool_result::ok)
            return tool_result::write_failed;
        ++copied;
    }
    return read.is_whole ? tool_result::ok : tool_result::cannot_read_file;
}

} // namespace

tool_result cmd_tape(tool_words words)
{
    tool_unit &unit = tool_current_unit();
    if (const tool_result ready = tool_check_changeable(&unit); ready != tool_result::ok)
        return ready;
    const auto tape = tape_image_open(words[1], true);
    if (!tape) {
        tool_print_error("Cannot read tape file `%s': %s.\n", words[1].c_str(),
                         zfile_read_fault(words[1]).value_or("it is no tape image of a known kind").c_str());
        return tool_result::cannot_read_file;
    }

    const std::set<std::string> wanted(words.begin() + 2, words.end());
    // Shrinks as names turn up, while `wanted` stays complete so that a second file of the same
    // name is copied too.
    std::set<std::string> missing = wanted;
    tool_result result = tool_result::ok;
    int copied = 0;
    while (tape_image_seek_next_file(*tape, false) >= 0) {
        const tape_file_record record = *tape_image_get_current_file_record(*tape);
        const std::string name = without_padding(record.name);
        if (!wanted.empty() && !wanted.contains(tool_to_ascii(name)))
            continue;
        missing.erase(tool_to_ascii(name));

        if (!tool_can_create(unit, name)) {
            tool_print_error("Cannot open `%s' for writing on drive %d.\n", tool_to_ascii(name).c_str(), unit.number);
            result = tool_result::reported;
            continue;
        }
        const tool_result copy = copy_file(*tape, record, unit, copied);
        if (copy == tool_result::write_failed)
            return copy;
        if (copy != tool_result::ok)
            result = copy;
    }
    tool_print("\n%d files copied.\n", copied);
    // A failed copy outranks names that were not on the tape.
    return result == tool_result::ok && !missing.empty() ? tool_result::bad_name : result;
}
