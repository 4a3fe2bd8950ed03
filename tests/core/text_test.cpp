#include "core/cbm_dos.h"
#include "core/crc32.h"
#include "core/heap.h"
#include "core/petscii.h"
#include "core/startup/main_options.h"
#include "core/util.h"
#include "support/programs.h"
#include "support/sources.h"

#include <gmock/gmock.h>

#include <regex>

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

// A name that holds an escape sequence, a line break, a C1 control and a byte that is no UTF-8 neither steers the
// terminal nor passes for a message of its own, whichever way the message goes, in quotes or out of them, the
// monitor's answers, the log and the disk tool too; the message's own line breaks and other UTF-8 text stay.
TEST(formatter, shows_the_control_characters_of_a_quoted_name_escaped)
{
    EXPECT_EQ(heap_format_string("`%s'\n'%s' \"%s\"", "a\x1b[31m\nb", "\t", "\x7f\r"),
              "`a\\x1b[31m\\nb'\n'\\t' \"\\x7f\\r\"");
    const std::pair<std::string_view, std::string_view> shown_texts[] = {
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc2\x9b\xc2\x85\x9b\xff", "\\xc2\\x9b\\xc2\\x85\\x9b\\xff"},
        // Cut short, overlong, a surrogate, and beyond the last code point.
        {"\xe2\x82.\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80", "\\xe2\\x82.\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
    };
    for (const auto &[text, shown] : shown_texts)
        EXPECT_EQ(heap_shown_text(text), shown);

    const std::string name = "x\x1b[31m\nCannot\xc2\x9b\xff.d64";
    const std::string shown = "x\\x1b[31m\\nCannot\\xc2\\x9b\\xff.d64";
    const test_folder folder;
    folder.write(name, "not a disk image");
    folder.write(name + ".gz", "\x1f\x8b damaged");
    folder.write(name + ".cfg", "[C64]\nnonsense\n");
    const std::string image = "image " + name;
    ASSERT_EQ(run_tarvo(folder, {"-format", "a,01", "d64", image}).status, 0);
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
        // The log and the tool's lines name an image out of quotes.
        {run_zyn(folder, {"-logfile", "z.log", "-initbreak", "0xfce2", "-8", image}, {.input = "quit\n"}),
         "Unit 8: D64 disk image attached: image " + shown + "."},
        {run_tarvo(folder, {image}, "quit\n"), "D64 disk image recognised: image " + shown + ", 35 tracks."},
    };
    for (const auto &[result, said] : cases) {
        const std::string all = result.err + result.out + (folder.exists("z.log") ? folder.read_text("z.log") : "");
        EXPECT_THAT(all, HasSubstr(said));
        for (const std::string_view raw : {"\x1b", "\nCannot\xc2", "\xc2\x9b", "\xff"})
            EXPECT_THAT(all, testing::Not(HasSubstr(raw))) << all;
    }
}

namespace
{

// The functions that put a text in front of the user or into the log, and which of their arguments is the format.
// The formatter counts where its text is a sentence, the message that another one takes.
constexpr std::pair<std::string_view, size_t> message_functions[] = {
    {"log_message", 1},        {"log_warning", 1},
    {"log_error", 1},          {"log_message_default", 0},
    {"ui_error", 0},           {"ui_message", 0},
    {"tool_print", 0},         {"tool_print_error", 0},
    {"heap_format_string", 0}, {"archdep_startup_error", 0},
};

std::vector<std::string> top_level_arguments(std::string_view arguments)
{
    std::vector<std::string> split{""};
    int depth = 0;
    for (size_t i = 0; i < arguments.size(); i++) {
        const char c = arguments[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (i++; i < arguments.size() && arguments[i] != c; i++)
                i += arguments[i] == '\\';
            split.back() += arguments.substr(start, i - start + 1);
            continue;
        }
        depth += (c == '(' || c == '[' || c == '{') - (c == ')' || c == ']' || c == '}');
        if (c == ',' && depth == 0)
            split.emplace_back();
        else
            split.back() += c;
    }
    return split;
}

// The text of the string literals of an argument, joined as the compiler joins them.
std::string literal_text(const std::string &argument)
{
    std::string text;
    for (size_t i = argument.find('"'); i != std::string::npos; i = argument.find('"', i + 1)) {
        for (i++; i < argument.size() && argument[i] != '"'; i++)
            text += argument[i] == '\\' ? argument[++i] : argument[i];
    }
    return text;
}

// A bare variable or member that holds a name, such as `image.file_name.c_str()`, rather than a text composed of one.
bool is_bare_name(std::string argument)
{
    static const std::regex bare{R"(^\s*[\w.>\-\[\]]*?(\w+)(\(\))?(\.c_str\(\))?\s*$)"};
    static const std::regex name{"(name|names|path|file|folder|folders)$"};
    std::smatch match;
    const std::string no_index = std::regex_replace(argument, std::regex{R"(\[[^\]]*\])"}, "");
    return std::regex_match(no_index, match, bare) && std::regex_search(match[1].str(), name);
}

} // namespace

