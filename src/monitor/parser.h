// Reads the arguments of monitor commands from one line. The first error sticks: after it nothing more is consumed and
// every result is meaningless, so a command reads all its arguments and then asks finish() whether to act.
#pragma once

#include "monitor/assembler.h"
#include "monitor/condition.h"
#include "monitor/memory.h"
#include "monitor/scanner.h"

enum class parse_error {
    wrong_syntax,
    checkpoint_number_expected,
    unexpected_token,
    parenthesis_expected,
    operand_missing,
    file_name_expected,
    address_too_large,
    string_expected,
    undefined_label,
    device_expected,
    address_expected,
};

class mon_parser
{
public:
    explicit mon_parser(std::string_view text) : line(text) {}

    // Every token that any parser takes from now on is written to standard error.
    static void start_tracing();

    void start_command(monitor_radix default_radix);

    // `unexpected` is the error for a token that fits nowhere.
    void enter(scanner_state new_state, parse_error unexpected);
    void enter(scanner_state new_state) { enter(new_state, unexpected_error); }

    bool ok() const { return !error; }
    void fail(parse_error what);
    void fail() { fail(unexpected_error); }

    // Prints the error, the line, and a caret under the failing place.
    void report_error() const;

    token peek() const;
    std::optional<token> accept(token_kind kind);
    bool accept(std::string_view symbol);
    token expect(token_kind kind);
    void expect(std::string_view symbol);

    // Whether the command has no more arguments.
    bool at_end() const;
    bool at_address() const;
    bool at_checkpoint_number() const;
    bool at_end_of_line() const { return peek().kind == token_kind::end_of_line; }

    // Checks that the command ends here; true if it is to be carried out.
    [[nodiscard]] bool finish();
    void skip_rest_of_line() { position = line.size(); }

    // The commas between arguments are optional.
    mon_parser &comma();

    int number();
    int checkpoint_number();
    int expression();
    int device_number();
    std::optional<int> optional_expression(); // after an optional comma
    memspace optional_prefix();
    monitor_address address();
    std::optional<monitor_address> optional_address(); // after an optional comma
    monitor_range range();                             // both ends
    monitor_range address_or_range();
    monitor_range optional_range();
    std::string text();
    std::optional<std::string> optional_text();
    std::string file_name();
    std::string label();
    mon_data_list data_list();
    mon_data_list hunt_list();
    mon_condition condition(); // from the "if" on
    mon_instruction instruction();

private:
    struct parse_failure {
        parse_error what;
        size_t column;
    };

    bool at_number() const;
    bool at_symbol(std::string_view symbol) const;
    bool at_accumulator() const;
    uint16_t address_value();
    int label_value();
    std::optional<monitor_range> joined_range();
    int product();
    int factor();
    bool open_parenthesis();
    void close_parenthesis();
    bool data_item(mon_data_list &list);
    void comparisons(mon_condition &condition);
    void comparison_operand(mon_condition &condition, parse_error if_missing);
    bool accept_register(monitor_register id);
    bool accept_z80_operand();
    bool accept_z80_operands();
    int operand_value();
    void indirect_operand(mon_instruction &instruction);
    void direct_operand(mon_instruction &instruction);

    std::string_view line;
    size_t position = 0;
    size_t command_start = 0;
    int nesting = 0;
    scanner_state state = scanner_state::command;
    monitor_radix radix = monitor_radix::hexadecimal;
    parse_error unexpected_error = parse_error::wrong_syntax;
    std::optional<parse_failure> error;
};
