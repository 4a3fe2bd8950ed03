/*
 * Turns one line of monitor input into typed arguments: numbers, addresses, ranges, texts, data
 * lists, conditions and instructions. Tokens are scanned on demand from the current position, in a
 * scanner state that the methods switch as the grammar moves on. The accept methods take a token
 * only if it fits, the expect methods fail otherwise, and larger readers are built from these. A
 * failure keeps its first cause and makes the rest of the line look empty, so readers need no
 * error checks of their own. A caller begins each command with start_command, reads its arguments
 * and asks finish.
 */
#include "monitor/parser.h"

#include "core/heap.h"
#include "core/util.h"
#include "monitor/labels.h"
#include "monitor/mon_util.h"
#include "monitor/playback.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Expressions and conditions recurse once per open parenthesis, so this bounds the use of the
// stack.
constexpr int max_nesting = 1000;
constexpr int max_address = 0xffff;
constexpr int zero_page_size = 0x100;

// By parse_error.
constexpr const char *error_messages[] = {
    "Wrong syntax:\n",
    "Checkpoint number expected:\n",
    "Unexpected token:\n",
    "')' expected:\n",
    "Compare operation missing an operand:\n",
    "Expecting a filename:\n",
    "Address too large:\n",
    "Expecting a string.\n",
    "Found an undefined label.\n",
    "Expecting a device number.\n",
    "Expecting an address.\n",
};

// Shared by all parsers and never cleared again once it is set.
bool tracing = false;

// Arithmetic wraps at 32 bits.
int wrapped(int64_t value)
{
    // 2147483647 + 1 is computed in 64 bits and comes back as -2147483648.
    return static_cast<int32_t>(value);
}

} // namespace

void mon_parser::start_tracing()
{
    tracing = true;
}

// The position stays where the command before it ended, so one parser can read several commands
// from a line. An earlier error is not cleared.
void mon_parser::start_command(monitor_radix default_radix)
{
    radix = default_radix;
    command_start = position;
    enter(scanner_state::command, parse_error::wrong_syntax);
}

// No token is buffered, so the new state already applies to the next peek.
void mon_parser::enter(scanner_state new_state, parse_error unexpected)
{
    state = new_state;
    unexpected_error = unexpected;
}

// The column is taken from peek while the error is still unset. A caller that wants the caret
// under a token must therefore fail before it accepts that token.
void mon_parser::fail(parse_error what)
{
    if (ok())
        error = parse_failure{what, peek().start - command_start};
}

// A line of a file says which one it is.
void mon_parser::report_error() const
{
    // Must be called only after a failure, because the error is dereferenced without a test.
    const std::string place = mon_playback_place();
    const std::string in_place = place.empty() ? "" : " in " + place;
    if (error->what != parse_error::address_too_large && error->what != parse_error::undefined_label)
        std::fprintf(stderr, "ERR:%s%s\n", nesting > max_nesting ? "memory exhausted" : "syntax error",
                     heap_shown_text(in_place).c_str());
    const std::string_view message = error_messages[static_cast<size_t>(error->what)];
    const size_t end = message.find_last_not_of(":.\n") + 1;
    mon_output_text("ERROR -- " + std::string{message.substr(0, end)} + in_place + std::string{message.substr(end)});
    mon_out("  %s\n", std::string{line}.c_str());
    // Under the line as it is shown, where a control character takes the room of its escape.
    const size_t column = heap_shown_text(line.substr(0, std::min(error->column, line.size()))).size();
    // The two blanks before the caret match the indent of the line printed above it.
    mon_output_text(std::string(column, ' ') + "  ^\n");
}

token mon_parser::peek() const
{
    // After an error the scan begins at the end of the line. Loops that run until the end of the
    // command therefore stop.
    return mon_scan(line, ok() ? position : line.size(), state, radix);
}

// A token of another kind stays unread, so alternatives can be tried one after the other.
std::optional<token> mon_parser::accept(token_kind kind)
{
    const token next = peek();
    if (next.kind != kind)
        return std::nullopt;
    if (tracing)
        std::fprintf(stderr, "Token `%s' at column %zu\n", std::string{next.text}.c_str(), next.start);
    position = next.end;
    return next;
}

bool mon_parser::at_symbol(std::string_view symbol) const
{
    const token next = peek();
    return next.kind == token_kind::symbol && next.text == symbol;
}

bool mon_parser::accept(std::string_view symbol)
{
    return at_symbol(symbol) && accept(token_kind::symbol);
}

// After a failure the caller gets a value-initialised token, which it may use but must not rely
// on.
token mon_parser::expect(token_kind kind)
{
    if (const auto found = accept(kind))
        return *found;
    fail();
    return {};
}

