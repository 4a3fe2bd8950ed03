// The disassembler.
#pragma once

#include "monitor/space.h"

#include <string>

struct formatted_instruction {
    std::string text; // bytes, mnemonic and operand: "8D 20 D0   STA $D020"
    unsigned length;
};

// The instruction at `address`. Operands are named after the computer's labels, whatever space the code is in.
formatted_instruction mon_format_instruction(monitor_address address);

// Prints the instruction, after its label if it has one, and gives its length.
unsigned mon_disassemble_line(monitor_address address);

void mon_disassemble_range(const monitor_range &range);
