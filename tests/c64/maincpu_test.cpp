#include "c64/maincpu.h"
#include "core/machine_state.h"

#include <gtest/gtest.h>

namespace
{

TEST(c64_cpu, stolen_cycles_do_not_count_toward_the_latency_of_an_interrupt)
{
    // An instruction has ended at clock 1000, and the VIC-II then takes 40 cycles from `start` on.
    struct steal {
        cpu_clock edge;
        cpu_clock start;
        bool after_branch;
        cpu_clock edge_after;
    };
    constexpr steal steals[] = {
        {990, 997, false, 1030}, // before the DMA: as much later as that lasts
        {999, 997, false, 1037}, // during it: at its end
        {999, 999, false, 1038}, // the DMA began in the cycle of the poll, which has counted
        {998, 999, false, 1038}, // but an earlier edge gains nothing from that
        {999, 999, true, 1039},  // a taken branch polls a cycle earlier
        {999, 998, true, 1037},
    };
    interrupt_status &status = maincpu_interrupt_status;
    for (const steal &steal : steals) {
        interrupt_status_reset(status);
        status.irq_clock = status.nmi_clock = steal.edge;
        maincpu_last_opcode_info = steal.after_branch ? opcode_info_delays_interrupt : 0;
        maincpu_clock = 1000;
        maincpu_steal_cycles(steal.start, 40, 0);
        EXPECT_EQ(maincpu_clock, 1040U);
        EXPECT_EQ(status.irq_clock, steal.edge_after) << &steal - steals;
        EXPECT_EQ(status.nmi_clock, steal.edge_after) << &steal - steals;
    }

    // Sprites that follow a bad line without a gap make one DMA with it.
    maincpu_steal_cycles(status.last_steal_clock, 5, 0);
    EXPECT_EQ(status.last_stolen_cycles, 45U);
}

} // namespace
