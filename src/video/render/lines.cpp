/*
 * Turns lines of palette indices into 32-bit pixels, either straight through a colour table or in
 * the PAL steps: decode to red, green and blue table indices, double the width if wanted, then
 * store one line or the mean of two. Each step has a plain loop that takes any index, and vector
 * loops that take blocks of pixels and hand the remainder to a narrower form. Register tables hold
 * 16 entries, so blocks with higher indices go back to the plain code. No state is kept here: the
 * chroma sums that link one line to the next belong to the caller, so lines must be decoded in
 * order. Callers reach the loops through the function tables at the end.
 */
#include "video/render/lines.h"

#include "video/color.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards the vector forms and their tables below; without it, the names of the vector tables stand
// for copies of the plain one.
#define VIDEO_LINES_X86 1
#endif

namespace
{

// x counts pixels, not bytes. The copy works at any alignment and writes the value in the
// processor's byte order, which on x86 puts the least significant byte first.
void store32(uint8_t *target, int x, uint32_t value)
{
    std::memcpy(target + 4 * x, &value, sizeof value);
}

// Copies instead of casting the pointer, since the pixels may start at any address. All eight
// bytes must be readable.
uint64_t load64(const uint8_t *bytes)
{
    uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The VIC-II has 16 colours; the vector forms look them up in registers and leave other indices to the plain form.
constexpr int register_colors = 16;
// Masks the upper four bits of eight indices at once: 0x0f gives 0 and stays in the registers,
// 0x10 gives a bit and sends its block to the plain form.
constexpr uint64_t beyond_register_colors = 0xf0f0'f0f0'f0f0'f0f0;

// Takes any index from 0 to 255, so colors needs an entry for each index that occurs. A width of 0
// stores nothing, which lets the vector forms call it for an empty remainder.
void map_plain(const uint32_t *colors, const uint8_t *source, uint8_t *target, int width)
{
    for (int x = 0; x < width; x++)
        store32(target, x, colors[source[x]]);
}

// The colours are in fixed point, 16 bits of fraction.
int32_t component(int64_t value)
{
    // The largest value whose whole part is still a table index. Clamping to it keeps the later
    // unchecked look-ups within the output table.
    constexpr int64_t limit = (video_output_table::size << 16) - 1;
    return int32_t(std::clamp<int64_t>(value, 0, limit) >> 16);
}

// The luminance is blurred over three pixels and the chroma summed over four. Its difference to the line before
// cancels the error in the colour carrier's phase, and its sum would give the plain colour.
void decode_columns(const video_pal_decode_job &job, int first, int end)
{
    const video_color_tables &tables = *job.tables;
    const video_color_tables::chroma &chroma = *job.chroma;
    const int64_t weight = job.weight;

    // The first sum is taken whole and then slides along the line, so decoding can start at any
    // column and gives the same sums there as a run from 0.
    int sum_u = video_pal_chroma_sum(chroma.u, job.source + first);
    int sum_v = video_pal_chroma_sum(chroma.v, job.source + first);
    for (int x = first; x < end; x++) {
        const uint8_t *pixel = job.source + x;
        const int luma = tables.luma_center[pixel[0]] + tables.luma_side[pixel[-1]] + tables.luma_side[pixel[1]];
        // The sums of the line before must be read ahead of the two stores below, because both may
        // be the same arrays. The product is in 64 bits, so it needs no range check on the tables.
        const int64_t u = (sum_u - job.previous_u[x]) * weight;
        const int64_t v = (sum_v - job.previous_v[x]) * weight;
        job.sums_u[x] = sum_u;
        job.sums_v[x] = sum_v;
        job.colors.red[x] = component(luma + v);
        // Green loses 130/256 of v and 50/256 of u, about 0.51 and 0.20. The shift comes after the
        // addition, so only one rounding takes place; the vector form has to round in the same
        // spot.
        job.colors.green[x] = component(luma - ((130 * v + 50 * u) >> 8));
        job.colors.blue[x] = component(luma + u);
        // Moves the window one pixel on: for x it covers x - 2 to x + 1, for x + 1 it covers x - 1
        // to x + 2. On the last column this reads the second pixel past the end, though no sum
        // that is used needs it.
        sum_u += chroma.u[pixel[2]] - chroma.u[pixel[-2]];
        sum_v += chroma.v[pixel[2]] - chroma.v[pixel[-2]];
    }
}

void pal_decode_plain(const video_pal_decode_job &job)
{
    decode_columns(job, 0, job.columns);
}

// Rounds down, so the mean of 3 and 4 is 3. The vector means must round alike to give the same
// bytes.
int32_t mean(int32_t a, int32_t b)
{
    return (a + b) >> 1;
}

// Reads one source pixel past columns, since the last pixel of the doubled line lies between it
// and the last column.
void pal_double_plain(video_pal_line source, video_pal_line doubled, int columns)
{
    for (int32_t *video_pal_line::*plane : {&video_pal_line::red, &video_pal_line::green, &video_pal_line::blue}) {
        const int32_t *from = source.*plane;
        int32_t *to = doubled.*plane;
        for (int x = 0; x < columns; x++) {
            to[2 * x] = from[x];
            to[2 * x + 1] = mean(from[x], from[x + 1]);
        }
    }
}

// The indices are not checked; they have to come from a decode, which clamps them, or from means
// of such values.
uint32_t screen_value(const video_output_table &table, int32_t red, int32_t green, int32_t blue)
{
    return table.red[red] | table.green[green] | table.blue[blue];
}

void pal_store_plain(const video_output_table &table, video_pal_line colors, uint8_t *target, int width)
{
    for (int x = 0; x < width; x++)
        store32(target, x, screen_value(table, colors.red[x], colors.green[x], colors.blue[x]));
}

// Averages the table indices before the look-up, not the finished screen values, whose packed
// components would carry into one another.
void pal_store_mixed_plain(const video_output_table &table, video_pal_line above, video_pal_line below, uint8_t *target,
                           int width)
{
    for (int x = 0; x < width; x++)
        store32(target, x,
                screen_value(table, mean(above.red[x], below.red[x]), mean(above.green[x], below.green[x]),
                             mean(above.blue[x], below.blue[x])));
}

#ifdef VIDEO_LINES_X86

// A table of 16 values in two registers.
struct register_table {
    __m256i low;
    __m256i high;
};

// Reads entries 0 to 15 only, of an array or through a pointer, whatever the length of the whole
// table.
[[gnu::target("avx2")]] register_table load_table(const auto &table)
{
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(&table[0])),
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&table[8]))};
}

