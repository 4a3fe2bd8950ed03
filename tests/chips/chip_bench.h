// A processor's side of a chip, without the processor: a clock, its alarms and its interrupt lines.
#pragma once

#include "core/alarm.h"
#include "core/clock_guard.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "support/files.h"

#include <gtest/gtest.h>

struct chip_bench {
    cpu_clock clock = 100;
    bool rmw_flag = false;
    unsigned last_opcode_info = 0;
    alarm_context alarms;
    interrupt_status interrupts;
    clock_guard guard;

    chip_bench()
    {
        interrupt_status_init(interrupts, &last_opcode_info);
        clock_guard_init(guard, clock, clock_guard_cpu_limit);
    }

    void run(cpu_clock cycles)
    {
        clock += cycles;
        while (clock >= alarms.next_pending_clock)
            alarm_context_dispatch(alarms, clock);
    }

    void rebase() { alarm_context_shift_clocks(alarms, clock_guard_prevent_overflow(guard), -1); }
    bool irq() const { return interrupts.pending & pending_irq; }
};

// Passes a snapshot file from a writer to a reader, and gives the reader's result.
template <typename writer, typename reader>
int through_snapshot(writer write, reader read)
{
    const test_folder folder;
    std::optional<snapshot> file = snapshot_create(folder.path("chip"), 1, 0, "test");
    EXPECT_EQ(write(*file), 0);
    EXPECT_EQ(snapshot_close(*file), 0);
    file = snapshot_open(folder.path("chip"), "test");
    return read(*file);
}
