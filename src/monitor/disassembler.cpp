/*
 * Turns bytes in memory into lines of assembler text. The opcode table gives the mnemonic and the
 * addressing mode, the mode gives the length and the form of the operand, and labels replace
 * addresses where they are known. Printing a line returns the instruction's length, by which a
 * range listing finds the next instruction.
 */
#include "monitor/disassembler.h"

#include "core/heap.h"
#include "cpu/opcodes.h"
#include "monitor/labels.h"
#include "monitor/mon_util.h"

namespace
{

constexpr size_t default_listing_bytes = 40;
// Three bytes such as "8D 20 D0" take eight characters, which leaves three blanks before the
// mnemonic.
constexpr size_t mnemonic_column = 11;

// The label of the address, or else its digits.
std::string address_text(uint16_t address, const char *format)
{
    if (const auto label = mon_label_find_by_address(memspace::computer, address))
        return *label;
    return heap_format_string(format, address);
}

// The second byte of a labelled word goes by that label too.
std::string absolute_text(uint16_t address)
{
    if (const auto label = mon_label_find_by_address(memspace::computer, address))
        return " " + *label;
    // With a label at $0314 only, $0315 is shown as that label with +1. The cast lets the address
    // before $0000 wrap to $FFFF.
    if (const auto label = mon_label_find_by_address(memspace::computer, static_cast<uint16_t>(address - 1)))
        return heap_format_string(" %s+1", label->c_str());
    return heap_format_string(" $%04X", address);
}

// Gives the text behind the mnemonic with its leading blank, or nothing for implied mode.
// Immediate and plain zero page operands stay digits; the other modes that have an operand look
// for a label first.
std::string operand_text(addressing_mode mode, uint16_t operand, uint16_t next_instruction)
{
    const auto byte = [&](const char *form) {
        return heap_format_string(form, address_text(operand, "$%02X").c_str());
    };
    const auto word = [&](const char *form) {
        return heap_format_string(form, address_text(operand, "$%04X").c_str());
    };

    switch (mode) {
    case addressing_mode::implied: break;
    case addressing_mode::accumulator: return " A";
    case addressing_mode::immediate: return heap_format_string(" #$%02X", operand);
    case addressing_mode::zero_page: return heap_format_string(" $%02X", operand);
    case addressing_mode::zero_page_x: return byte(" %s,X");
    case addressing_mode::zero_page_y: return byte(" %s,Y");
    case addressing_mode::absolute: return absolute_text(operand);
    case addressing_mode::absolute_x: return word(" %s,X");
    case addressing_mode::absolute_y: return word(" %s,Y");
    case addressing_mode::indirect: return word(" (%s)");
    case addressing_mode::indirect_x: return byte(" (%s,X)");
    case addressing_mode::indirect_y: return byte(" (%s),Y");
    case addressing_mode::relative:
        // A branch offset is signed and counts from the next instruction: $FB is -5, so with the
        // next instruction at $1005 the target is $1000.
        operand = static_cast<uint16_t>(next_instruction + static_cast<int8_t>(operand));
        return word(" %s");
    }
    return {};
}

} // namespace

formatted_instruction mon_format_instruction(monitor_address address)
{
    const uint8_t opcode = mon_read_byte(address);
    const opcode_info &info = opcode_table[opcode];
    const unsigned length = instruction_length(info.mode);

    std::string text = heap_format_string("%02X", opcode);
    uint16_t operand = 0;
    for (unsigned i = 1; i < length; ++i) {
        const uint8_t byte = mon_read_byte(address + i);
        // Operands are stored low byte first: for 8D 20 D0 this gives $0020, then $D020.
        operand = static_cast<uint16_t>(operand | byte << (8 * (i - 1)));
        text += heap_format_string(" %02X", byte);
    }
    text.resize(mnemonic_column, ' ');
    text.append(info.mnemonic).append(operand_text(info.mode, operand, (address + length).offset));
    return {text, length};
}

unsigned mon_disassemble_line(monitor_address address)
{
    const auto [text, length] = mon_format_instruction(address);
    const char *prefix = mon_memspace_prefix(address.space);
    if (const auto label = mon_label_find_by_address(address.space, address.offset))
        mon_out(".%s:%04x   %s:\n", prefix, address.offset, label->c_str());
    mon_out(".%s:%04x   %s\n", prefix, address.offset, text.c_str());
    return length;
}

void mon_disassemble_range(const monitor_range &range)
{
    const monitor_block block = mon_range_or_default(range, default_listing_bytes);
    size_t listed = 0;
    // The last instruction is listed whole, even past the end of the block: with 39 of 40 bytes
    // listed, a three-byte instruction ends the listing at 42.
    while (listed < block.length)
        listed += mon_disassemble_line(block.start + listed);
    mon_set_dot_address(block.start + listed);
}