void mon_parser::expect(std::string_view symbol)
{
    if (!accept(symbol))
        fail();
}

bool mon_parser::at_end() const
{
    return at_end_of_line() || peek().kind == token_kind::separator;
}

bool mon_parser::finish()
{
    // Taking the separator leaves the position at the next command. After an earlier error the
    // line counts as ended, so only ok() tells the two cases apart.
    if (!accept(token_kind::separator) && !at_end_of_line())
        fail();
    return ok();
}

mon_parser &mon_parser::comma()
{
    accept(",");
    return *this;
}

// Numbers and expressions

bool mon_parser::at_number() const
{
    const token_kind kind = peek().kind;
    // With a hexadecimal radix eight digits are a whole range and are left to joined_range.
    return kind == token_kind::number || (kind == token_kind::eight_digits && radix != monitor_radix::hexadecimal);
}

int mon_parser::number()
{
    if (!at_number())
        fail();
    return expect(peek().kind).value;
}

// Checkpoints are numbered in decimal, whatever the radix.
bool mon_parser::at_checkpoint_number() const
{
    const token next = peek();
    // The text decides, not the value: "1f" may be a hexadecimal number but is no checkpoint
    // number.
    return next.kind == token_kind::number && next.text.find_first_not_of("+0123456789") == next.text.npos;
}

int mon_parser::checkpoint_number()
{
    if (!at_checkpoint_number())
        fail(parse_error::checkpoint_number_expected);
    const std::string_view digits = expect(token_kind::number).text;
    // The token's own value follows the radix, so the digits are converted again: "10" means
    // checkpoint 10 even where the radix is hexadecimal.
    return mon_digits_value(digits.substr(digits.starts_with('+') ? 1 : 0), monitor_radix::decimal);
}

bool mon_parser::open_parenthesis()
{
    if (!accept("("))
        return false;
    // The 1001st open parenthesis fails. The count then stays above the limit, by which
    // report_error knows to print "memory exhausted".
    if (++nesting > max_nesting)
        fail(parse_error::wrong_syntax);
    return ok();
}

void mon_parser::close_parenthesis()
{
    if (accept(")"))
        --nesting;
    else
        fail(parse_error::parenthesis_expected);
}

// Parentheses lead back to expression, which makes the three levels factor, product and expression
// recursive.
int mon_parser::factor()
{
    if (!open_parenthesis())
        return number();
    const int value = expression();
    close_parenthesis();
    return value;
}

int mon_parser::product()
{
    int value = factor();
    for (;;) {
        if (accept("*")) {
            value = wrapped(int64_t{value} * factor());
        } else if (accept("/")) {
            const int divisor = factor();
            // A division by zero gives 1 instead of trapping. The 64-bit division also copes with
            // -2147483648 / -1, whose result wraps back to -2147483648.
            value = divisor == 0 ? 1 : wrapped(int64_t{value} / divisor);
        } else {
            return value;
        }
    }
}

// Products are read as whole operands, so in decimal 2+3*4 is 14, and 9-3-2 groups from the left
// to 4.
int mon_parser::expression()
{
    int value = product();
    for (;;) {
        if (accept("+"))
            value = wrapped(int64_t{value} + product());
        else if (accept("-"))
            value = wrapped(int64_t{value} - product());
        else
            return value;
    }
}

int mon_parser::device_number()
{
    // Tested ahead of expression, whose own failure would otherwise come first and give a less
    // specific message.
    if (!at_number() && !at_symbol("("))
        fail(parse_error::device_expected);
    return expression();
}

std::optional<int> mon_parser::optional_expression()
{
    return at_end() ? std::nullopt : std::optional{comma().expression()};
}

// Addresses and ranges

memspace mon_parser::optional_prefix()
{
    const auto prefix = accept(token_kind::prefix);
    if (!prefix)
        return memspace::current;
    comma();
    return static_cast<memspace>(prefix->value);
}

bool mon_parser::at_address() const
{
    const token_kind kind = peek().kind;
    return at_number() || kind == token_kind::prefix || kind == token_kind::label;
}

uint16_t mon_parser::address_value()
{
    // Checked while the number is still unread, so the caret falls under it. The largest address
    // that passes is ffff.
    if (at_number() && peek().value > max_address)
        fail(parse_error::address_too_large);
    return static_cast<uint16_t>(number());
}

int mon_parser::label_value()
{
    // The label is looked up before it is taken, so that an undefined one has the caret under its
    // name.
    const auto value = mon_label_find_by_name(memspace::current, std::string{peek().text});
    if (!value)
        fail(parse_error::undefined_label);
    accept(token_kind::label);
    return value.value_or(0);
}

