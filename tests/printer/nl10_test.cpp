/*
 * Checks where an NL-10 puts its dots, first within a line and then down the page. The bench's ROM
 * gives its letters one dot each, so a printed line can be reduced to a short list of positions
 * and compared with the expected one. All cases of a test share one printer, so each begins with a
 * reset and must leave the paper where the next can count rows from.
 */
#include "printer/bench.h"

#include <gmock/gmock.h>

#include <array>

using namespace std::string_literals;

namespace
{

// A page holds 66 lines of 48 rows, 3168, and 4 rows more, two of which lie above the first line.
constexpr size_t page_height = 3172;
constexpr size_t line_height = 48;
const std::string reset = "\033@";
const std::string standard_mode = "\033]1";

using dot_list = std::vector<std::array<int, 2>>;

// Dots of both shapes are three rows tall and have their first pixel at the dot's position.
dot_list dots_of(std::span<const std::string> printed)
{
    // Works on a copy, since a dot is blanked out once it is counted. The two extra rows let a dot
    // on the last row be blanked at full height.
    std::vector<std::string> rows(printed.begin(), printed.end());
    rows.resize(rows.size() + 2);
    dot_list dots;
    for (size_t y = 0; y < printed.size(); y++) {
        // Dots are listed row by row and from left to right within a row, and the expected lists
        // must keep that order. The blanking starts one pixel left of the dot, so x must be at
        // least 1; the paper's margin makes it 16 or more.
        for (size_t x; (x = rows[y].find('*')) != std::string::npos;) {
            dots.push_back({int(x), int(y)});
            for (std::string &row : std::span{rows}.subspan(y, 3)) {
                row.resize(std::max(row.size(), x + 2), ' ');
                row.replace(x - 1, 3, "   ");
            }
        }
    }
    return dots;
}

} // namespace

TEST(nl10, puts_its_dots_where_the_codes_say)
{
    // Each letter is an attribute byte and 11 columns. The needles are 4 rows apart, so 0x40, the
    // second from the top, prints at row 4 and 0x20 at row 8.
    const std::string download = "\033&\0AB\x8b\x40"s + std::string(10, 0) + "\x8b\x20\x20" + std::string(9, 0);
    // The first column is at 16 and a pica character is 30 wide, so position 12 is 16 + 12 * 30 =
    // 376. Dot addresses count in steps of 5: 100 gives 516. Condensed characters are 17.5 wide,
    // which puts the second at 34 and the third at 51.
    const struct {
        const char *name;
        std::string bytes;
        dot_list dots;
    } cases[]{
        {"pica", "AA", {{16, 0}, {46, 0}}},
        {"second set, descender", "\021A\221", {{16, 4}}},
        {"elite", "\033MAA", {{16, 0}, {41, 0}}},
        {"condensed", standard_mode + "\017AAA", {{16, 0}, {34, 0}, {51, 0}}},
        {"expanded", "\016AA", {{16, 0}, {21, 0}, {76, 0}, {81, 0}}},
        {"emphasized", "\033EA", {{16, 0}, {19, 0}}},
        {"subscript", "\033S1A", {{16, 16}}},
        {"double size", "\033h\001A", {{16, 0}, {21, 0}, {16, 4}, {21, 4}}},
        {"lower half", "\033h\005A", {}},
        {"proportional", "\033p1AA", {{16, 0}, {31, 0}}},
        {"underline", "\033M\033-1 ", {{17, 32}, {21, 32}, {25, 32}, {29, 32}, {33, 32}, {37, 32}}},
        {"NLQ, roman and italic", "\033x1A\0334A", {{16, 2}, {49, 2}}},
        {"position", "\02012A\033\020\0\144A"s, {{376, 0}, {516, 0}}},
        {"left margin", "\033l\002A", {{76, 0}}},
        {"tabs and back space", standard_mode + "\tA\033D\024\0\t\bA"s, {{256, 0}, {586, 0}}},
        {"bit image", "\033K\003\0\200\200\001A"s, {{16, 0}, {21, 0}, {31, 0}, {26, 28}}},
        {"empty bit image", "\033K\0\0A"s, {{16, 0}}},
        {"CBM bit image", "\010\201\032\002\202\017", {{16, 0}, {21, 4}, {26, 4}}},
        {"reverse bit image", "\033\022\376\017", {{16, 0}}},
        {"quoted code", "\"\223", {{46, 0}, {76, 0}}},
        {"macro", "\033+A\036\033+\001xA", {{16, 0}, {46, 0}}},
        {"macro that calls itself", "\033+A\033+\001x\036\033+\001x", {{16, 0}}},
        {"download outlives a reset", download + "A" + reset + "\033%1\0AB"s, {{16, 4}, {46, 8}}},
        {"copy of the ROM", "\033:\0\0\0\033%1\0A"s, {{16, 0}}},
    };
    const printer_bench bench("nl10");
    // Moves past the blank rows at the top of the page, so that row 0 of each case is the top
    // needle. The cases together stay within this one page.
    bench.print("\r");
    for (const auto &[name, bytes, dots] : cases) {
        const size_t top = bench.rows().size();
        bench.print(reset + "\033]0" + bytes + "\r");
        ASSERT_EQ(bench.rows().size(), top + line_height) << name;
        EXPECT_EQ(dots_of(std::span{bench.rows()}.subspan(top)), dots) << name;
    }
}