// The permute uses only the lowest three bits of an index, so 10 picks entry 2 of both registers,
// and the comparison with 7 then takes the one from high, entry 10. An index of 16 would wrap to
// entry 8, which is why callers test the block first.
[[gnu::target("avx2")]] __m256i look_up(const register_table &table, __m256i indices)
{
    const __m256i high = _mm256_cmpgt_epi32(indices, _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(table.low, indices),
                              _mm256_permutevar8x32_epi32(table.high, indices), high);
}

// Widens eight neighbouring indices to one per 32-bit lane, without sign, as the permutes and the
// comparison need them.
[[gnu::target("avx2")]] __m256i indices_at(const uint8_t *pixels)
{
    return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(load64(pixels))));
}

[[gnu::target("avx2")]] __m256i load8(const int32_t *values)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values));
}

[[gnu::target("avx2")]] void store8(int32_t *values, __m256i vector)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(values), vector);
}

// Each of the four bytes of the 16 colours as a table for byte shuffles, in both halves of the register.
struct byte_tables {
    __m256i byte[4];
};

[[gnu::target("avx2")]] byte_tables load_byte_tables(const uint32_t *colors)
{
    byte_tables tables;
    for (int byte = 0; byte < 4; byte++) {
        std::array<uint8_t, register_colors> table;
        // The multiplication binds before the shift, so byte 0 is the least significant one of the
        // colour and ends up first in memory.
        for (int color = 0; color < register_colors; color++)
            table[color] = uint8_t(colors[color] >> 8 * byte);
        // The byte shuffle looks up each half of the register in that same half of the table, so
        // both halves need all 16 entries.
        tables.byte[byte] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table.data())));
    }
    return tables;
}

