/*
 * Carries out the monitor's commands on memory: listing, comparing, moving, filling and searching
 * it. A command on a range first turns it into a start and a length, and either gives up without a
 * usable range or takes a default length. It then reads or stores bytes through the monitor's
 * access functions. Dumps, text and bitmaps share one line printer, which also moves the dot
 * address, while the I/O listing is the hexadecimal dump run under a temporarily switched bank.
 */
#include "monitor/memory.h"

#include "c64/memory_banks.h"
#include "core/heap.h"
#include "core/petscii.h"
#include "cpu/monitor_interface.h"
#include "cpu/opcodes.h"
#include "monitor/console.h"
#include "monitor/mon_util.h"

#include <algorithm>
#include <bitset>

namespace
{

constexpr size_t bytes_per_group = 4;
constexpr size_t default_dump_lines = (monitor_console_rows - 6) / 2;
constexpr size_t text_bytes_per_line = 40;
constexpr size_t default_text_bytes = 128;
constexpr unsigned stack_page = 0x100;
constexpr unsigned stack_top = 0x1ff;

std::string bits_text(unsigned byte, char one = '1', char zero = '0')
{
    return std::bitset<8>{byte}.to_string(zero, one);
}

// The width depends on the radix alone, never on the value: 3 columns in hexadecimal, 4 in decimal
// and octal, 9 in binary. The line layout measures a zero byte and relies on this.
std::string byte_text(monitor_radix radix, uint8_t byte)
{
    switch (radix) {
    case monitor_radix::hexadecimal: return heap_format_string("%02x ", byte);
    case monitor_radix::decimal: return heap_format_string("%3d ", byte);
    case monitor_radix::octal: return heap_format_string("%03o ", byte);
    case monitor_radix::binary: break;
    }
    return bits_text(byte) + ' ';
}

// As many whole groups as fit beside the address. A byte takes its digits, a blank and its character.
size_t dump_bytes_per_line(monitor_radix radix)
{
    constexpr size_t free_columns = monitor_console_columns - 12;
    // Hexadecimal sets its groups apart by a blank, so a group takes 4 * (3 + 1) + 1 = 17 columns;
    // a decimal one takes 4 * (4 + 1) = 20. With 68 free columns that makes 4 groups, or 16 bytes,
    // and 3 groups, or 12 bytes.
    const size_t group_gap = radix == monitor_radix::hexadecimal ? 1 : 0;
    const size_t group_columns = bytes_per_group * (byte_text(radix, 0).size() + 1) + group_gap;
    return free_columns / group_columns * bytes_per_group;
}

std::string dump_line(monitor_radix radix, byte_view bytes, size_t columns)
{
    std::string numbers;
    std::string characters;
    for (size_t i = 0; i < columns; ++i) {
        if (radix == monitor_radix::hexadecimal && i % bytes_per_group == 0)
            numbers += ' ';
        if (i < bytes.size()) {
            numbers += byte_text(radix, bytes[i]);
            characters += bytes[i] >= ' ' && bytes[i] <= '~' ? static_cast<char>(bytes[i]) : '.';
        } else {
            // A short last line is padded, so that its characters stand under those of the full
            // lines.
            numbers.append(byte_text(radix, 0).size(), ' ');
        }
    }
    return numbers + "  " + characters;
}

std::string text_line(text_code code, monitor_block block)
{
    std::string text;
    for (const uint8_t byte : mon_read_bytes(block))
        text += petscii_to_ascii(code == text_code::screen_code ? petscii_from_screencode(byte) : byte);
    return text;
}

// Prints one line of a listing of `bytes` bytes and leaves the dot address behind them.
void list_line(char mark, monitor_block bytes, const std::string &text)
{
    mon_out("%c%s:%04x %s\n", mark, mon_memspace_prefix(bytes.start.space), bytes.start.offset, text.c_str());
    mon_set_dot_address(bytes.start + bytes.length);
}

// Leading zeros are cut by the nibble in the high byte only: 0x1ff gives "0001 11111111" and
// 0x1234 gives "00010010 00110100".
void print_bits(int value)
{
    if (value > 0xff)
        mon_out("%s ", bits_text(static_cast<unsigned>(value) >> 8).substr(value > 0xfff ? 0 : 4).c_str());
    mon_out("%s\n", bits_text(static_cast<unsigned>(value)).c_str());
}

} // namespace

void mon_compare(const monitor_range &range, monitor_address other)
{
    const auto block = mon_require_range(range);
    if (!block)
        return;
    const byte_vector first = mon_read_bytes(*block);
    const byte_vector second = mon_read_bytes({other, block->length});
    for (size_t i = 0; i < block->length; ++i) {
        if (first[i] != second[i])
            mon_out("$%04x $%04x: %02x %02x\n", (block->start + i).offset, (other + i).offset, first[i], second[i]);
    }
}

void mon_move(const monitor_range &range, monitor_address destination)
{
    // The whole source is read before the first byte is stored, so source and destination may
    // overlap in either direction.
    if (const auto block = mon_require_range(range))
        mon_store_bytes(destination, mon_read_bytes(*block));
}

void mon_fill(const monitor_range &range, const mon_data_list &list)
{
    const monitor_block block = mon_range_or_default(range, list.size());
    byte_vector bytes(block.length);
    // The list must not be empty if the block has any bytes, as its size is the divisor. Three
    // values over eight bytes are taken in the order 0, 1, 2, 0, 1, 2, 0, 1.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = list[i % list.size()].value_or(0);
    mon_store_bytes(block.start, bytes);
}