monitor_address mon_parser::address()
{
    // A label stands alone, without a prefix, and its address belongs to the current space.
    if (peek().kind == token_kind::label)
        return {memspace::current, static_cast<uint16_t>(label_value())};
    const memspace space = optional_prefix();
    return {space, address_value()};
}

std::optional<monitor_address> mon_parser::optional_address()
{
    return at_end() ? std::nullopt : std::optional{comma().address()};
}

// Eight digits in a row are both ends of a range if the radix is hexadecimal, and only its start otherwise.
std::optional<monitor_range> mon_parser::joined_range()
{
    const size_t start = position;
    const memspace space = optional_prefix();
    if (peek().kind != token_kind::eight_digits) {
        // A prefix and its comma may have been read already. They are given back, because
        // address() reads them again.
        position = start;
        return std::nullopt;
    }
    if (radix != monitor_radix::hexadecimal)
        return monitor_range{monitor_address{space, address_value()}};

    const std::string_view digits = expect(token_kind::eight_digits).text;
    // With a hexadecimal radix "10002000" splits into 1000 and 2000, both in the space of the one
    // prefix.
    const auto half = [&](size_t first) {
        return monitor_address{space, static_cast<uint16_t>(mon_digits_value(digits.substr(first, 4), radix))};
    };
    return monitor_range{half(0), half(4)};
}

monitor_range mon_parser::range()
{
    if (const auto joined = joined_range())
        return *joined;
    // Braces guarantee evaluation from left to right, which the two reads depend on. Arguments in
    // an ordinary call would have no such order.
    return {address(), comma().address()};
}

monitor_range mon_parser::address_or_range()
{
    if (const auto joined = joined_range())
        return *joined;
    monitor_range result{address()};
    // The end is optional, but a comma commits to it: "1000," fails for want of a second address.
    if (accept(",") || at_address())
        result.end = address();
    return result;
}

monitor_range mon_parser::optional_range()
{
    return at_end() ? monitor_range{} : address_or_range();
}

// Texts

std::string mon_parser::text()
{
    return std::string{expect(token_kind::text).text};
}

std::optional<std::string> mon_parser::optional_text()
{
    return at_end() ? std::nullopt : std::optional{text()};
}

std::string mon_parser::file_name()
{
    // The name has its own scanner state and its own error. Both go back to those of ordinary
    // arguments before the next token is looked at.
    enter(scanner_state::file_name, parse_error::file_name_expected);
    std::string name = text();
    enter(scanner_state::arguments, parse_error::unexpected_token);
    return name;
}

std::string mon_parser::label()
{
    return std::string{expect(token_kind::label).text};
}

// Data lists

bool mon_parser::data_item(mon_data_list &list)
{
    const token next = peek();
    if (next.kind == token_kind::text) {
        for (const char c : next.text)
            list.push_back(static_cast<uint8_t>(c));
    } else if (at_number()) {
        // Numbers above ff become two bytes, low byte first: 1234 in hexadecimal is stored as 34
        // 12, while 12 is the single byte 12.
        list.push_back(static_cast<uint8_t>(next.value));
        if (next.value > 0xff)
            list.push_back(static_cast<uint8_t>(next.value >> 8));
    } else {
        return false;
    }
    // A list may be exactly full. The item that exceeds the capacity is still unread here, so the
    // caret points at it, and the accept below then returns nothing.
    if (list.size() > mon_data_list_capacity)
        fail();
    return accept(next.kind).has_value();
}

// At least one item is needed. Commas are optional, but one at the end demands a further item.
mon_data_list mon_parser::data_list()
{
    mon_data_list list;
    do {
        if (!data_item(list))
            fail();
    } while (accept(",") || !at_end());
    return list;
}

mon_data_list mon_parser::hunt_list()
{
    mon_data_list list;
    do {
        // In a full list the wildcard is not taken here, so it falls through to data_item, which
        // refuses it and causes the failure.
        if (list.size() < mon_data_list_capacity && (accept("xx") || accept("XX")))
            list.push_back(mon_wildcard);
        else if (!data_item(list))
            fail();
    } while (!at_end());
    return list;
}

// Conditions

void mon_parser::comparison_operand(mon_condition &condition, parse_error if_missing)
{
    if (open_parenthesis()) {
        condition.text += "( ";
        comparisons(condition);
        close_parenthesis();
        condition.text += " )";
    } else if (at_number()) {
        const int value = number();
        condition.nodes.emplace_back(value);
        condition.text += std::to_string(value);
    } else if (peek().kind == token_kind::prefix || peek().kind == token_kind::cpu_register) {
        // The space is resolved now, so a later change of the current device does not alter a
        // condition that exists already.
        const memspace space = mon_resolve(optional_prefix());
        const token name = expect(token_kind::cpu_register);
        condition.nodes.emplace_back(mon_cond_register{space, static_cast<monitor_register>(name.value)});
        condition.text += name.text;
    } else {
        fail(if_missing);
    }
}

