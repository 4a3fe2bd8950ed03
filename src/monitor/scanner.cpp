/*
 * Turns the text at one position of a command line into one token, under rules that the caller
 * picks with a scanner_state. mon_scan skips blanks and hands what is left of the line to
 * scan_token, where a longest_match collects the readings that the state's rules offer and keeps
 * the longest. The first of two equally long readings wins, so the order of the offers in
 * scan_token is part of the grammar. Token texts are views into the line, which therefore has to
 * outlive them.
 */
#include "monitor/scanner.h"

#include "core/util.h"
#include "monitor/condition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <span>

namespace
{

using namespace std::string_view_literals;

struct fixed_token {
    std::string_view text;
    token_kind kind = token_kind::symbol;
    int value = 0;
};

template <typename value_type>
constexpr fixed_token fixed(std::string_view text, token_kind kind, value_type value)
{
    return {text, kind, static_cast<int>(value)};
}

// The colon makes a prefix longer than the bare number: "10:" takes three characters where "10"
// takes two, so the prefix wins.
constexpr fixed_token prefixes[] = {
    fixed("c:", token_kind::prefix, memspace::computer), fixed("8:", token_kind::prefix, memspace::disk8),
    fixed("9:", token_kind::prefix, memspace::disk9),    fixed("10:", token_kind::prefix, memspace::disk10),
    fixed("11:", token_kind::prefix, memspace::disk11),
};

constexpr fixed_token radix_letters[] = {
    fixed("h", token_kind::radix, monitor_radix::hexadecimal),
    fixed("d", token_kind::radix, monitor_radix::decimal),
    fixed("o", token_kind::radix, monitor_radix::octal),
    fixed("b", token_kind::radix, monitor_radix::binary),
};

// Entries without a kind are symbols with the value 0. The ";" separates commands only in this
// table; a label assignment takes it for the start of a comment.
constexpr fixed_token argument_words[] = {
    {"on"}, {"off"}, {"toggle"}, {"load"}, {"store"}, {"if"}, {"xx"}, {"XX"}, {";", token_kind::separator},
};

constexpr fixed_token register_names[] = {
    fixed("A", token_kind::cpu_register, monitor_register::a),
    fixed("X", token_kind::cpu_register, monitor_register::x),
    fixed("Y", token_kind::cpu_register, monitor_register::y),
    fixed("PC", token_kind::cpu_register, monitor_register::pc),
    fixed("SP", token_kind::cpu_register, monitor_register::sp),
};

// The language also knows the registers of the 6502DTV and, in operands, those of the Z80.
constexpr std::string_view dtv_registers[] = {"R3",  "R4",  "R5",  "R6",  "R7",  "R8",  "R9", "R10",
                                              "R11", "R12", "R13", "R14", "R15", "ACM", "XYM"};
// "A" is neither here nor in index_registers, so in an operand it comes out as the number 10.
constexpr std::string_view z80_registers[] = {"B",  "C",  "D",  "E",  "H",   "L",   "AF",  "BC",
                                              "DE", "HL", "IX", "IY", "IXH", "IXL", "IYH", "IYL"};

constexpr fixed_token index_registers[] = {
    fixed("X", token_kind::cpu_register, monitor_register::x),
    fixed("Y", token_kind::cpu_register, monitor_register::y),
};

constexpr auto command_signs = "~>@?"sv;
constexpr auto label_signs = ":?@"sv;
constexpr auto blanks = " \t"sv;
constexpr size_t range_digits = 8;

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_word_character(char c)
{
    return is_letter(c) || is_digit(c) || c == '_';
}

bool is_label_character(char c)
{
    return is_word_character(c) || label_signs.find(c) != label_signs.npos;
}

// The start of `text` for which `accepts` holds.
template <typename predicate>
std::string_view leading(std::string_view text, predicate accepts)
{
    return text.substr(0, static_cast<size_t>(std::ranges::find_if_not(text, accepts) - text.begin()));
}

// Below hexadecimal, the enumerator's value is the count of valid digits: octal, being 8, accepts
// '0' to '7'.
std::string_view leading_digits(std::string_view text, monitor_radix radix)
{
    return leading(text, [radix](char c) {
        if (radix == monitor_radix::hexadecimal)
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        return c >= '0' && c < '0' + static_cast<int>(radix);
    });
}

enum class letter_case { exact, any };

// Collects the readings of the text at one place and keeps the longest; of two equally long ones, the first.
class longest_match
{
public:
    explicit longest_match(std::string_view text) : rest(text) {}