// 32 pixels: each byte plane of their colours is looked up at once, then the planes are woven into whole colours. The
// weaving stays within each half of the register, so the halves are put back in order at the end.
[[gnu::target("avx2")]] int map_32_avx2(const uint32_t *colors, const uint8_t *source, uint8_t *target, int width)
{
    // Returns how many pixels are done, a multiple of 32; the caller continues from there.
    const byte_tables tables = load_byte_tables(colors);
    const __m256i beyond = _mm256_set1_epi64x(int64_t(beyond_register_colors));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + x));
        // The test yields 1 when no masked bit is set. One index above 15 is enough to send the
        // whole block of 32 to the plain loop, after which the vector loop resumes.
        if (!_mm256_testz_si256(indices, beyond)) {
            map_plain(colors, source + x, target + 4 * x, 32);
            continue;
        }
        __m256i planes[4];
        for (int byte = 0; byte < 4; byte++)
            planes[byte] = _mm256_shuffle_epi8(tables.byte[byte], indices);
        // Pairs bytes 0 and 1 of the colours, then 2 and 3. As the unpacking works in halves, the
        // low results hold pixels 0 to 7 and 16 to 23, the high ones 8 to 15 and 24 to 31.
        const __m256i low_01 = _mm256_unpacklo_epi8(planes[0], planes[1]);
        const __m256i high_01 = _mm256_unpackhi_epi8(planes[0], planes[1]);
        const __m256i low_23 = _mm256_unpacklo_epi8(planes[2], planes[3]);
        const __m256i high_23 = _mm256_unpackhi_epi8(planes[2], planes[3]);
        // Joins the pairs into whole colours: the quarters hold pixels 0-3 and 16-19, 4-7 and
        // 20-23, 8-11 and 24-27, 12-15 and 28-31.
        const __m256i quarters[4]{_mm256_unpacklo_epi16(low_01, low_23), _mm256_unpackhi_epi16(low_01, low_23),
                                  _mm256_unpacklo_epi16(high_01, high_23), _mm256_unpackhi_epi16(high_01, high_23)};
        // 0x20 joins the lower halves of two quarters and 0x31 the upper ones, which gives pixels
        // 0-7, 8-15, 16-23 and 24-31 in turn.
        const __m256i ordered[4]{_mm256_permute2x128_si256(quarters[0], quarters[1], 0x20),
                                 _mm256_permute2x128_si256(quarters[2], quarters[3], 0x20),
                                 _mm256_permute2x128_si256(quarters[0], quarters[1], 0x31),
                                 _mm256_permute2x128_si256(quarters[2], quarters[3], 0x31)};
        for (int part = 0; part < 4; part++)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + 4 * (x + 8 * part)), ordered[part]);
    }
    return x;
}

// A width of 45 runs as 32 pixels by byte planes, 8 by the register table and 5 in the plain loop.
[[gnu::target("avx2")]] void map_avx2(const uint32_t *colors, const uint8_t *source, uint8_t *target, int width)
{
    const register_table table = load_table(colors);
    int x = map_32_avx2(colors, source, target, width);
    for (; x + 8 <= width; x += 8) {
        if (load64(source + x) & beyond_register_colors) {
            map_plain(colors, source + x, target + 4 * x, 8);
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + 4 * x), look_up(table, indices_at(source + x)));
    }
    map_plain(colors, source + x, target + 4 * x, width - x);
}

// The vector form computes in 32 bits. Each chroma sum and difference fits in them, as does the final colour; the
// chroma's product with the weight before the shift may not, so it is split into the part that the shift keeps
// whole and the rest: (a * w) >> 8 = (a >> 8) * w + ((a & 255) * w >> 8).
constexpr int largest_exact_chroma = 1 << 20;

// With entries below 2^20 a sum of four stays below 2^22. If the sums of the line before keep to
// the same range, a difference stays below 2^23, and 130 + 50 times that is about 1.51e9, still
// within 32 bits. Entries from 16 on need no test, as blocks that use them are decoded in 64 bits.
bool chroma_fits(const video_color_tables::chroma &chroma)
{
    const auto fits = [](int value) { return value > -largest_exact_chroma && value < largest_exact_chroma; };
    return std::all_of(chroma.u.begin(), chroma.u.begin() + register_colors, fits) &&
           std::all_of(chroma.v.begin(), chroma.v.begin() + register_colors, fits);
}

// The counterpart of video_pal_chroma_sum for eight pixels. Each lane adds its four entries
// afresh, as a sliding sum would make each lane wait for the one before.
[[gnu::target("avx2")]] __m256i chroma_sum(const register_table &table, __m256i left2, __m256i left, __m256i center,
                                           __m256i right)
{
    return _mm256_add_epi32(_mm256_add_epi32(look_up(table, left2), look_up(table, left)),
                            _mm256_add_epi32(look_up(table, center), look_up(table, right)));
}

