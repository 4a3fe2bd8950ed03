/*
 * Checks how the TPI latches, masks and ranks its interrupt inputs, and its CA handshake. The
 * bench stores the control register first and then the mask, which in interrupt mode goes in
 * through port C's direction register. Tests raise input lines and take the interrupts by reading
 * the AIR.
 */
#include "chips/tpi.h"

#include "chip_bench.h"

namespace
{

constexpr uint8_t interrupt_mode = 0x01, priority_mode = 0x02;

struct tpi_bench : chip_bench {
    tpi_context tpi{.name = "TPI", .clock = &clock, .rmw_flag = &rmw_flag};

    tpi_bench(uint8_t control, uint8_t mask)
    {
        tpi.hooks.read_port_a = [](tpi_context &) -> uint8_t { return 0; };
        tpi_reset(tpi);
        tpi_store(tpi, tpi_cr, control);
        tpi_store(tpi, tpi_ddrc, mask);
    }

    void raise(std::initializer_list<unsigned> lines)
    {
        for (const unsigned line : lines) {
            tpi_set_line_state(tpi, line, true);
            tpi_signal_line(tpi, line, true);
        }
    }

    uint8_t read(tpi_register reg) { return tpi_read(tpi, reg); }
};

TEST(tpi, in_priority_mode_a_higher_input_interrupts_a_lower_one_which_then_comes_back)
{
    tpi_bench saved{interrupt_mode | priority_mode, 0x1f}, bench{0, 0};
    saved.raise({1, 3, 0});
    ASSERT_EQ(through_snapshot([&](snapshot &file) { return tpi_write_snapshot_module(saved.tpi, file); },
                               [&](snapshot &file) { return tpi_read_snapshot_module(bench.tpi, file); }),
              0);
    // Inputs 0, 1 and 3 are latched (0x0b). Reading the AIR hands out the highest, 0x08, and
    // clears its latch and bit 0x20. Writing the AIR ends that service, so input 1 follows, ahead
    // of input 0.
    EXPECT_EQ(bench.read(tpi_pc), 0xe0 | 0x0b);
    EXPECT_EQ(bench.read(tpi_air), 0x08);
    EXPECT_EQ(bench.read(tpi_pc), 0xc0 | 0x03);
    tpi_store(bench.tpi, tpi_air, 0);
    EXPECT_EQ(bench.read(tpi_air), 0x02);
}

TEST(tpi, without_priorities_the_first_interrupt_comes_alone_and_the_rest_together)
{
    tpi_bench bench{interrupt_mode, 0x1f};
    // Input 1 comes first and is given alone; inputs 4 and 0 wait and come together as 0x11.
    bench.raise({1, 4, 0});
    for (const uint8_t expected : {0x02, 0x11, 0x00})
        EXPECT_EQ(bench.read(tpi_air), expected);
}

TEST(tpi, a_masked_interrupt_waits_in_its_latch_until_it_is_unmasked_or_cleared)
{
    tpi_bench bench{interrupt_mode, 0};
    bench.raise({1, 2});
    EXPECT_EQ(bench.read(tpi_air), 0);
    // A 0 bit clears its latch and a 1 keeps it, so 0xfb drops input 2 alone.
    tpi_store(bench.tpi, tpi_pc, 0xfb);
    tpi_store(bench.tpi, tpi_ddrc, 0x1f);
    EXPECT_EQ(bench.read(tpi_air), 0x02);
}

TEST(tpi, a_read_of_port_a_holds_ca_low_until_the_active_edge_of_i3)
{
    constexpr uint8_t falling_i3 = 0x04;
    // With a mask of 0 input 3 cannot interrupt, yet its edge still releases CA.
    tpi_bench bench{interrupt_mode | falling_i3, 0};
    bench.read(tpi_pa);
    bench.raise({3});
    EXPECT_FALSE(bench.tpi.ca);
    tpi_signal_line(bench.tpi, 3, false);
    EXPECT_TRUE(bench.tpi.ca);
    bench.read(tpi_pa);
    EXPECT_FALSE(bench.tpi.ca);
}

} // namespace
