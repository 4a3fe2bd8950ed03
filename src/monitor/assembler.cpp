/*
 * Turns one parsed instruction into bytes and stores them at an address that moves forward with
 * each success. The look of the operand gives a list of addressing modes to try, and the first
 * that fits both the mnemonic and the value wins. A rejected line leaves memory and the address
 * alone, so it can be typed again.
 */
#include "monitor/assembler.h"

#include "core/util.h"
#include "monitor/mon_util.h"

#include <vector>

namespace
{

std::optional<monitor_address> assembler_address;

// The modes that an operand can stand for, the best first.
std::vector<addressing_mode> candidate_modes(addressing_mode written)
{
    using enum addressing_mode;
    switch (written) {
    case implied: return {implied, accumulator};
    case accumulator: return {accumulator, zero_page, absolute}; // "a" may have been meant as a number
    // `jmp $20` looks like zero page, but JMP has no such mode and is found as absolute.
    case zero_page: return {zero_page, relative, absolute};
    case absolute: return {absolute, relative};
    default: return {written};
    }
}

bool operand_fits(addressing_mode mode, int value)
{
    // A branch is given its full target address, although it has just one operand byte; the
    // distance is checked later.
    return value <= (instruction_length(mode) == 3 || mode == addressing_mode::relative ? 0xffff : 0xff);
}

std::optional<uint8_t> find_opcode(const mon_instruction &instruction)
{
    if (!instruction.mode)
        return std::nullopt;
    // With the modes in the outer loop, the better mode wins whatever the order of the opcodes.
    for (const addressing_mode mode : candidate_modes(*instruction.mode)) {
        for (size_t opcode = 0; opcode < opcode_table.size(); ++opcode) {
            const opcode_info &info = opcode_table[opcode];
            if (info.mode == mode && operand_fits(mode, instruction.value) &&
                util_equal_ignoring_case(info.mnemonic, instruction.mnemonic))
                return static_cast<uint8_t>(opcode);
        }
    }
    return std::nullopt;
}

} // namespace

void mon_start_assemble(monitor_address address)
{
    assembler_address = mon_address_apply_default(address);
}

void mon_stop_assemble()
{
    assembler_address.reset();
}

std::optional<monitor_address> mon_assembler_address()
{
    return assembler_address;
}

void mon_6502_assemble(const mon_instruction &instruction)
{
    const auto opcode = find_opcode(instruction);
    if (!opcode) {
        mon_out("Instruction not valid.\n");
        return;
    }

    const monitor_address address = *assembler_address;
    const addressing_mode mode = opcode_table[*opcode].mode;
    const unsigned length = instruction_length(mode);
    int operand = instruction.value;
    if (mode == addressing_mode::relative) {
        // The 16-bit cast lets a branch wrap around memory: from $FFF0 to $0005 the distance is
        // $0005 - $FFF2, which becomes 19 and fits.
        operand = static_cast<int16_t>(operand - (address + length).offset);
        if (operand != static_cast<int8_t>(operand)) {
            mon_out("Branch offset too large.\n");
            return;
        }
    }

    const uint8_t bytes[] = {*opcode, static_cast<uint8_t>(operand), static_cast<uint8_t>(operand >> 8)};
    mon_store_bytes(address, std::span{bytes}.first(length));
    assembler_address = address + length;
    mon_set_dot_address(address + length);
}

void mon_set_cpu_type(const std::string &name)
{
    if (name != "6502")
        mon_out("Unknown CPU type `%s'\n", name.c_str());
}