// The chroma sums and colours of a run of pixels from their luminance and chroma sums, in as many lanes as the vector
// form has. Clang takes the vector size only in this older spelling of the attribute, not in a using.
typedef int32_t lanes8 __attribute__((vector_size(32)));
typedef int32_t lanes16 __attribute__((vector_size(64)));

// Vectors pass by reference: these are built for the base processor, and inlined into the vector forms.
template <typename lanes>
[[gnu::always_inline]] inline void store_component(int32_t *target, const lanes &value)
{
    // Negative values become 0 before the shift and large ones are cut after it, where component
    // clamps first. Both orders give the same index: size << 16 shifts to size and is cut to size
    // - 1.
    constexpr int32_t largest = video_output_table::size - 1;
    const lanes positive = value < 0 ? 0 : value;
    const lanes shifted = positive >> 16;
    const lanes component = shifted > largest ? largest : shifted;
    std::memcpy(target, &component, sizeof component);
}

// Does what the loop body of decode_columns does, for a whole vector, and must give the same bits,
// since the two alternate within a line.
template <typename lanes>
[[gnu::always_inline]] inline void store_colors(const video_pal_decode_job &job, int x, const lanes &luma,
                                                const lanes &sum_u, const lanes &sum_v)
{
    lanes previous_u, previous_v;
    // Both previous sums are loaded before the new ones are stored, since the arrays may be the
    // same.
    std::memcpy(&previous_u, job.previous_u + x, sizeof previous_u);
    std::memcpy(&previous_v, job.previous_v + x, sizeof previous_v);
    std::memcpy(job.sums_u + x, &sum_u, sizeof sum_u);
    std::memcpy(job.sums_v + x, &sum_v, sizeof sum_v);
    const lanes delta_u = sum_u - previous_u;
    const lanes delta_v = sum_v - previous_v;
    const lanes u = delta_u * job.weight;
    const lanes v = delta_v * job.weight;
    const lanes mix = delta_v * 130 + delta_u * 50;
    // With a mix of 1000 and a weight of 32 this is 3 * 32 + (232 * 32 >> 8) = 96 + 29 = 125, the
    // same as 32000 >> 8. For -1000 it is -4 * 32 + (24 * 32 >> 8) = -125, so negative values
    // round down as in the plain form.
    const lanes shifted_mix = (mix >> 8) * job.weight + (((mix & 255) * job.weight) >> 8);
    store_component(job.colors.red + x, luma + v);
    store_component(job.colors.green + x, luma - shifted_mix);
    store_component(job.colors.blue + x, luma + u);
}

[[gnu::target("avx2")]] void pal_decode_avx2(const video_pal_decode_job &job)
{
    // Tested once per job, as the tables do not change within a line; a table out of range sends
    // the whole line to the 64-bit arithmetic.
    if (!chroma_fits(*job.chroma))
        return pal_decode_plain(job);
    const register_table luma_side = load_table(job.tables->luma_side);
    const register_table luma_center = load_table(job.tables->luma_center);
    const register_table chroma_u = load_table(job.chroma->u);
    const register_table chroma_v = load_table(job.chroma->v);

    int x = 0;
    for (; x + 8 <= job.columns; x += 8) {
        const uint8_t *pixel = job.source + x;
        // The two loads cover x - 2 to x + 5 and x + 1 to x + 8, which together are all the pixels
        // that these eight columns look up, neighbours included.
        if ((load64(pixel - 2) | load64(pixel + 1)) & beyond_register_colors) {
            // Stores the same chroma sums as the vector code would, so the next line can take its
            // differences whichever way a block was decoded.
            decode_columns(job, x, x + 8);
            continue;
        }
        const __m256i left2 = indices_at(pixel - 2);
        const __m256i left = indices_at(pixel - 1);
        const __m256i center = indices_at(pixel);
        const __m256i right = indices_at(pixel + 1);
        const __m256i luma = _mm256_add_epi32(look_up(luma_center, center),
                                              _mm256_add_epi32(look_up(luma_side, left), look_up(luma_side, right)));
        const __m256i sum_u = chroma_sum(chroma_u, left2, left, center, right);
        const __m256i sum_v = chroma_sum(chroma_v, left2, left, center, right);
        store_colors(job, x, lanes8(luma), lanes8(sum_u), lanes8(sum_v));
    }
    // Finishes the last columns, at most seven. With none left it only reads pixels around the end
    // of the line, within the margin the job grants.
    decode_columns(job, x, job.columns);
}

