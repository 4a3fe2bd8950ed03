#include "core/cbm_dos.h"
#include "core/crc32.h"
#include "core/heap.h"
#include "core/petscii.h"
#include "core/startup/main_options.h"
#include "core/util.h"
#include "support/programs.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

TEST(formatter, follows_printf_for_integers_and_strings)
{
    const std::pair<std::string, const char *> cases[] = {
        {heap_format_string("%-4d|%04d|%+d|% d", 7, -7, 5, 5), "7   |-007|+5| 5"},
        {heap_format_string("%#x %#o %X %#06X", 255, 8, 255, 255), "0xff 010 FF 0X00FF"},
        {heap_format_string("%6.3d|%*d|%*d|", -5, 3, 1, -3, 2), "  -005|  1|2  |"},
        {heap_format_string("%hd %hu", 0x1ffff, 0x1ffff), "-1 65535"},
        {heap_format_string("%ld %zu %d", INT64_MIN, SIZE_MAX, INT32_MIN),
         "-9223372036854775808 18446744073709551615 -2147483648"},
        {heap_format_string("%.2s|%4s|%-3c|%%", "abc", "ab", 'x'), "ab|  ab|x  |%"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(text, expected);
}

TEST(formatter, keeps_its_own_rules)
{
    // Through a pointer, so that the compiler does not hold the formats against printf's rules.
    std::string (*volatile format)(const char *, ...) = heap_format_string;
    EXPECT_EQ(format("%7s", nullptr), " <NULL>");
    EXPECT_EQ(format("%.0d", 0), "0");
    EXPECT_EQ(format("%p", reinterpret_cast<void *>(0x1234)), "00001234");
    EXPECT_EQ(format("%f %d %", 3), "%f 3 %");
}

// A name that holds an escape sequence and a line break neither colours the terminal nor passes for a message of its
// own, whichever way the message goes, the monitor's answers too; the message's own line breaks stay.
TEST(formatter, shows_the_control_characters_of_a_quoted_name_escaped)
{
    EXPECT_EQ(heap_format_string("`%s'\n'%s' \"%s\"", "a\x1b[31m\nb", "\t", "\x7f\r"),
              "`a\\x1b[31m\\nb'\n'\\t' \"\\x7f\\r\"");

    const std::string name = "x\x1b[31m\nCannot.d64";
    const std::string shown = "x\\x1b[31m\\nCannot.d64";
    const test_folder folder;
    folder.write(name, "not a disk image");
    folder.write(name + ".gz", "\x1f\x8b damaged");
    folder.write(name + ".cfg", "[C64]\nnonsense\n");
    const struct {
        run_result result;
        std::string said;
    } cases[] = {
        {run_zyn(folder, {"-initbreak", "0xfce2", "-8", name + ".gz"}, {.input = "quit\n"}),
         "Cannot attach disk image `" + shown + ".gz'"},
        {run_tarvo(folder, {name}, "quit\n"), "`" + shown + "'"},
        {run_zyn(folder, {"-config", name + ".cfg", "-initbreak", "0xfce2"}, {.input = "quit\n"}),
         shown + ".cfg: Invalid resource specification at line 2."},
        // A line typed in the monitor cannot hold a line break.
        {run_zyn(folder, {"-initbreak", "0xfce2"}, {.input = "l \"x\x1b[31m\" 0\nbogus \"x\x1b[31m\" y\nquit\n"}),
         "Cannot open x\\x1b[31m: No such file or directory.\n"},
    };
    for (const auto &[result, said] : cases) {
        EXPECT_THAT(result.err + result.out, HasSubstr(said));
        EXPECT_THAT(result.err + result.out, testing::Not(HasSubstr("\x1b"))) << result.err << result.out;
        EXPECT_THAT(result.err + result.out, testing::Not(HasSubstr("\nCannot.d64")));
    }
}

TEST(util, parses_numbers)
{
    const std::tuple<const char *, int, std::optional<int>> cases[] = {
        {"-12", 10, -12}, {"  + 1f", 16, 31}, {"0x10", 10, 0}, {"19", 8, 17},
        {"x", 10, {}},    {"-", 10, {}},      {"", 10, {}},
    };
    for (const auto &[text, base, expected] : cases) {
        const std::optional<parsed_number> number = util_parse_number(text, base);
        EXPECT_EQ(number ? std::optional{number->value} : std::nullopt, expected) << text;
    }
}

TEST(util, adds_an_extension_only_where_it_is_missing)
{
    EXPECT_EQ(util_copy_with_extension("GAME.D64", "d64"), "GAME.D64");
    EXPECT_EQ(util_copy_with_extension("game", "d64"), "game.d64");
    EXPECT_EQ(util_copy_with_extension("game.d71", "d64"), "game.d71.d64");
}

TEST(cbm_dos, matches_patterns)
{
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"HE*", "HELLO", true},   {"HELL?", "HELLO", true}, {"HELL?", "HELL", true},
        {"HELLO", "HELL", false}, {"HELL", "HELLO", false}, {"H*X", "HELLO", true},
    };
    for (const auto &[pattern, name, expected] : cases)
        EXPECT_EQ(cbm_dos_match_pattern(cbm_dos_make_padded_name(pattern), cbm_dos_make_padded_name(name)), expected)
            << pattern;
}