TEST(nl10, moves_the_paper_by_lines_margins_and_tabs)
{
    // Line n, counted from 0, has its top needle at row 48 * n + 2. A fine feed is a 36th of a
    // line: 9 of them make 12 rows, and 2 + 12 = 14. Settings beyond the page must neither hang
    // nor lose the "A".
    const struct {
        const char *name;
        std::string bytes;
        size_t pages;
        int row; // of the "A" that follows, on the last page
    } cases[]{
        {"line feeds", "\n\n", 1, 98},
        {"a full page", std::string(66, '\n') + "\n", 2, 50},
        {"form feed on the last line", std::string(65, '\n') + "\f\n", 2, 50},
        {"right margin", "\033Q\002  ", 1, 50},
        {"one fine feed", "\033J\011", 1, 14},
        {"top margin", "\033r\003", 1, 146},
        {"bottom margin", "\223" + std::string(61, '\n'), 2, 50},
        {"vertical tab", "\033B\005\0\013"s, 1, 194},
        {"top margin beyond the page", "\033r\377\n", 1, 50},
        {"vertical tab beyond the page", "\033B\377\0\013\n"s, 2, 50},
        {"bottom margin without line spacing", "\n\223\0333\0\n"s, 1, 50},
    };
    const printer_bench bench("nl10");
    for (const auto &[name, bytes, pages, row] : cases) {
        const size_t top = bench.rows().size();
        bench.print(reset + bytes + "A\f");
        ASSERT_EQ(bench.rows().size(), top + pages * page_height) << name;
        EXPECT_EQ(dots_of(std::span{bench.rows()}.last(page_height)), (dot_list{{16, row}})) << name;
        // Takes back the bottom margin, then fills up a page left unfinished, as the next case
        // counts in whole pages from its top.
        bench.print("\033O");
        if (bench.rows().size() % page_height != 0)
            bench.print("\f");
    }
}

TEST(nl10, survives_random_commands)
{
    const printer_bench bench("nl10");
    const byte_vector noise = test_pattern(4000);
    // Each group of four bytes is one command and three bytes that may serve as its arguments.
    for (size_t i = 0; i < noise.size(); i += 4) {
        // Long bit images would swallow the rest.
        const char command = char(noise[i] % 128);
        if (std::string_view("*KLYZ").find(command) == std::string_view::npos)
            bench.print("\033"s + command);
        bench.print(text_of(noise).substr(i + 1, 3));
    }
    EXPECT_THAT(bench.rows(), testing::Each(testing::SizeIs(testing::Le(2432u))));
}
