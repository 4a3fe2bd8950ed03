// The 6502's opcodes by mnemonic and addressing mode, the undocumented ones included.
#pragma once

#include "core/types.h"

#include <array>
#include <string_view>

// Describes each of the 256 opcode bytes by a mnemonic and an addressing mode, in a table that is
// built at compile time and indexed by the opcode itself. The mode gives the instruction's length
// through instruction_length(), and cpu/cycle_kinds.h works out from both fields which cycles
// write, so editing an entry can change timing too. execute() in cpu/dispatch.h does not consult
// the table: it spells out the same matrix in its own switch, and the two have to be changed
// together.
enum class addressing_mode : uint8_t {
    // Also the mode of BRK and of the JAM entries, which have no operand to show.
    implied,
    accumulator,
    immediate,
    zero_page,
    // The sum with the index stays in page zero: $F0,X with X at $20 reaches $10, not $110.
    zero_page_x,
    zero_page_y,
    absolute,
    absolute_x,
    absolute_y,
    // Used by JMP at $6C alone. Its pointer is a full 16-bit address, unlike those of the two
    // indexed forms below, which lie in page zero.
    indirect,
    indirect_x,
    indirect_y,
    // The operand is a signed distance from the instruction that follows: BNE at $1000 with $FE
    // goes back to $1000.
    relative,
};

struct opcode_info {
    // Compared as text by cpu6502_cycle_pattern(). A name changed here alone would no longer match
    // there, and the instruction would count as one that only reads. The view points at string
    // literals, so it stays valid for the whole run.
    std::string_view mnemonic;
    // For the indexed stores and read-modify-writes this also settles the number of cycles, not
    // just the length.
    addressing_mode mode;
};

// These must agree with the positions in the table: entry 0x20 is JSR, and so on.
constexpr uint8_t opcode_brk = 0x00;
constexpr uint8_t opcode_jsr = 0x20;
constexpr uint8_t opcode_rti = 0x40;
constexpr uint8_t opcode_rts = 0x60;

// Bytes of an instruction, the opcode included.
constexpr unsigned instruction_length(addressing_mode mode)
{
    using enum addressing_mode;
    // BRK counts as one byte here, although the return address it pushes is two past the opcode.
    if (mode == implied || mode == accumulator)
        return 1;
    // A 16-bit address takes two bytes after the opcode, everything else one. LDA $1234,Y is 3
    // long, while LDA ($12),Y is 2, since its operand is only the page zero address of the
    // pointer, and a branch is 2 as well. A mode added to the enum would get 2 unless it is named
    // here.
    return mode == absolute || mode == absolute_x || mode == absolute_y || mode == indirect ? 3 : 2;
}