    // A character that no rule takes stands for itself.
    token result() const { return best.end > 0 ? best : token{token_kind::symbol, rest.substr(0, 1), 0, 0, 1}; }

    // The strict comparison lets the earlier offer win a tie. It also drops offers of length 0, so
    // callers need not check for an empty reading.
    void offer(token_kind kind, size_t length, int value = 0)
    {
        if (length > best.end)
            best = {kind, rest.substr(0, length), value, 0, length};
    }

    // `lead` has to stand before the entry and counts towards the length: with the lead ".", the
    // text ".PC" makes an offer of 3 characters.
    void offer_fixed(std::span<const fixed_token> table, letter_case rule, std::string_view lead = {})
    {
        if (!rest.starts_with(lead))
            return;
        for (const fixed_token &entry : table) {
            const std::string_view here = rest.substr(lead.size(), entry.text.size());
            if (rule == letter_case::any ? util_equal_ignoring_case(here, entry.text) : here == entry.text)
                offer(entry.kind, lead.size() + here.size(), entry.value);
        }
    }

    void offer_foreign_registers(std::span<const std::string_view> names, letter_case rule, std::string_view lead = {})
    {
        for (const std::string_view name : names)
            offer_fixed({{fixed(name, token_kind::cpu_register, monitor_register::foreign)}}, rule, lead);
    }

    void offer_word(bool (*accepts)(char)) { offer(token_kind::word, leading(rest, accepts).size()); }

    void offer_label()
    {
        if (rest.size() >= 2 && rest[0] == '.' && is_label_character(rest[1]) && !is_digit(rest[1]))
            offer(token_kind::label, 1 + leading(rest.substr(1), is_label_character).size());
    }

    // Writes `best` directly because the text and the end of the token differ: for "ab" in its
    // quotes the text has 2 characters, but the end is 4, behind the closing quote. An unclosed
    // string runs to the end of the line, or is refused if the closing quote is needed. Empty text
    // is not offered.
    void offer_quoted(bool needs_closing_quote)
    {
        if (rest[0] != '"')
            return;
        const size_t closing = rest.find('"', 1);
        const bool closed = closing != rest.npos;
        const std::string_view text = closed ? rest.substr(1, closing - 1) : rest.substr(1);
        if (!text.empty() && (closed || !needs_closing_quote))
            best = {token_kind::text, text, 0, 0, closed ? closing + 1 : rest.size()};
    }

