// The real tarvo in a folder that holds a formatted disk, "a.d64".
#pragma once

#include "support/programs.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

struct tarvo : testing::Test {
    // Tracks 1 to 17 have 21 sectors each, so 18/1 is sector 17 * 21 + 1 = 358.
    static constexpr size_t directory_offset = 358 * 256; // 18/1
    static constexpr size_t track_17_offset = 336 * 256;

    test_folder folder;

    tarvo() { run({"-format", "test,ab", "d64", "a.d64"}); }

    // Gives all that it printed.
    std::string run(const argument_list &arguments, int status = 0)
    {
        const run_result result = run_tarvo(folder, arguments);
        EXPECT_EQ(result.status, status) << testing::PrintToString(arguments) << '\n' << result.out << result.err;
        return result.out + result.err;
    }

    // The destination `-' sends the content to standard output, which is returned alone.
    std::string file_on(const std::string &image, const std::string &name)
    {
        const run_result result = run_tarvo(folder, {image, "-read", name, "-"});
        EXPECT_EQ(result.status, 0) << name << '\n' << result.err;
        return result.out;
    }

    // Keeps the image's length while the bytes end inside it. A plain literal stops at its first
    // zero byte.
    void patch(size_t offset, std::string_view bytes)
    {
        folder.write("a.d64", folder.read_text("a.d64").replace(offset, bytes.size(), bytes));
    }

    static std::string random_text(size_t size, unsigned seed = 1)
    {
        // Equal arguments give equal text, so a test can call this again to compare.
        return std::string(text_of(test_pattern(size, seed)));
    }
};
