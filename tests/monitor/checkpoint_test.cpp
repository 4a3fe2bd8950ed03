/*
 * Checks when checkpoints hit, what they print and what they leave switched on in a CPU. Commands
 * set them up through run, then stops_at asks the monitor about one access without running any
 * code. The text of the hits gathers until take_output drains it, so an empty result also covers
 * the calls made since the last drain.
 */
#include "flat_monitor.h"

#include "monitor/checkpoint.h"

using testing::HasSubstr;

namespace
{

class monitor_checkpoints : public flat_monitor
{
protected:
    // The pc is moved to the address for loads and stores too. True means that the CPU has to
    // stop, not merely that something was hit.
    bool stops_at(uint16_t address, memory_access access = memory_access::execute)
    {
        computer.registers.pc = address;
        return mon_checkpoint_check_hit(memspace::computer, address, access);
    }
};

TEST_F(monitor_checkpoints, are_numbered_listed_and_cost_the_cpu_nothing_once_deleted)
{
    in_own_process([&] {
        expect_dialogue({
            {"break", "No breakpoints are set\n"},
            {"break c000 if (.A == $ff) && 8:.X", "BREAK: 1 C:$c000   enabled\n"
                                                  "Setting breakpoint 1 condition to: ( .A == 255 ) && .X\n"},
            {"w 8:1800 180f", "WATCH: 2 8:$1800-$180f load store   enabled\n"},
            {"disable 2; command 2 \"r\"",
             "Set breakpoint #2 to state: disabled\nSetting breakpoint 2 command to: r\n"},
            {"tr", "BREAK: 1 C:$c000   enabled\n\tCondition: ( .A == 255 ) && .X\n"
                   "WATCH: 2 8:$1800-$180f load store   disabled\n\tCommand: r\n"},
            {"ignore 10", "#10 not a valid breakpoint\n"},
        });
        // Watch 2 is disabled by now, yet the drive's watch tables stay on: they go off when it is
        // deleted.
        EXPECT_TRUE(drive.watching);
        EXPECT_FALSE(computer.watching);
        EXPECT_EQ(computer.interrupts.pending & drive.interrupts.pending, pending_monitor);

        EXPECT_EQ(run("del"), "Deleting all breakpoints\n");
        EXPECT_FALSE(drive.watching);
        EXPECT_EQ(computer.interrupts.pending | drive.interrupts.pending, 0u);
        // Numbers are not used again after a deletion, so this is 3 and not 1.
        EXPECT_EQ(run("watch store, 0"), "WATCH: 3 C:$0000 store   enabled\n");
    });
}

TEST_F(monitor_checkpoints, all_that_cover_the_address_are_hit_and_a_trace_cancels_no_stop)
{
    in_own_process([&] {
        run("break 1000 2000; break 1100; trace 1200 1300; trace fff0 000f");
        EXPECT_TRUE(stops_at(0x1200));
        EXPECT_EQ(take_output(), "#1 (Break) .C:1200   00         BRK\n#3 (Trace) .C:1200   00         BRK\n");
        // The range fff0 to 000f wraps around the top of memory, so $0005 lies inside it.
        EXPECT_FALSE(stops_at(0x0005));
        EXPECT_THAT(take_output(), HasSubstr("#4 (Trace)"));
        EXPECT_FALSE(stops_at(0x2001));
        EXPECT_FALSE(stops_at(0x1000, memory_access::load));
        EXPECT_EQ(take_output(), "");
    });
}

TEST_F(monitor_checkpoints, conditions_run_left_to_right_and_only_true_ones_use_up_the_ignore_count)
{
    in_own_process([&] {
        run("break 1000; ignore 1 2; cond 1 if .A == 0 && .X == 0");
        computer.registers.x = 1;
        // With A at 0 and X at 1 the condition is ((0 == 0) && 1) == 0, which is false. Had this
        // used up the ignore count of 2, the stop would come one call too early.
        EXPECT_FALSE(stops_at(0x1000));
        computer.registers.a = 5; // ((5 == 0) && 1) == 0
        EXPECT_FALSE(stops_at(0x1000));
        EXPECT_FALSE(stops_at(0x1000));
        EXPECT_TRUE(stops_at(0x1000));
    });
}

TEST_F(monitor_checkpoints, a_command_may_delete_checkpoints_that_are_being_hit)
{
    in_own_process([&] {
        run("until 1000; break 1000; command 1 \"del; watch 1000\"");
        EXPECT_TRUE(stops_at(0x1000));
        // The command of #1 deletes #2 while both are due at this address, so #2 must not be
        // reported any more. The new watch becomes #3.
        EXPECT_THAT(take_output(), testing::Not(HasSubstr("#2")));
        EXPECT_FALSE(stops_at(0x1000));
        EXPECT_TRUE(stops_at(0x1000, memory_access::store));
        EXPECT_THAT(take_output(), HasSubstr("#3 (Watch-store)"));
    });
}

TEST_F(monitor_checkpoints, a_step_from_outside_the_hook_runs_one_instruction)
{
    in_own_process([&] {
        run("break 0");
        visit({"z"});
        // The visit has used up its input, so a stop at the breakpoint here would ask for another
        // line and abort in read_line.
        mon_instruction_hook(memspace::computer);
        EXPECT_EQ(take_output(), "") << "the CPU is still at the boundary where the visit was";
    });
}

} // namespace
