// The tokens of the monitor's command language. What a piece of text means depends on where it stands ("a" is a
// command, a register or the number ten), so the parser says in which state each token is to be read.
#pragma once

#include "monitor/registers.h"

#include <string_view>

enum class monitor_radix { hexadecimal = 16, decimal = 10, octal = 8, binary = 2 };

enum class scanner_state {
    command,
    arguments,
    file_name,
    rest_of_line,
    mnemonic,
    operand,
    condition,
    registers,
    label_assignment,
    bank,
    cpu_type,
};

enum class token_kind {
    end_of_line,
    separator, // the ";" between two commands
    comment,
    word,         // a keyword, a mnemonic or a name
    text,         // a string, a file name or the rest of the line
    label,        // with its dot
    number,       // value
    eight_digits, // two addresses run together, or one number
    prefix,       // value: a memspace
    radix,        // value: a monitor_radix
    cpu_register, // value: a monitor_register
    comparison,   // value: a mon_cond_operator
    symbol,       // a fixed word such as "if", or a single character
};

struct token {
    token_kind kind = token_kind::end_of_line;
    std::string_view text = {}; // without quotes
    int value = 0;
    size_t start = 0; // in the line
    size_t end = 0;
};

// The longest token at `position`, blanks skipped. Numbers without a sign of their own are read in `radix`, or in the
// next wider one that has all their digits.
token mon_scan(std::string_view line, size_t position, scanner_state state, monitor_radix radix);

// Too large a number gives the largest int.
int mon_digits_value(std::string_view digits, monitor_radix radix);