// The shift keeps the sign and rounds down, as in mean.
[[gnu::target("avx2")]] __m256i mean8(__m256i a, __m256i b)
{
    return _mm256_srai_epi32(_mm256_add_epi32(a, b), 1);
}

[[gnu::target("avx2")]] void pal_double_avx2(video_pal_line source, video_pal_line doubled, int columns)
{
    int x = 0;
    for (; x + 8 <= columns; x += 8) {
        for (int32_t *video_pal_line::*plane : {&video_pal_line::red, &video_pal_line::green, &video_pal_line::blue}) {
            const int32_t *from = source.*plane + x;
            const __m256i pixels = load8(from);
            // Loading one pixel further on pairs each pixel with its right neighbour. In the last
            // block this may read the source pixel at columns, which has to exist.
            const __m256i between = mean8(pixels, load8(from + 1));
            // Alternates pixels and means, but within each half: low holds pixels 0, 1, 4 and 5,
            // high 2, 3, 6 and 7, each followed by its mean. The permutes below put 0 to 3 first
            // and 4 to 7 second.
            const __m256i low = _mm256_unpacklo_epi32(pixels, between);
            const __m256i high = _mm256_unpackhi_epi32(pixels, between);
            store8(doubled.*plane + 2 * x, _mm256_permute2x128_si256(low, high, 0x20));
            store8(doubled.*plane + 2 * x + 8, _mm256_permute2x128_si256(low, high, 0x31));
        }
    }
    // The doubled line advances by two pixels for each one of the source, so its offset is 2 * x.
    pal_double_plain(source + x, doubled + 2 * x, columns - x);
}

using output_values = std::array<uint32_t, video_output_table::size>;

// A component of the pixels of a run, or the mean of it on two lines.
template <bool mixed, typename lanes>
[[gnu::always_inline]] inline void load_component(lanes &component, const int32_t *above, const int32_t *below)
{
    // With mixed false, below is never read, so callers with a single line may pass that line
    // twice.
    std::memcpy(&component, above, sizeof component);
    if constexpr (mixed) {
        lanes other;
        std::memcpy(&other, below, sizeof other);
        component = (component + other) >> 1;
    }
}

// The screen values of a run of pixels from x on, in as many lanes as the vector form has. Much of a picture is of one
// colour, and a run of one colour is looked up only once. The vector form gives the look-up in a table and the test
// for lanes that are all 0.
template <typename form, bool mixed, typename lanes = typename form::lanes>
[[gnu::always_inline]] inline void store_run(const video_output_table &table, video_pal_line above,
                                             video_pal_line below, int x, uint8_t *target)
{
    lanes red, green, blue;
    load_component<mixed>(red, above.red + x, below.red + x);
    load_component<mixed>(green, above.green + x, below.green + x);
    load_component<mixed>(blue, above.blue + x, below.blue + x);
    // A lane is 0 only where all three components equal those of the first pixel, so one test of
    // the combined lanes tells whether the run has one colour.
    const lanes differences = (red ^ red[0]) | (green ^ green[0]) | (blue ^ blue[0]);
    lanes values;
    if (form::all_zero(differences)) {
        // Adding a scalar to a zero vector copies it to all lanes. The cast to a signed type keeps
        // the bits of the screen value.
        values = lanes{} + int32_t(screen_value(table, red[0], green[0], blue[0]));
    } else {
        lanes red_values, green_values, blue_values;
        form::look_up(table.red, red, red_values);
        form::look_up(table.green, green, green_values);
        form::look_up(table.blue, blue, blue_values);
        values = red_values | green_values | blue_values;
    }
    std::memcpy(target + 4 * x, &values, sizeof values);
}

// The pixels of whole runs of one line, or of the mean of two; returns how many.
template <typename form, bool mixed, typename lanes = typename form::lanes>
[[gnu::always_inline]] inline int store_runs(const video_output_table &table, video_pal_line above,
                                             video_pal_line below, uint8_t *target, int width)
{
    // 8 for the AVX2 lanes and 16 for the AVX-512 ones. A width below that gives no runs and
    // returns 0, leaving the line to the caller's narrower form.
    constexpr int count = sizeof(lanes) / sizeof(int32_t);
    int x = 0;
    for (; x + count <= width; x += count)
        store_run<form, mixed>(table, above, below, x, target);
    return x;
}