TEST(cbm_dos, parses_open_texts)
{
    using enum cbm_access;
    using enum cbm_file_type;
    const std::tuple<std::string, unsigned, cbm_dos_open_command> cases[] = {
        {"0:DATA,S,W", 2, {"DATA", write, seq}}, {"DATA,APPEND,USR", 2, {"DATA", append, usr}},
        {"DATA,W", 2, {"DATA", write, seq}},     {"PROG", 1, {"PROG", write, prg}},
        {"PROG,W", 0, {"PROG", read, del}},      {"$", 0, {"", read, del}},
        {"R,L,\x2c", 2, {"R", read, rel, 44}},   {"R,L", 2, {"R", read, rel}},
    };
    for (const auto &[text, secondary, expected] : cases) {
        SCOPED_TRACE(text);
        cbm_dos_open_command command;
        ASSERT_EQ(cbm_dos_parse_open_command(text, secondary, command), dos_ok);
        EXPECT_EQ(std::tie(command.name, command.access, command.file_type, command.record_length),
                  std::tie(expected.name, expected.access, expected.file_type, expected.record_length));
    }

    for (const auto &[text, error] : {std::pair{"", 34}, {"F,", 31}, {"F,L,", 31}, {"F,A,X", 31}, {"F,L,\x01", 51}}) {
        cbm_dos_open_command command;
        EXPECT_EQ(cbm_dos_parse_open_command(text, 2, command), error) << text;
    }
}

TEST(petscii, converts_text_both_ways)
{
    EXPECT_EQ(petscii_convert_string("Hello 1@", petscii_rule::from_ascii), "\xc8\x45\x4c\x4c\x4f 1@");
    EXPECT_EQ(petscii_convert_string("\xc8\x45\xa0\x05\x0d\xff", petscii_rule::to_ascii), "He .\n.");
    EXPECT_EQ(petscii_convert_string("\x05\x0d", petscii_rule::to_ascii_with_controls), "EM");
    EXPECT_EQ(petscii_string_to_screencodes("@A1\xc1\xa0\xff"), (byte_vector{0, 1, 0x31, 0x41, 0x60, 0x5e}));
}

TEST(crc32, is_that_of_zip)
{
    EXPECT_EQ(crc32_of_block(bytes_of("123456789")), 0xcbf43926);
}

TEST(program_names, decode_dollar_escapes)
{
    const std::pair<const char *, std::string> cases[] = {
        {"$41", "A"}, {"1$4142", "1B"}, {"$41$42", "AB"}, {"x$a0", "X\xa0"}, {"x$A0", "X\xa0"}, {"x$y", "X"},
    };
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(main_decode_dollar_escapes(petscii_convert_string(typed, petscii_rule::from_ascii)), expected)
            << typed;
}