// The position is the opcode, four entries to a row, with the first one's number at the end: the
// third entry of row $A8 is $AA, TAX. An entry left out would still compile; all later ones would
// move down by one and the last would be left with an empty name and implied. One too many does
// not compile.
inline constexpr std::array<opcode_info, 256> opcode_table = [] {
    // Short names so that four entries fit on a row. They are local to the lambda, where abs hides
    // the library function of that name.
    constexpr auto imp = addressing_mode::implied, acc = addressing_mode::accumulator;
    constexpr auto imm = addressing_mode::immediate, rel = addressing_mode::relative;
    constexpr auto zp = addressing_mode::zero_page, zpx = addressing_mode::zero_page_x;
    constexpr auto zpy = addressing_mode::zero_page_y, abs = addressing_mode::absolute;
    constexpr auto abx = addressing_mode::absolute_x, aby = addressing_mode::absolute_y;
    constexpr auto ind = addressing_mode::indirect, izx = addressing_mode::indirect_x;
    constexpr auto izy = addressing_mode::indirect_y;
    // clang-format off
    return std::array<opcode_info, 256>{{
        {"BRK", imp},   {"ORA", izx},   {"JAM", imp},   {"SLO", izx},   // $00
        {"NOOP", zp},   {"ORA", zp},    {"ASL", zp},    {"SLO", zp},    // $04
        {"PHP", imp},   {"ORA", imm},   {"ASL", acc},   {"ANC", imm},   // $08
        {"NOOP", abs},  {"ORA", abs},   {"ASL", abs},   {"SLO", abs},   // $0C
        {"BPL", rel},   {"ORA", izy},   {"JAM", imp},   {"SLO", izy},   // $10
        {"NOOP", zpx},  {"ORA", zpx},   {"ASL", zpx},   {"SLO", zpx},   // $14
        {"CLC", imp},   {"ORA", aby},   {"NOOP", imp},  {"SLO", aby},   // $18
        {"NOOP", abx},  {"ORA", abx},   {"ASL", abx},   {"SLO", abx},   // $1C
        {"JSR", abs},   {"AND", izx},   {"JAM", imp},   {"RLA", izx},   // $20
        {"BIT", zp},    {"AND", zp},    {"ROL", zp},    {"RLA", zp},    // $24
        {"PLP", imp},   {"AND", imm},   {"ROL", acc},   {"ANC", imm},   // $28
        {"BIT", abs},   {"AND", abs},   {"ROL", abs},   {"RLA", abs},   // $2C
        {"BMI", rel},   {"AND", izy},   {"JAM", imp},   {"RLA", izy},   // $30
        {"NOOP", zpx},  {"AND", zpx},   {"ROL", zpx},   {"RLA", zpx},   // $34
        {"SEC", imp},   {"AND", aby},   {"NOOP", imp},  {"RLA", aby},   // $38
        {"NOOP", abx},  {"AND", abx},   {"ROL", abx},   {"RLA", abx},   // $3C
        {"RTI", imp},   {"EOR", izx},   {"JAM", imp},   {"SRE", izx},   // $40
        {"NOOP", zp},   {"EOR", zp},    {"LSR", zp},    {"SRE", zp},    // $44
        {"PHA", imp},   {"EOR", imm},   {"LSR", acc},   {"ASR", imm},   // $48
        {"JMP", abs},   {"EOR", abs},   {"LSR", abs},   {"SRE", abs},   // $4C
        {"BVC", rel},   {"EOR", izy},   {"JAM", imp},   {"SRE", izy},   // $50
        {"NOOP", zpx},  {"EOR", zpx},   {"LSR", zpx},   {"SRE", zpx},   // $54
        {"CLI", imp},   {"EOR", aby},   {"NOOP", imp},  {"SRE", aby},   // $58
        {"NOOP", abx},  {"EOR", abx},   {"LSR", abx},   {"SRE", abx},   // $5C
        {"RTS", imp},   {"ADC", izx},   {"JAM", imp},   {"RRA", izx},   // $60
        {"NOOP", zp},   {"ADC", zp},    {"ROR", zp},    {"RRA", zp},    // $64
        {"PLA", imp},   {"ADC", imm},   {"ROR", acc},   {"ARR", imm},   // $68
        {"JMP", ind},   {"ADC", abs},   {"ROR", abs},   {"RRA", abs},   // $6C
        {"BVS", rel},   {"ADC", izy},   {"JAM", imp},   {"RRA", izy},   // $70
        {"NOOP", zpx},  {"ADC", zpx},   {"ROR", zpx},   {"RRA", zpx},   // $74
        {"SEI", imp},   {"ADC", aby},   {"NOOP", imp},  {"RRA", aby},   // $78
        {"NOOP", abx},  {"ADC", abx},   {"ROR", abx},   {"RRA", abx},   // $7C
        {"NOOP", imm},  {"STA", izx},   {"NOOP", imm},  {"SAX", izx},   // $80
        {"STY", zp},    {"STA", zp},    {"STX", zp},    {"SAX", zp},    // $84
        {"DEY", imp},   {"NOOP", imm},  {"TXA", imp},   {"ANE", imm},   // $88
        {"STY", abs},   {"STA", abs},   {"STX", abs},   {"SAX", abs},   // $8C
        {"BCC", rel},   {"STA", izy},   {"JAM", imp},   {"SHA", izy},   // $90
        {"STY", zpx},   {"STA", zpx},   {"STX", zpy},   {"SAX", zpy},   // $94
        {"TYA", imp},   {"STA", aby},   {"TXS", imp},   {"SHS", aby},   // $98
        {"SHY", abx},   {"STA", abx},   {"SHX", aby},   {"SHA", aby},   // $9C
        {"LDY", imm},   {"LDA", izx},   {"LDX", imm},   {"LAX", izx},   // $A0
        {"LDY", zp},    {"LDA", zp},    {"LDX", zp},    {"LAX", zp},    // $A4
        {"TAY", imp},   {"LDA", imm},   {"TAX", imp},   {"LXA", imm},   // $A8
        {"LDY", abs},   {"LDA", abs},   {"LDX", abs},   {"LAX", abs},   // $AC
        {"BCS", rel},   {"LDA", izy},   {"JAM", imp},   {"LAX", izy},   // $B0
        {"LDY", zpx},   {"LDA", zpx},   {"LDX", zpy},   {"LAX", zpy},   // $B4
        {"CLV", imp},   {"LDA", aby},   {"TSX", imp},   {"LAS", aby},   // $B8
        {"LDY", abx},   {"LDA", abx},   {"LDX", aby},   {"LAX", aby},   // $BC
        {"CPY", imm},   {"CMP", izx},   {"NOOP", imm},  {"DCP", izx},   // $C0
        {"CPY", zp},    {"CMP", zp},    {"DEC", zp},    {"DCP", zp},    // $C4
        {"INY", imp},   {"CMP", imm},   {"DEX", imp},   {"SBX", imm},   // $C8
        {"CPY", abs},   {"CMP", abs},   {"DEC", abs},   {"DCP", abs},   // $CC
        {"BNE", rel},   {"CMP", izy},   {"JAM", imp},   {"DCP", izy},   // $D0
        {"NOOP", zpx},  {"CMP", zpx},   {"DEC", zpx},   {"DCP", zpx},   // $D4
        {"CLD", imp},   {"CMP", aby},   {"NOOP", imp},  {"DCP", aby},   // $D8
        {"NOOP", abx},  {"CMP", abx},   {"DEC", abx},   {"DCP", abx},   // $DC
        {"CPX", imm},   {"SBC", izx},   {"NOOP", imm},  {"ISB", izx},   // $E0
        {"CPX", zp},    {"SBC", zp},    {"INC", zp},    {"ISB", zp},    // $E4
        {"INX", imp},   {"SBC", imm},   {"NOP", imp},   {"USBC", imm},  // $E8
        {"CPX", abs},   {"SBC", abs},   {"INC", abs},   {"ISB", abs},   // $EC
        {"BEQ", rel},   {"SBC", izy},   {"JAM", imp},   {"ISB", izy},   // $F0
        {"NOOP", zpx},  {"SBC", zpx},   {"INC", zpx},   {"ISB", zpx},   // $F4
        {"SED", imp},   {"SBC", aby},   {"NOOP", imp},  {"ISB", aby},   // $F8
        {"NOOP", abx},  {"SBC", abx},   {"INC", abx},   {"ISB", abx},   // $FC
    }};
    // clang-format on
}();
