// Drawing text cells: each form on a few known cells, and the vector form against the plain one on random cells and
// every span of columns.
#include "support/vector_forms.h"
#include "video/vicii/text_cells.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int guard = 16; // bytes on either side of the line that no form may touch

std::vector<uint8_t> drawn(const vicii_text_cell_forms &forms, const raster_cells &cells, int first, int last)
{
    std::vector<uint8_t> line(8 * raster_columns + 2 * guard, 0x5a);
    forms.draw(cells, first, last, line.data() + guard);
    return line;
}

// Each form of drawing.
class vicii_text_cell_form : public vector_form_test
{
protected:
    static const vicii_text_cell_forms &forms()
    {
        return GetParam() == vector_form::plain ? vicii_text_cells_plain : vicii_text_cells_avx2;
    }
};

INSTANTIATE_TEST_SUITE_P(by, vicii_text_cell_form, testing::Values(vector_form::plain, vector_form::avx2),
                         vector_form_test_name);

// The vector forms, against the plain one.
class vicii_text_cell_vector_form : public vicii_text_cell_form
{
};

INSTANTIATE_TEST_SUITE_P(by, vicii_text_cell_vector_form, testing::Values(vector_form::avx2), vector_form_test_name);

TEST_P(vicii_text_cell_vector_form, draw_every_span_of_random_cells_as_the_plain_form)
{
    std::mt19937 random{20};
    for (int round = 0; round < 8; round++) {
        // Whole bytes, not only the colours of the chip, so that no stray bit goes unnoticed.
        raster_cells cells;
        cells.backgrounds[0] = uint8_t(random());
        for (int column = 0; column < raster_columns; column++) {
            cells.graphics[column] = uint8_t(random());
            cells.colors[column] = uint8_t(random());
        }
        // An empty span as well, where the first column is past the last.
        for (int first = 0; first < raster_columns; first++) {
            for (int last = first - 1; last < raster_columns; last++) {
                const std::vector<uint8_t> plain = drawn(vicii_text_cells_plain, cells, first, last);
                ASSERT_EQ(drawn(forms(), cells, first, last), plain)
                    << "round " << round << ", columns " << first << " to " << last;
            }
        }
    }
}

TEST_P(vicii_text_cell_form, show_the_colour_on_set_bits_and_the_background_on_clear_ones)
{
    raster_cells cells;
    cells.backgrounds[0] = 6;
    cells.graphics = {0b1100'0001, 0b0011'1100, 0xff, 0x00, 0xff};
    cells.colors = {1, 14, 2, 3, 4};
    // Bit 7 is the leftmost pixel; the fifth cell lies past the last column drawn and keeps the filler.
    std::vector<uint8_t> expected;
    for (const char digit : std::string{"11666661"} + "66eeee66" + "22222222" + "66666666")
        expected.push_back(uint8_t(std::stoi(std::string{digit}, nullptr, 16)));
    expected.resize(expected.size() + 8, 0x5a);
    const std::vector<uint8_t> line = drawn(forms(), cells, 0, 3);
    EXPECT_EQ(std::vector<uint8_t>(line.begin() + guard, line.begin() + guard + 40), expected);
}

} // namespace
