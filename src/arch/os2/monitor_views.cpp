/*
 * Turns the monitor's output stream and the state of a CPU into lines of text for a window.
 * monitor_view::read() picks the reader for its kind and returns the text by value. A disassembly
 * view depends on its past, as listed_instructions_ carries the addresses of one reading into the
 * next; a memory view starts at its set address or, without one, near the program counter.
 */
#include "arch/os2/monitor_views.h"

#include "core/heap.h"
#include "cpu/monitor_interface.h"
#include "monitor/disassembler.h"
#include "monitor/labels.h"
#include "monitor/registers.h"

#include <algorithm>
#include <bitset>
#include <utility>

namespace
{

constexpr int instructions_from_pc = 50;
constexpr int memory_group_bytes = 4;

std::string register_line(const monitor_register_entry &entry)
{
    // Eight binary digits, highest bit first: 0x30 is shown as 00110000.
    if (entry.show_as_bits)
        return heap_format_string("%s: %s", entry.name, std::bitset<8>{entry.value}.to_string().c_str());
    return heap_format_string(entry.bits == 8 ? "%s: 0x%02x" : "%s: 0x%04x", entry.name, entry.value);
}

monitor_view_text read_registers(memspace space)
{
    monitor_view_text text;
    for (const monitor_register_entry &entry : mon_6502_register_list_get(space))
        text.lines.push_back(register_line(entry));
    return text;
}

std::string instruction_line(monitor_address address, const std::string &instruction)
{
    const std::string line = heap_format_string("%04X: %-30s", address.offset, instruction.c_str());
    const auto label = mon_label_find_by_address(address.space, address.offset);
    return label ? line + "[" + *label + "]" : line;
}

// Scrolling over the chips must not acknowledge their interrupts, so it peeks.
std::string memory_line(monitor_address address)
{
    const monitor_interface &cpu = *mon_interface(address.space);
    std::string line = heap_format_string("%04X: ", address.offset);
    for (int index = 0; index < monitor_memory_line_bytes; index++) {
        const uint8_t byte = cpu.peek(cpu.current_bank, (address + index).offset, cpu.context);
        // The extra space before bytes 0, 4, 8 and 12 sets the groups apart.
        line += heap_format_string(index % memory_group_bytes == 0 ? " %02x " : "%02x ", byte);
    }
    return line;
}

} // namespace

std::vector<std::string> monitor_output_lines::add(std::string_view text)
{
    std::vector<std::string> lines;
    for (size_t end; (end = text.find('\n')) != text.npos;) {
        // The exchange empties pending_, so the leftover goes into the first line alone. With "ab"
        // pending, "c\nd" returns "abc" and leaves "d" pending.
        lines.push_back(std::exchange(pending_, {}).append(text.substr(0, end)));
        // When nothing but newlines is left, the search gives npos; the minimum turns that into
        // the whole remaining length.
        text.remove_prefix(std::min(text.find_first_not_of('\n', end), text.size()));
    }
    pending_ += text;
    return lines;
}

std::string monitor_view_title(monitor_view_kind kind, memspace space)
{
    // Indexed by the enum's value, so the names must keep the order of monitor_view_kind.
    constexpr const char *kinds[] = {"Registers", "Disassembly", "Memory"};
    const std::string title = kinds[size_t(kind)];
    return space == memspace::computer ? title + " Main CPU" : title + " Drive #" + mon_memspace_prefix(space);
}

monitor_view_text monitor_view::read()
{
    if (rows_ == 0 || !mon_interface(space_))
        return {};
    if (kind_ == monitor_view_kind::registers)
        return read_registers(space_);
    return kind_ == monitor_view_kind::disassembly ? read_disassembly() : read_memory();
}

// While the program counter stays within the listing, the lines above it remain. They are read again all the same, for
// the code may have changed.
monitor_view_text monitor_view::read_disassembly()
{
    const monitor_address pc = mon_program_counter(space_);
    const std::vector<uint16_t> before = std::exchange(listed_instructions_, {});
    monitor_view_text text;
    // Adds a line and its address together, so that both lists keep the same indexes, and returns
    // where the next instruction starts.
    const auto list = [&](monitor_address address) {
        const formatted_instruction instruction = mon_format_instruction(address);
        text.lines.push_back(instruction_line(address, instruction.text));
        listed_instructions_.push_back(address.offset);
        return address + instruction.length;
    };

    // Repeats the lines above the program counter, not its own. After a listing of 1000, 1002 and
    // 1005 with the counter now at 1002, just 1000 is read again and pc_line becomes 1. A counter
    // outside the old listing drops it all.
    if (const auto at_pc = std::ranges::find(before, pc.offset); at_pc != before.end())
        std::for_each(before.begin(), at_pc, [&](uint16_t offset) { list({space_, offset}); });
    text.pc_line = int(text.lines.size());
    monitor_address next = pc;
    for (int count = 0; count < instructions_from_pc; count++)
        next = list(next);
    // The loop above has added its fifty lines whatever rows_ is, so there is a front element.
    text.first_address = listed_instructions_.front();
    return text;
}

monitor_view_text monitor_view::read_memory() const
{
    const uint16_t start = memory_start_.value_or(mon_program_counter(space_).offset);
    // Rounds down to a full line: 0x1234 starts the view at 0x1230.
    monitor_view_text text{.first_address = uint16_t(start - start % monitor_memory_line_bytes)};
    // The cast wraps at the end of memory: the row after 0xfff0 is 0x0000.
    for (int row = 0; row < rows_; row++)
        text.lines.push_back(memory_line({space_, uint16_t(text.first_address + row * monitor_memory_line_bytes)}));
    return text;
}
