#include "fuzz/fuzz.h"
#include "support/own_process.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

// A driver of the machine starts it once for all its inputs, as a process can, so each runs in a process of its own.
class fuzz_driver : public testing::TestWithParam<fuzz_target>
{
};

TEST_P(fuzz_driver, survives_its_seeds_and_an_empty_input)
{
    in_own_process([&] {
        const fuzz_inputs seeds = GetParam().prepare();
        ASSERT_FALSE(seeds.empty());
        for (const byte_vector &seed : seeds)
            GetParam().run(seed);
        GetParam().run({});
    });
}

// Whatever a name that is let through climbs to, it stays in the scratch tree.
TEST(fuzz_scratch, lets_through_only_names_that_stay_in_it)
{
    const std::pair<const char *, bool> cases[] = {
        {"cd ..\ncd sub/..\nsave \"../x\"", true},
        {"a/b/c.d64", true},
        {"KernalName=./k", true},
        {"cd ..\ncd ..\ncd ..\ncd ..", false},
        {"l \"../../../../x\" 0", false},
        {"...", true},
        {".....", false},
        {"/etc/passwd", false},
        {"attach \"/dev/zero\" 8", false},
        {"KernalName=/x", false},
        {"list\n/x", false},
        {"cd\t/", false},
    };
    for (const auto &[text, allowed] : cases)
        EXPECT_EQ(fuzz_stays_in_scratch(bytes_of(text)), allowed) << text;

    fuzz_enter_scratch();
    std::filesystem::path top = std::filesystem::current_path();
    for (int level = 0; level < fuzz_scratch_depth; level++)
        top = top.parent_path();
    EXPECT_EQ(top, std::filesystem::path(fuzz_folder().path("scratch")));
}

INSTANTIATE_TEST_SUITE_P(all, fuzz_driver, testing::ValuesIn(fuzz_targets()),
                         [](const auto &test) { return test.param.name; });

} // namespace
