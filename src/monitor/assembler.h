// The one-line assembler, and the mode in which every line typed is an instruction.
#pragma once

#include "cpu/opcodes.h"
#include "monitor/space.h"

struct mon_instruction {
    std::string_view mnemonic;
    std::optional<addressing_mode> mode = {}; // as the operand looks; none if the 6502 has nothing like it
    int value = 0;
};

void mon_start_assemble(monitor_address address);
void mon_stop_assemble();

// Where the next instruction goes; none outside assembler mode.
std::optional<monitor_address> mon_assembler_address();

// Stores the instruction and moves on, or says why not. Only in assembler mode.
void mon_6502_assemble(const mon_instruction &instruction);

// The computer and the drives are all 6502s, so there is just one type to choose.
void mon_set_cpu_type(const std::string &name);
