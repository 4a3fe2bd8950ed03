// A test that runs once for each vector form it is given. A form that this processor cannot run is skipped by name,
// never left out without a word.
#pragma once

#include "core/vector_forms.h"

#include <gtest/gtest.h>

#include <string>

class vector_form_test : public testing::TestWithParam<vector_form>
{
protected:
    void SetUp() override
    {
        if (!vector_form_supported(GetParam()))
            GTEST_SKIP() << vector_form_name(GetParam()) << " is not run: this processor lacks it";
    }
};

// "plain", "AVX2", "AVX512": the form's name as a test's name may hold it.
inline std::string vector_form_test_name(const testing::TestParamInfo<vector_form> &info)
{
    std::string name = vector_form_name(info.param);
    std::erase(name, '-');
    return name;
}