void mon_hunt(const monitor_range &range, const mon_data_list &list)
{
    const auto block = mon_require_range(range);
    if (!block)
        return;
    if (block->length < list.size()) {
        mon_out("Invalid range.\n");
        return;
    }

    const byte_vector bytes = mon_read_bytes(*block);
    const auto matches = [](uint8_t byte, std::optional<uint8_t> wanted) { return !wanted || *wanted == byte; };
    // Each start is tried, so overlapping matches are all listed. Five bytes and a list of two
    // give the starts 0 to 3; adding on the left avoids an unsigned subtraction.
    for (size_t i = 0; i + list.size() <= bytes.size(); ++i) {
        if (std::ranges::equal(std::span{bytes}.subspan(i, list.size()), list, matches))
            mon_out("%04x\n", (block->start + i).offset);
    }
}

void mon_memory_display(monitor_radix radix, const monitor_range &range)
{
    const size_t columns = dump_bytes_per_line(radix);
    const monitor_block block = mon_range_or_default(range, default_dump_lines * columns);
    for (size_t shown = 0; shown < block.length; shown += columns) {
        const monitor_block line{block.start + shown, std::min(columns, block.length - shown)};
        list_line('>', line, dump_line(radix, mon_read_bytes(line), columns));
    }
}

void mon_text_display(text_code code, const monitor_range &range)
{
    const monitor_block block = mon_range_or_default(range, default_text_bytes);
    for (size_t shown = 0; shown < block.length; shown += text_bytes_per_line) {
        // Lines are not cut at the end of the range: the default 128 bytes print as four lines of
        // 40, and the dot address ends up 160 bytes on.
        const monitor_block line{block.start + shown, text_bytes_per_line};
        list_line(code == text_code::screen_code ? '*' : '>', line, text_line(code, line));
    }
}

void mon_bitmap_display(bitmap_shape shape, const monitor_range &range)
{
    const monitor_block block = mon_range_or_default(range, shape.bytes_per_line * shape.lines);
    for (size_t shown = 0; shown < block.length;) {
        // A shape is finished once begun, so nine bytes shown as characters print two shapes, 16
        // bytes. The inner loop advances the outer one's counter.
        for (size_t y = 0; y < shape.lines; ++y, shown += shape.bytes_per_line) {
            const monitor_block line{block.start + shown, shape.bytes_per_line};
            std::string pixels;
            for (const uint8_t byte : mon_read_bytes(line))
                pixels += bits_text(byte, '.', '*');
            list_line('>', line, pixels);
        }
        mon_out("\n");
    }
}

void mon_show_io()
{
    const memspace space = mon_default_memspace();
    monitor_interface *interface = mon_require_interface(space);
    if (!interface)
        return;

    const int chosen_bank = interface->current_bank;
    // The dump below reads through the interface's current bank. Where no bank goes by this name,
    // the chosen one stays in force.
    if (const int io_bank = interface->bank_from_name ? interface->bank_from_name("io") : -1; io_bank >= 0)
        interface->current_bank = io_bank;
    for (const monitor_io_area &area : interface->io_areas(interface->context)) {
        mon_out("%s:\n", area.name);
        mon_memory_display(monitor_radix::hexadecimal,
                           {monitor_address{space, area.first}, monitor_address{space, area.last}});
    }
    // The bank is the user's choice for later commands too, so nothing may return between the
    // switch and this line.
    interface->current_bank = chosen_bank;
}

void mon_show_screen()
{
    const screen_layout screen = c64mem_get_screen_layout();
    monitor_block row{{memspace::computer, screen.address}, static_cast<size_t>(screen.columns)};
    for (int y = 0; y < screen.rows; ++y, row.start = row.start + row.length)
        mon_out("%s\n", text_line(text_code::screen_code, row).c_str());
}

void mon_backtrace()
{
    const memspace space = mon_default_memspace();
    if (!mon_require_interface(space))
        return;

    const unsigned newest = stack_page + mon_6502_register_get(space, monitor_register::sp) + 1;
    // The stack grows downwards and SP points at the free byte below the newest one. Data may lie
    // between return addresses, so each byte is tried as the start of a word; the last start is
    // 0x1fe, whose high byte is at 0x1ff. With SP at 0xff nothing is tried.
    for (unsigned place = newest; place < stack_top; ++place) {
        // JSR pushes the address of its own last byte.
        const monitor_address pushed{space, static_cast<uint16_t>(place)};
        // The low byte lies at the lower address. A JSR at $1000 pushes $1002, and taking 2 off
        // leads back to its opcode.
        const auto call = static_cast<uint16_t>((mon_read_byte(pushed + 1) << 8 | mon_read_byte(pushed)) - 2);
        if (mon_read_byte(space, call) == opcode_jsr)
            mon_out("(%u) %04x\n", place - newest, call);
    }
}

void mon_convert_number(int value)
{
    mon_out("+%d\n", value);
    mon_out(value < 256 ? "$%02x\n" : "$%04x\n", static_cast<unsigned>(value));
    // Three octal digits reach 0777, which is 511.
    mon_out(value < 512 ? "0%03o\n" : "0%06o\n", static_cast<unsigned>(value));
    print_bits(value);
}