// What store_runs needs from an instruction set: the vector type, a table look-up and a test for
// zero. avx512_stores has to offer the same names.
struct avx2_stores {
    using lanes = lanes8;

    [[gnu::target("avx2")]] static void look_up(const output_values &values, const lanes &indices, lanes &result)
    {
        // The output tables are indexed by component values and not by the 16 colours, so they are
        // gathered from memory. The scale of 4 is the size of an entry; the indices are not
        // checked.
        result = lanes(_mm256_i32gather_epi32(reinterpret_cast<const int *>(values.data()), __m256i(indices), 4));
    }

    [[gnu::target("avx2")]] static bool all_zero(const lanes &vector)
    {
        return _mm256_testz_si256(__m256i(vector), __m256i(vector));
    }
};

[[gnu::target("avx2")]] void pal_store_avx2(const video_output_table &table, video_pal_line colors, uint8_t *target,
                                            int width)
{
    const int x = store_runs<avx2_stores, false>(table, colors, colors, target, width);
    // The colours and the target both move on by x pixels, so the plain loop starts again at 0.
    pal_store_plain(table, colors + x, target + 4 * x, width - x);
}

[[gnu::target("avx2")]] void pal_store_mixed_avx2(const video_output_table &table, video_pal_line above,
                                                  video_pal_line below, uint8_t *target, int width)
{
    const int x = store_runs<avx2_stores, true>(table, above, below, target, width);
    pal_store_mixed_plain(table, above + x, below + x, target + 4 * x, width - x);
}

// With AVX-512 a table of 16 values fits in one register, and one permute looks up 16 pixels.
#define VIDEO_LINES_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx2")
// The compiler's own AVX-512 headers start some results from an undefined register, which it then warns about.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

// 16 entries of 32 bits fill the register exactly; no alignment is needed.
[[VIDEO_LINES_AVX512]] __m512i load_table16(const auto &table)
{
    return _mm512_loadu_si512(&table[0]);
}

[[VIDEO_LINES_AVX512]] __m512i indices_at16(const uint8_t *pixels)
{
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels)));
}

// The permute looks at the lowest four bits of an index only, so 17 would read entry 1; the
// caller's test for higher indices has to come first.
[[VIDEO_LINES_AVX512]] __m512i chroma_sum16(__m512i table, __m512i left2, __m512i left, __m512i center, __m512i right)
{
    return _mm512_add_epi32(
        _mm512_add_epi32(_mm512_permutexvar_epi32(left2, table), _mm512_permutexvar_epi32(left, table)),
        _mm512_add_epi32(_mm512_permutexvar_epi32(center, table), _mm512_permutexvar_epi32(right, table)));
}

// As the AVX2 form, 16 pixels at a time.
[[VIDEO_LINES_AVX512]] void pal_decode_avx512(const video_pal_decode_job &job)
{
    if (!chroma_fits(*job.chroma))
        return pal_decode_plain(job);
    const __m512i luma_side = load_table16(job.tables->luma_side);
    const __m512i luma_center = load_table16(job.tables->luma_center);
    const __m512i chroma_u = load_table16(job.chroma->u);
    const __m512i chroma_v = load_table16(job.chroma->v);
    const __m128i beyond = _mm_set1_epi64x(int64_t(beyond_register_colors));

    int x = 0;
    for (; x + 16 <= job.columns; x += 16) {
        const uint8_t *pixel = job.source + x;
        // The loads reach from x - 2 to x + 13 and from x + 1 to x + 16, so together they hold all
        // the pixels that these 16 columns use.
        const __m128i reach = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel - 2)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel + 1)));
        if (!_mm_testz_si128(reach, beyond)) {
            decode_columns(job, x, x + 16);
            continue;
        }
        const __m512i left2 = indices_at16(pixel - 2);
        const __m512i left = indices_at16(pixel - 1);
        const __m512i center = indices_at16(pixel);
        const __m512i right = indices_at16(pixel + 1);
        const __m512i luma = _mm512_add_epi32(
            _mm512_permutexvar_epi32(center, luma_center),
            _mm512_add_epi32(_mm512_permutexvar_epi32(left, luma_side), _mm512_permutexvar_epi32(right, luma_side)));
        const __m512i sum_u = chroma_sum16(chroma_u, left2, left, center, right);
        const __m512i sum_v = chroma_sum16(chroma_v, left2, left, center, right);
        store_colors(job, x, lanes16(luma), lanes16(sum_u), lanes16(sum_v));
    }
    // The rest becomes a job of its own with each per-pixel pointer moved on by x, while tables
    // and weight stay. The source still has its left neighbours, the pixels just decoded. Of 45
    // columns 32 are done here, 8 in the AVX2 loop and 5 in the plain one.
    pal_decode_avx2({.source = job.source + x,
                     .columns = job.columns - x,
                     .tables = job.tables,
                     .chroma = job.chroma,
                     .weight = job.weight,
                     .previous_u = job.previous_u + x,
                     .previous_v = job.previous_v + x,
                     .sums_u = job.sums_u + x,
                     .sums_v = job.sums_v + x,
                     .colors = job.colors + x});
}

