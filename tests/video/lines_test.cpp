// The vector forms of the renderers' inner loops against the plain forms, on random lines.
#include "support/vector_forms.h"
#include "video/color.h"
#include "video/render/lines.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

constexpr int margin = 2; // that the PAL decoder reads on either side

struct random_lines {
    // The fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 random{64};

    int below(int limit) { return int(random() % unsigned(limit)); }

    // Mostly colours of the VIC-II, in runs as on a screen, with now and then another index.
    std::vector<uint8_t> indices(int count)
    {
        std::vector<uint8_t> line(count);
        // The inner loop is what advances x. One run in twenty takes its index from all 256, the
        // others from 0 to 15. A run is 1 to 12 pixels long and is cut off at the end of the line.
        for (int x = 0; x < count;) {
            const uint8_t color = uint8_t(below(20) ? below(16) : below(256));
            for (int run = 1 + below(12); run-- && x < count;)
                line[x++] = color;
        }
        return line;
    }

    // Both ends are included: -40000 to 40000 gives 80001 values. The span is worked out in 64
    // bits because 0x7fffffff + 1 would overflow an int.
    void fill(auto &table, int64_t low, int64_t high)
    {
        for (auto &value : table)
            value = decltype(+value)(low + int64_t(random() % uint64_t(high - low + 1)));
    }
};

// A decoded line's three planes, as output table indices.
struct planes {
    explicit planes(int count) : red(count), green(count), blue(count) {}

    // The result points into the three vectors, so this object must outlive every use of it.
    video_pal_line line() { return {red.data(), green.data(), blue.data()}; }
    bool operator==(const planes &) const = default;

    std::vector<int32_t> red, green, blue;
};

// Each vector form against the plain form.
class video_lines_form : public vector_form_test
{
protected:
    static const video_line_forms &forms() { return video_lines_of(GetParam()); }

    static std::vector<uint8_t> render(void (*map)(const uint32_t *, const uint8_t *, uint8_t *, int),
                                       const uint32_t *colors, const std::vector<uint8_t> &source, int width)
    {
        // The four bytes after the line should keep the value 0x5a. As the whole target is
        // compared, a form that writes into them is caught, at width 0 too.
        std::vector<uint8_t> target(4 * width + 4, 0x5a);
        map(colors, source.data(), target.data(), width);
        return target;
    }

    // Each test runs in a new fixture, so the sequence starts again from the seed and both vector
    // forms get the same input.
    random_lines random;
};

INSTANTIATE_TEST_SUITE_P(by, video_lines_form, testing::Values(vector_form::avx2, vector_form::avx512),
                         vector_form_test_name);

TEST_P(video_lines_form, map_palette_indices_alike)
{
    std::array<uint32_t, 256> colors;
    random.fill(colors, 0, 0x7fffffff);
    // Widths such as 7, 9, 31 and 63 leave pixels over after whole vectors of 8 or 16, while 8, 32
    // and 384 leave none.
    for (int width : {0, 1, 7, 8, 9, 31, 32, 63, 384, 403}) {
        const std::vector<uint8_t> source = random.indices(width);
        EXPECT_EQ(render(forms().map, colors.data(), source, width),
                  render(video_lines_plain.map, colors.data(), source, width))
            << width;
    }
}

TEST_P(video_lines_form, decode_pal_alike_at_every_weight_and_chroma)
{
    video_color_tables tables;
    random.fill(tables.luma_side, 0, 64 * 511 * 256);
    random.fill(tables.luma_center, 0, 256 * 511 * 256);
    // Chroma of the usual size, of the largest that settings give, and beyond what 32 bits hold.
    for (int chroma : {40'000, 160'000, 3'000'000}) {
        random.fill(tables.even_lines.u, -chroma, chroma);
        random.fill(tables.even_lines.v, -chroma, chroma);
        for (int weight : {32, -8, -26, -56}) {
            for (int columns : {1, 8, 13, 24, 31, 385}) {
                const std::vector<uint8_t> source = random.indices(columns + 2 * margin);
                // Each column has two sums, kept in two halves of the vector. They start between
                // -4 * chroma and 4 * chroma - 1.
                std::vector<int32_t> delay(2 * columns);
                for (int32_t &sum : delay)
                    sum = random.below(8 * chroma) - 4 * chroma;
                // The plain form overwrites delay, so the vector form needs this copy to begin
                // with the same sums.
                const std::vector<int32_t> before = delay;
                planes plain(columns);
                const auto decode = [&](void (*form)(const video_pal_decode_job &),
                                        const std::vector<int32_t> &previous, std::vector<int32_t> &sums,
                                        planes &colors) {
                    // The source pointer starts margin pixels into the line, which keeps the
                    // decoder's reads on either side of the columns within the vector.
                    form({source.data() + margin, columns, &tables, &tables.even_lines, weight, previous.data(),
                          previous.data() + columns, sums.data(), sums.data() + columns, colors.line()});
                };
                // The plain form replaces the sums before in place, the vector form writes them elsewhere.
                decode(video_lines_plain.pal_decode, delay, delay, plain);
                std::vector<int32_t> vector_sums(2 * columns);
                planes vector(columns);
                decode(forms().pal_decode, before, vector_sums, vector);
                EXPECT_TRUE(plain == vector) << chroma << ' ' << weight << ' ' << columns;
                // The sums are the second output of a decode; the colours alone could agree while
                // these differ.
                EXPECT_EQ(delay, vector_sums) << chroma << ' ' << weight << ' ' << columns;
            }
        }
    }
}

TEST_P(video_lines_form, double_and_store_pal_lines_alike)
{
    video_output_table table;
    for (auto *component : {&table.red, &table.green, &table.blue})
        random.fill(*component, 0, 0x7fffffff);

    for (int columns : {1, 8, 9, 12, 17, 31, 200}) {
        // The source has one column more than is doubled: for 12 columns it holds 13 and the
        // doubled planes hold 24.
        planes source(columns + 1), plain(2 * columns);
        // About three columns in four repeat the one to their left, or take 0 in the first column.
        // The others draw a new index below the size of the output table.
        for (auto *plane : {&source.red, &source.green, &source.blue}) {
            // Runs of one value, so that blocks of one colour come up as well.
            for (size_t x = 0; x < plane->size(); x++)
                (*plane)[x] = random.below(4) ? (x ? (*plane)[x - 1] : 0) : random.below(video_output_table::size);
        }
        video_lines_plain.pal_double(source.line(), plain.line(), columns);
        const int width = 2 * columns;
        std::vector<uint8_t> plain_pixels(4 * width), plain_mixed(4 * columns);
        video_lines_plain.pal_store(table, plain.line(), plain_pixels.data(), width);
        video_lines_plain.pal_store_mixed(table, source.line(), plain.line(), plain_mixed.data(), columns);

        planes vector(2 * columns);
        forms().pal_double(source.line(), vector.line(), columns);
        // A mismatch ends the test here. The stores below read the plain form's planes for both
        // forms, so that they are judged apart from the doubling.
        ASSERT_TRUE(plain == vector) << columns;
        std::vector<uint8_t> pixels(4 * width), mixed(4 * columns);
        forms().pal_store(table, plain.line(), pixels.data(), width);
        EXPECT_EQ(plain_pixels, pixels) << columns;
        forms().pal_store_mixed(table, source.line(), plain.line(), mixed.data(), columns);
        EXPECT_EQ(plain_mixed, mixed) << columns;
    }
}

} // namespace
