/*
 * Prints short byte strings on an MPS-803 and compares the rows of dots that come out. The bench's
 * ROM has a single dot in each "A", so the column of a star tells where a character was placed.
 */
#include "printer/bench.h"

#include <gmock/gmock.h>

using namespace std::string_literals;
using testing::ElementsAre;

TEST(mps803, places_text_by_its_control_codes)
{
    // A character is 6 dots wide: position 10 is dot 60, while the two-byte dot address 1, 44 is
    // 256 + 44 = 300. In the last case the first "A" comes from the other set, which has nothing
    // in the top row.
    const struct {
        std::string bytes;
        std::string top_row;
    } cases[]{
        {"AA", "*     *"},
        {"\016AA\017", "**          **"},
        {"\022A\222", " *****"},
        {"\02010A", std::string(60, ' ') + "*"},
        {"\020 2A", std::string(12, ' ') + "*"},
        {"\020-1AA", "*"},
        {"\033\020\001\054A", std::string(300, ' ') + "*"},
        {"\221A\021A", "      *"},
    };
    const printer_bench bench("mps803");
    for (const auto &[bytes, top_row] : cases) {
        const size_t top = bench.rows().size();
        bench.print(bytes + "\r");
        ASSERT_EQ(bench.rows().size(), top + 10);
        EXPECT_EQ(bench.rows()[top], top_row) << testing::PrintToString(bytes);
    }
}

TEST(mps803, secondary_address_7_selects_the_second_set_and_a_full_line_prints_itself)
{
    const printer_bench bench("mps803", 7);
    // These 80 characters fill the 480 dots exactly, and the line is held until one more arrives.
    bench.print("A" + std::string(79, ' '));
    EXPECT_TRUE(bench.rows().empty());
    bench.print(" ");
    EXPECT_THAT(bench.rows(), ElementsAre("", "", "", "", "", "", "     *", "", "", ""));
}

TEST(mps803, repeats_bit_image_columns_once_and_does_not_run_the_count_as_a_code)
{
    const printer_bench bench("mps803");
    // The count 13 is also the carriage return, which would end the line here. The \301 fills
    // columns 2 to 15 and the \210 lands in column 16. Bit image mode is on again at the return,
    // so the line is 7 rows high, not 10.
    bench.print("\010\377\377\032\015\301\017\010\210\017\010\r");
    const std::string edge(16, '*');
    EXPECT_THAT(bench.rows(), ElementsAre(edge, "**", "**", "**" + std::string(14, ' ') + "*", "**", "**", edge));
}

TEST(mps803, survives_random_bytes)
{
    const printer_bench bench("mps803");
    bench.print(text_of(test_pattern(100000)));
    EXPECT_THAT(bench.rows(), testing::Each(testing::SizeIs(testing::Le(480u))));
}
