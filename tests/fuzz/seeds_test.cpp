#include "fuzz/fuzz.h"

#include <gtest/gtest.h>

namespace
{

class fuzz_driver : public testing::TestWithParam<fuzz_target>
{
};

TEST_P(fuzz_driver, survives_its_seeds_and_an_empty_input)
{
    const fuzz_inputs seeds = GetParam().prepare();
    ASSERT_FALSE(seeds.empty());
    for (const byte_vector &seed : seeds)
        GetParam().run(seed);
    GetParam().run({});
}

INSTANTIATE_TEST_SUITE_P(all, fuzz_driver, testing::ValuesIn(fuzz_targets()),
                         [](const auto &test) { return test.param.name; });

} // namespace
