// The vector instructions that inner loops may use. Every loop that has vector forms chooses one here, so that one rule
// holds for all: the widest form that this processor runs, or the plain form while the shortcuts are off. The choice
// is asked for at each call, so a turn of the switch takes effect with the next line or sample.
#pragma once

#include <array>

// Each form has the instructions of those before it. AVX-512 stands for its F, BW and VL parts.
enum class vector_form { plain, avx2, avx512 };

constexpr std::array<vector_form, 3> vector_form_list{vector_form::plain, vector_form::avx2, vector_form::avx512};

// "plain", "AVX2", "AVX-512".
const char *vector_form_name(vector_form form);

// Whether this processor runs the form. The plain form runs everywhere.
bool vector_form_supported(vector_form form);

// The widest form to take now.
vector_form vector_form_chosen();
