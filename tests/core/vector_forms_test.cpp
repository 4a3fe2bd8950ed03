// The choice of vector forms, for every loop that has them, follows the switch over the shortcuts at once.
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/shortcuts.h"
#include "core/vector_forms.h"
#include "sound/tonix/fir.h"
#include "video/render/lines.h"
#include "video/vicii/text_cells.h"

#include <gtest/gtest.h>

namespace
{

// Flips the switch back and forth on a running process and, after each flip, compares the
// addresses of the chosen tables and kernels with those of the expected form.
TEST(vector_forms, turning_the_shortcuts_off_chooses_the_plain_form_of_every_loop)
{
    resources_init(machine_name);
    ASSERT_EQ(shortcuts_resources_init(), 0);
    vector_form widest = vector_form::plain;
    // The last supported form in the list wins, so the list has to run from narrow to wide.
    for (vector_form form : vector_form_list)
        if (vector_form_supported(form))
            widest = form;

    // Repeated flips show that a choice already made is replaced in both directions.
    for (const int on : {1, 0, 1, 0, 1}) {
        ASSERT_EQ(resources_set_int("Shortcuts", on), 0);
        const vector_form chosen = on ? widest : vector_form::plain;
        // Text cells and the filter are checked for two forms only: a chosen form below avx2
        // expects plain, a wider one still expects avx2.
        const bool avx2 = chosen >= vector_form::avx2;
        EXPECT_EQ(vector_form_chosen(), chosen) << on;
        EXPECT_EQ(&video_lines(), &video_lines_of(chosen)) << on;
        EXPECT_EQ(&vicii_text_cells(), avx2 ? &vicii_text_cells_avx2 : &vicii_text_cells_plain) << on;
        EXPECT_EQ(&tonix_fir_chosen_kernel(), avx2 ? tonix_fir_vector_kernel() : &tonix_fir_plain_kernel()) << on;
    }
    EXPECT_TRUE(vector_form_supported(vector_form::plain));
}

} // namespace
