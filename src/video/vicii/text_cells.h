// Plain text cells to pixels, in a plain form and in one for AVX2. Both give the same bytes.
#pragma once

#include "core/vector_forms.h"
#include "video/raster/raster.h"

#include <cstdint>

struct vicii_text_cell_forms {
    // Columns first to last, both included, eight pixels each from line + 8 * column: a set bit of a cell's graphics
    // shows its colour and a clear one background colour 0.
    void (*draw)(const raster_cells &cells, int first, int last, uint8_t *line);
};

extern const vicii_text_cell_forms vicii_text_cells_plain;
extern const vicii_text_cell_forms vicii_text_cells_avx2; // only where the processor supports it

// Those of the form chosen now.
const vicii_text_cell_forms &vicii_text_cells();