// A name in quotes is shown by the formatter with heap_shown_text(); one out of quotes must pass through it in the
// call, or it could make a line of its own in the log or on the terminal.
TEST(formatter, every_message_shows_its_names_through_the_one_function)
{
    static const std::regex conversion{R"(%[-+ #0]*(\*|\d*)(\.(\*|\d*))?(hh|h|ll|l|z|j|t)?([a-zA-Z%]))"};
    for (const source_file &file : read_sources(test_project_path(""))) {
        for (const auto &[function, format_index] : message_functions) {
            for (size_t at = file.code.find(function); at != std::string::npos; at = file.code.find(function, at + 1)) {
                const size_t open = at + function.size();
                if ((at > 0 &&
                     (std::isalnum(static_cast<unsigned char>(file.code[at - 1])) || file.code[at - 1] == '_')) ||
                    open >= file.code.size() || file.code[open] != '(')
                    continue;
                const std::vector<std::string> arguments = top_level_arguments(arguments_at(file.code, open));
                // A format chosen at run time is checked where its texts are.
                if (arguments.size() <= format_index || arguments[format_index].find('?') != std::string::npos)
                    continue;
                const std::string format = literal_text(arguments[format_index]);
                if (function == "heap_format_string" &&
                    (format.empty() || !std::isupper(static_cast<unsigned char>(format[0])) ||
                     format.find(' ') == std::string::npos))
                    continue;
                size_t argument = format_index + 1;
                for (auto match = std::sregex_iterator(format.begin(), format.end(), conversion);
                     match != std::sregex_iterator(); ++match) {
                    if ((*match)[5] == "%")
                        continue;
                    argument += ((*match)[1] == "*") + ((*match)[3] == "*");
                    const size_t position = size_t(match->position());
                    const bool quoted =
                        position > 0 && std::string_view{"`'\""}.find(format[position - 1]) != std::string_view::npos;
                    if ((*match)[5] == "s" && !quoted && argument < arguments.size() &&
                        is_bare_name(arguments[argument]))
                        ADD_FAILURE() << file.name << ":"
                                      << std::count(file.code.begin(), file.code.begin() + at, '\n') + 1
                                      << " shows a name raw: " << arguments[argument];
                    argument++;
                }
            }
        }
    }
}

// The terminal says each failure once, in the words that give its reason, with a log file or without; the log keeps
// every message of it, and the disk tool, whose log is the terminal, says it once too.
TEST(messages, say_each_failure_once_on_the_terminal_and_keep_it_in_the_log)
{
    const test_folder folder;
    folder.write("bad.d64.bz2", "BZh9 damaged");
    folder.write("bad.cfg", "[C64]\nnonsense\n");
    byte_vector kernal{0x00, 0xe0};
    const byte_vector free_kernal = util_read_file(free_rom_path("kernal")).value_or(byte_vector{});
    kernal.insert(kernal.end(), free_kernal.begin(), free_kernal.end());
    folder.write("start.rom", kernal);

    const auto zyn = [&](const argument_list &arguments) {
        return run_zyn(folder, joined({"-initbreak", "0xfce2"}, arguments), {.input = "quit\n"});
    };
    const std::string bz2 = "`bzip2' cannot unpack it";
    const struct {
        run_result result;
        std::string log;                    // the log file that the run was given
        std::vector<std::string> said_once; // on the terminal, and in the log when there is one
        std::vector<std::string> unsaid;    // on the terminal
    } cases[] = {
        {zyn({"-8", "missing.d64"}),
         "",
         {"Cannot attach disk image `missing.d64' to unit 8. No such file or directory."},
         {"Cannot open file"}},
        {zyn({"-8", "bad.d64.bz2"}), "", {bz2}, {"Cannot open file"}},
        {zyn({"-logfile", "bz2.log", "-8", "bad.d64.bz2"}),
         "bz2.log",
         {"Cannot attach disk image `bad.d64.bz2' to unit 8. `bzip2' cannot unpack it", "ZFile: Error - Cannot unpack"},
         {}},
        {zyn({"-config", "bad.cfg"}),
         "",
         {"bad.cfg: Invalid resource specification at line 2.", "The file was not used"},
         {}},
        {zyn({"-logfile", "cfg.log", "-config", "bad.cfg"}),
         "cfg.log",
         {"bad.cfg: Invalid resource specification at line 2.", "The file was not used"},
         {}},
        {zyn({"-logfile", "rom.log", "-kernal", folder.path("start.rom")}),
         "rom.log",
         {"two bytes too large - removing assumed start address."},
         {}},
        {run_tarvo(folder, {"bad.d64.bz2"}, "quit\n"), "", {bz2}, {"Cannot open file `bad.d64.bz2'.\n"}},
        {run_tarvo(folder, {}, "attach bad.d64.bz2\nquit\n"), "", {bz2}, {"Invalid image."}},
    };
    for (const auto &[result, log, said_once, unsaid] : cases) {
        const std::string terminal = result.err + result.out;
        for (const std::string &said : said_once) {
            if (!said.starts_with("ZFile")) {
                EXPECT_EQ(count_of(terminal, said), 1u) << said << "\n" << terminal;
            }
            if (!log.empty()) {
                EXPECT_EQ(count_of(folder.read_text(log), said), 1u) << said << "\n" << folder.read_text(log);
            }
        }
        for (const std::string &part : unsaid)
            EXPECT_THAT(terminal, testing::Not(HasSubstr(part)));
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