// All operators have one precedence and associate to the left.
void mon_parser::comparisons(mon_condition &condition)
{
    comparison_operand(condition, unexpected_error);
    // Each operator goes behind its two operands, which gives postfix order: p op1 q op2 r becomes
    // p q op1 r op2. Only parentheses change the grouping.
    while (const auto operation = accept(token_kind::comparison)) {
        condition.text.append(" ").append(operation->text).append(" ");
        comparison_operand(condition, parse_error::operand_missing);
        condition.nodes.emplace_back(static_cast<mon_cond_operator>(operation->value));
    }
}

mon_condition mon_parser::condition()
{
    expect("if");
    // The "if" is still read in the state before; the state for registers and comparisons begins
    // behind it.
    enter(scanner_state::condition);
    mon_condition result;
    comparisons(result);
    return result;
}

// Instructions

// A lone "a" is the accumulator; anywhere else in an operand it is the number ten.
bool mon_parser::at_accumulator() const
{
    const token next = peek();
    // Looks one token further without taking anything. In "a,x" a comma follows, so that "a" is a
    // number.
    const token after = mon_scan(line, next.end, state, radix);
    return util_equal_ignoring_case(next.text, "a") && (after.kind == token_kind::end_of_line || after.text == ":");
}

bool mon_parser::accept_register(monitor_register id)
{
    // Tokens of other kinds may carry the same value, so the kind is checked as well.
    return peek().value == static_cast<int>(id) && accept(token_kind::cpu_register);
}

// A register of the Z80, with or without parentheses.
bool mon_parser::accept_z80_operand()
{
    if (accept("("))
        return accept_register(monitor_register::foreign) && accept(")");
    // The scanner reports "a" as a number here, so it is recognised by its text.
    return accept_register(monitor_register::foreign) ||
           (util_equal_ignoring_case(peek().text, "a") && accept(token_kind::number));
}

// Z80 operands are good syntax, although no instruction of the 6502 takes them.
bool mon_parser::accept_z80_operands()
{
    const size_t start = position;
    if (accept_z80_operand() && (!accept(",") || accept_z80_operand()))
        return true;
    // A partial match is undone: in "a,x" the "a" and the comma fit, but x does not.
    // direct_operand then reads the operand afresh as zero page 10 indexed by X.
    position = start;
    return false;
}

int mon_parser::operand_value()
{
    return peek().kind == token_kind::label ? label_value() : number();
}

// Called with the opening parenthesis already taken. A comma before the closing one means X
// indexing, a comma after it Y indexing.
void mon_parser::indirect_operand(mon_instruction &instruction)
{
    instruction.value = operand_value();
    if (accept(",")) {
        instruction.mode = addressing_mode::indirect_x;
        if (!accept_register(monitor_register::x))
            fail();
        expect(")");
        return;
    }
    expect(")");
    if (!accept(","))
        instruction.mode = addressing_mode::indirect;
    else if (accept_register(monitor_register::y))
        instruction.mode = addressing_mode::indirect_y;
    else if (accept_z80_operand())
        instruction.mode = std::nullopt;
    else
        fail();
}

void mon_parser::direct_operand(mon_instruction &instruction)
{
    using enum addressing_mode;
    instruction.value = operand_value();
    // The value decides, not the number of digits: 00ff is zero page and 0100 is absolute.
    const bool is_short = instruction.value < zero_page_size;
    if (!accept(","))
        instruction.mode = is_short ? zero_page : absolute;
    else if (accept_register(monitor_register::x))
        instruction.mode = is_short ? zero_page_x : absolute_x;
    else if (accept_register(monitor_register::y))
        instruction.mode = is_short ? zero_page_y : absolute_y;
    else
        fail();
}

// The order of the tests matters. A lone "a" would also pass as a Z80 operand, so the accumulator
// comes first, and a Z80 register in parentheses must be tried before "(" starts a 6502 indirect
// operand.
mon_instruction mon_parser::instruction()
{
    enter(scanner_state::mnemonic);
    mon_instruction result{.mnemonic = expect(token_kind::word).text};
    enter(scanner_state::operand);

    if (at_end_of_line() || at_symbol(":")) {
        result.mode = addressing_mode::implied;
    } else if (at_accumulator()) {
        result.mode = addressing_mode::accumulator;
        result.value = number();
    } else if (accept_z80_operands()) {
        result.mode = std::nullopt;
    } else if (accept("#")) {
        result.mode = addressing_mode::immediate;
        result.value = operand_value();
    } else if (accept("(")) {
        indirect_operand(result);
    } else {
        direct_operand(result);
    }
    return result;
}