    void offer_number(monitor_radix default_radix)
    {
        using enum monitor_radix;
        for (const auto &[sign, radix] : {std::pair{'$', hexadecimal}, {'+', decimal}, {'&', octal}, {'%', binary}}) {
            if (rest[0] != sign)
                continue;
            if (const std::string_view digits = leading_digits(rest.substr(1), radix); !digits.empty())
                offer(token_kind::number, 1 + digits.size(), mon_digits_value(digits, radix));
            // A sign settles the radix, so one without valid digits behind it offers nothing and
            // never reaches the rule for unsigned numbers.
            return;
        }

        // Taking every hexadecimal digit first keeps a number from being cut short. With decimal
        // as the default, "1F" fails the decimal test and is read whole as hexadecimal, giving 31;
        // with binary as the default, "19" becomes decimal 19. Without digits the offer has length
        // 0 and is dropped.
        const std::string_view digits = leading_digits(rest, hexadecimal);
        for (const monitor_radix radix : {binary, octal, decimal, hexadecimal}) {
            if (radix < default_radix || leading_digits(digits, radix).size() < digits.size())
                continue;
            // Eight digits may be two addresses of four, as in "10002000". Where hexadecimal is
            // only the fallback, as for "1000C000" under a decimal default, they are one number.
            const bool may_be_range = digits.size() == range_digits && (radix != hexadecimal || radix == default_radix);
            offer(may_be_range ? token_kind::eight_digits : token_kind::number, digits.size(),
                  mon_digits_value(digits, radix));
            return;
        }
    }

private:
    std::string_view rest;
    token best;
};

// `rest` must not be empty, since the rules look at rest[0]; mon_scan sees to that. The offsets in
// the result count from the start of `rest`.
token scan_token(std::string_view rest, scanner_state state, monitor_radix radix)
{
    longest_match match{rest};
    switch (state) {
    case scanner_state::command:
        if (command_signs.find(rest[0]) != command_signs.npos)
            match.offer(token_kind::word, 1);
        // A word may contain digits but not begin with one here; such a digit becomes a symbol of
        // one character.
        if (!is_digit(rest[0]))
            match.offer_word(is_word_character);
        break;
    case scanner_state::arguments:
        match.offer_fixed(prefixes, letter_case::any);
        // Has to come before the numbers: a lone "d" is then the radix letter, while "d0" is
        // longer as a number and wins.
        match.offer_fixed(radix_letters, letter_case::any);
        match.offer_fixed(argument_words, letter_case::exact);
        match.offer_label();
        match.offer_quoted(false);
        match.offer_number(radix);
        break;
    case scanner_state::file_name: match.offer_quoted(true); break;
    case scanner_state::rest_of_line: match.offer(token_kind::text, rest.size()); break;
    case scanner_state::mnemonic: match.offer_word(is_letter); break;
    case scanner_state::operand:
        match.offer_fixed(index_registers, letter_case::any);
        match.offer_foreign_registers(z80_registers, letter_case::any);
        match.offer_label();
        match.offer_number(radix);
        break;
    case scanner_state::condition:
        match.offer_fixed(prefixes, letter_case::any);
        match.offer_fixed(register_names, letter_case::exact, ".");
        match.offer_foreign_registers(dtv_registers, letter_case::exact, ".");
        // A sign's position becomes the token's value, which is read as a mon_cond_operator, so
        // the table of signs has to keep the order of that enumeration.
        for (int i = 0; const std::string_view sign : mon_cond_operator_signs)
            match.offer_fixed({{fixed(sign, token_kind::comparison, i++)}}, letter_case::exact);
        match.offer_number(radix);
        break;
    case scanner_state::registers:
        // Registers go before numbers because "A" is also a hexadecimal digit. "A5" is still the
        // number 165, being longer.
        match.offer_fixed(register_names, letter_case::any);
        match.offer_foreign_registers(dtv_registers, letter_case::any);
        match.offer_number(radix);
        break;
    case scanner_state::label_assignment:
        if (rest[0] == ';')
            match.offer(token_kind::comment, rest.size());
        match.offer_number(radix);
        break;
    case scanner_state::bank:
        match.offer_fixed(prefixes, letter_case::any);
        match.offer_word(is_word_character);
        break;
    case scanner_state::cpu_type: match.offer_word(is_word_character); break;
    }
    return match.result();
}

} // namespace

token mon_scan(std::string_view line, size_t position, scanner_state state, monitor_radix radix)
{
    // A position at or past the end finds nothing and leads to the end_of_line token below.
    position = line.find_first_not_of(blanks, position);
    // An empty string is no token at all.
    while (state == scanner_state::arguments && position != line.npos && line.substr(position).starts_with("\"\""))
        position = line.find_first_not_of(blanks, position + 2);
    if (position == line.npos)
        return {.start = line.size(), .end = line.size()};

    token found = scan_token(line.substr(position), state, radix);
    found.start += position;
    found.end += position;
    return found;
}

// from_chars leaves `value` alone when the digits do not fit or there are none, so the preset
// maximum remains: hexadecimal "7F" gives 127, "FFFFFFFF" gives 2147483647.
int mon_digits_value(std::string_view digits, monitor_radix radix)
{
    int value = std::numeric_limits<int>::max();
    std::from_chars(digits.data(), digits.data() + digits.size(), value, static_cast<int>(radix));
    return value;
}