struct avx512_stores {
    using lanes = lanes16;

    [[VIDEO_LINES_AVX512]] static void look_up(const output_values &values, const lanes &indices, lanes &result)
    {
        // Takes the indices before the table, the reverse of the AVX2 gather.
        result = lanes(_mm512_i32gather_epi32(__m512i(indices), values.data(), 4));
    }

    [[VIDEO_LINES_AVX512]] static bool all_zero(const lanes &vector)
    {
        // Each lane that is not 0 sets a bit in the mask, so a mask of 0 means a run of one
        // colour.
        return _mm512_test_epi32_mask(__m512i(vector), __m512i(vector)) == 0;
    }
};

// The up to 15 pixels left go to the AVX2 form, which may do one more run of 8 before the plain
// loop.
[[VIDEO_LINES_AVX512]] void pal_store_avx512(const video_output_table &table, video_pal_line colors, uint8_t *target,
                                             int width)
{
    const int x = store_runs<avx512_stores, false>(table, colors, colors, target, width);
    pal_store_avx2(table, colors + x, target + 4 * x, width - x);
}

[[VIDEO_LINES_AVX512]] void pal_store_mixed_avx512(const video_output_table &table, video_pal_line above,
                                                   video_pal_line below, uint8_t *target, int width)
{
    const int x = store_runs<avx512_stores, true>(table, above, below, target, width);
    pal_store_mixed_avx2(table, above + x, below + x, target + 4 * x, width - x);
}

#pragma GCC diagnostic pop
#undef VIDEO_LINES_AVX512

#endif

} // namespace

// Starts the sliding sums of decode_columns and also serves callers that need the sums of a line
// without its colours. pixel must have two readable pixels before it and one after.
int video_pal_chroma_sum(const video_color_tables::table &table, const uint8_t *pixel)
{
    return table[pixel[-2]] + table[pixel[-1]] + table[pixel[0]] + table[pixel[1]];
}

const video_line_forms video_lines_plain{
    .map = map_plain,
    .pal_decode = pal_decode_plain,
    .pal_double = pal_double_plain,
    .pal_store = pal_store_plain,
    .pal_store_mixed = pal_store_mixed_plain,
};

#ifdef VIDEO_LINES_X86
const video_line_forms video_lines_avx2{
    .map = map_avx2,
    .pal_decode = pal_decode_avx2,
    .pal_double = pal_double_avx2,
    .pal_store = pal_store_avx2,
    .pal_store_mixed = pal_store_mixed_avx2,
};

// map and pal_double are the AVX2 functions, so a processor needs both instruction sets to run
// this table.
const video_line_forms video_lines_avx512{
    .map = map_avx2,
    .pal_decode = pal_decode_avx512,
    .pal_double = pal_double_avx2,
    .pal_store = pal_store_avx512,
    .pal_store_mixed = pal_store_mixed_avx512,
};
#else
// Keeps both names defined on other processors, so video_lines_of builds there unchanged and any
// form gives the plain loops.
const video_line_forms video_lines_avx2 = video_lines_plain;
const video_line_forms video_lines_avx512 = video_lines_plain;
#endif

// Does not ask what the processor can do; running a table it lacks the instructions for would
// fault. The reference is to a constant that lasts as long as the program.
const video_line_forms &video_lines_of(vector_form form)
{
    switch (form) {
    // Leaves the switch for the return below, which also catches a value outside the enumeration.
    case vector_form::plain: break;
    case vector_form::avx2: return video_lines_avx2;
    case vector_form::avx512: return video_lines_avx512;
    }
    return video_lines_plain;
}

// Asks for the chosen form on each call and keeps no copy, so a change of the choice takes effect
// at the next call.
const video_line_forms &video_lines()
{
    return video_lines_of(vector_form_chosen());
}
