// Which cycles of each instruction write. The 6502 uses the bus in every cycle, and in each that does not write it
// reads, if only to drop the value. A chip that pulls RDY low stops it at the first of those reads, while its writes go
// on: how long the CPU still runs depends on where in the instruction that falls.
#pragma once

#include "core/types.h"
#include "cpu/opcodes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

struct cpu6502_cycle_kinds {
    uint8_t length = 0; // the cycles of an instruction that writes; 0 for one that only reads, however long
    uint8_t writes = 0; // a bit for each cycle that writes, bit 0 for the fetch of the opcode

    // How many cycles in a row write from the one with this index, which counts from 0 at the fetch.
    constexpr int writes_from(cpu_clock index) const
    {
        return index < length ? std::countr_one(unsigned(writes >> index)) : 0;
    }
};

// One letter for each cycle, from the fetch of the opcode on: R reads, W writes.
constexpr cpu6502_cycle_kinds cpu6502_cycle_kinds_of(std::string_view pattern)
{
    cpu6502_cycle_kinds kinds{.length = uint8_t(pattern.size())};
    for (size_t cycle = 0; cycle < pattern.size(); cycle++)
        kinds.writes |= (pattern[cycle] == 'W') << cycle;
    return kinds;
}

// The instructions that write, and when. Every other one reads in all its cycles: RTS, RTI, the pulls, the branches and
// the cycles in which the chip only works inside read too. The stores with an index read the uncorrected address before
// they write, whether or not the index carries into the high byte, and a read-modify-write writes the old value back
// before the new one.
constexpr std::string_view cpu6502_cycle_pattern(const opcode_info &info)
{
    using enum addressing_mode;
    constexpr std::string_view stores[] = {"STA", "STX", "STY", "SAX", "SHA", "SHS", "SHX", "SHY"};
    constexpr std::string_view modifies[] = {"ASL", "LSR", "ROL", "ROR", "INC", "DEC",
                                             "SLO", "RLA", "SRE", "RRA", "DCP", "ISB"};
    const std::string_view name = info.mnemonic;
    if (name == "BRK")
        return "RRWWWRR"; // an IRQ's and an NMI's sequence too, which reads the next opcode twice instead
    if (name == "JSR")
        return "RRRWWR"; // the stack is read before the pushes, the target's high byte after them
    if (name == "PHA" || name == "PHP")
        return "RRW";
    if (std::ranges::find(stores, name) != std::end(stores)) {
        switch (info.mode) {
        case zero_page: return "RRW";
        case zero_page_x:
        case zero_page_y:
        case absolute: return "RRRW";
        case absolute_x:
        case absolute_y: return "RRRRW";
        default: return "RRRRRW";
        }
    }
    if (std::ranges::find(modifies, name) != std::end(modifies)) {
        switch (info.mode) {
        case accumulator: return "";
        case zero_page: return "RRRWW";
        case zero_page_x:
        case absolute: return "RRRRWW";
        case absolute_x:
        case absolute_y: return "RRRRRWW";
        default: return "RRRRRRWW";
        }
    }
    return "";
}

inline constexpr std::array<cpu6502_cycle_kinds, 256> cpu6502_cycle_table = [] {
    std::array<cpu6502_cycle_kinds, 256> table{};
    for (size_t opcode = 0; opcode < table.size(); opcode++)
        table[opcode] = cpu6502_cycle_kinds_of(cpu6502_cycle_pattern(opcode_table[opcode]));
    return table;
}();
