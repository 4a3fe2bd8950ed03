/*
 * Plays and writes a small sound ring through a fixture and checks which samples come out. Each
 * test gets a fresh ring, whose writer starts two buffers ahead of the next one to play.
 */
#include "arch/os2/dart_ring.h"

#include <gtest/gtest.h>

namespace
{

using sample_list = std::vector<int16_t>;

// Four buffers of two samples.
struct dart_ring_test : testing::Test {
    dart_ring ring;

    dart_ring_test() { dart_ring_start(ring, 2, 4); }

    void write(const sample_list &samples) { dart_ring_write(ring, samples); }

    sample_list play(int buffers, bool underrun = false)
    {
        sample_list played(2 * buffers, -1);
        for (int i = 0; i < buffers; ++i)
            dart_ring_play(ring, std::span{played}.subspan(2 * i, 2), underrun);
        return played;
    }
};

TEST_F(dart_ring_test, plays_in_order_and_leaves_silence_behind)
{
    EXPECT_EQ(dart_ring_free_samples(ring), 2U);
    EXPECT_EQ(play(2), sample_list(4, 0));
    EXPECT_EQ(dart_ring_free_samples(ring), 6U);
    write({1});
    write({2, 3, 4});
    EXPECT_EQ(dart_ring_free_samples(ring), 2U);
    EXPECT_EQ(play(6), (sample_list{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(dart_ring_test, a_writer_that_catches_up_skips_the_buffer_that_is_playing)
{
    write({1, 2, 3, 4});
    // 1 and 2 went to the third buffer; the fourth is playing, so 3 and 4 went to the first.
    EXPECT_EQ(play(3), (sample_list{3, 4, 0, 0, 1, 2}));
}

TEST_F(dart_ring_test, an_underrun_skips_two_buffers)
{
    play(2);
    write({1, 2, 3, 4, 5, 6});
    // The writes filled buffers three, four and one, so skipping two leads straight to 5 and 6.
    EXPECT_EQ(play(1, true), (sample_list{5, 6}));
    EXPECT_EQ(play(4), sample_list(8, 0));
}

} // namespace
