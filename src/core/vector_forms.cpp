/*
 * Asks the processor once for its widest vector form, keeps the answer and compares requests with
 * it, while the shortcuts switch is read anew at each choice.
 */
#include "core/vector_forms.h"

#include "core/shortcuts.h"

namespace
{

vector_form widest_supported()
{
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked once, before the first answer, whatever runs first.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2"))
        return vector_form::plain;
    // All three parts are needed; with one missing the answer is AVX2.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        return vector_form::avx512;
    return vector_form::avx2;
#else
    return vector_form::plain;
#endif
}

vector_form widest()
{
    static const vector_form form = widest_supported();
    return form;
}

} // namespace

const char *vector_form_name(vector_form form)
{
    switch (form) {
    case vector_form::plain: return "plain";
    case vector_form::avx2: return "AVX2";
    case vector_form::avx512: return "AVX-512";
    }
    return "?";
}

bool vector_form_supported(vector_form form)
{
    // The enumerators run from narrow to wide: with widest() at avx2, plain and avx2 pass and
    // avx512 does not.
    return form <= widest();
}

vector_form vector_form_chosen()
{
    return shortcuts_enabled() ? widest() : vector_form::plain;
}
