// The renderers' inner loops over a line, in a plain form and in forms for the vector instructions that the processor
// may have. Every form gives the same bytes; a vector form falls back on the plain one where its arithmetic would not.
#pragma once

#include "core/vector_forms.h"
#include "video/render.h"

#include <cstdint>

struct video_output_table;

// A PAL-decoded line: for each pixel the index of its red, green and blue in an output table.
struct video_pal_line {
    int32_t *red;
    int32_t *green;
    int32_t *blue;

    video_pal_line operator+(int offset) const { return {red + offset, green + offset, blue + offset}; }
};

struct video_pal_decode_job {
    const uint8_t *source; // reads two pixels more on either side
    int columns;
    const video_color_tables *tables;
    const video_color_tables::chroma *chroma; // of this line
    int weight;                               // of the chroma's difference to that of the line before
    const int32_t *previous_u;                // the chroma sums of the line before
    const int32_t *previous_v;
    int32_t *sums_u; // those of this line, which may take the place of those before
    int32_t *sums_v;
    video_pal_line colors;
};

// The chroma that the PAL decoder sums for a pixel: its own, the two before it and the one after.
int video_pal_chroma_sum(const video_color_tables::table &table, const uint8_t *pixel);

struct video_line_forms {
    // Palette indices to pixels of 32 bits.
    void (*map)(const uint32_t *colors, const uint8_t *source, uint8_t *target, int width);
    void (*pal_decode)(const video_pal_decode_job &job);
    // Fills 2 * columns pixels from columns + 1, every second one between two of the source.
    void (*pal_double)(video_pal_line source, video_pal_line doubled, int columns);
    // To pixels of 32 bits; the second form shows the mean of two lines.
    void (*pal_store)(const video_output_table &table, video_pal_line colors, uint8_t *target, int width);
    void (*pal_store_mixed)(const video_output_table &table, video_pal_line above, video_pal_line below,
                            uint8_t *target, int width);
};

extern const video_line_forms video_lines_plain;
extern const video_line_forms video_lines_avx2;
extern const video_line_forms video_lines_avx512; // with AVX2 where 16 pixels would not fit

// The loops of a form; only one that the processor supports may run.
const video_line_forms &video_lines_of(vector_form form);

// Those of the form chosen now.
const video_line_forms &video_lines();
