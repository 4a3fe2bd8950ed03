/*
 * Checks the VIA's timers, control lines, port writes and snapshots. The bench puts the chip on
 * chip_bench's clock, alarms and interrupt lines and records what it drives on port B. Register
 * accesses take no cycles: time passes in run(), which dispatches alarms, or by moving the clock
 * directly, which leaves them unserved.
 */
#include "chips/via.h"

#include "chip_bench.h"

namespace
{

constexpr uint8_t ca2 = 0x01, ca1 = 0x02, cb1 = 0x10, t2 = 0x20, t1 = 0x40;
constexpr uint8_t free_running = 0x40, pb7_output = 0x80;

struct via_bench : chip_bench {
    via_context via;
    byte_vector port_b_writes;

    explicit via_bench(cpu_clock start = 100)
    {
        clock = start;
        via.name = "VIA";
        via.module_names = {"VIA"};
        via.clock = &clock;
        via.rmw_flag = &rmw_flag;
        via.owner = this;
        via.hooks.read_port_a = [](via_context &, bool) -> uint8_t { return 0; };
        via.hooks.read_port_b = [](via_context &) -> uint8_t { return 0x0f; };
        via.hooks.store_port_b = [](via_context &chip, uint8_t levels) {
            static_cast<via_bench *>(chip.owner)->port_b_writes.push_back(levels);
        };
        via_init(via, alarms, interrupts, guard);
        via_reset(via);
    }

    void store(via_register reg, uint8_t value) { via_store(via, reg, value); }
    uint8_t read(via_register reg) { return via_read(via, reg); }
    // Peeks instead of reading, since a read of the low byte would acknowledge the timer's
    // interrupt.
    unsigned count(via_register low) { return via_peek(via, low) | via_peek(via, low + 1) << 8; }

    void start(via_register low, uint16_t value)
    {
        // The low byte has to go first, because the store of the high byte starts the timer with
        // both.
        store(low, value & 0xff);
        via_store(via, low + 1, value >> 8);
    }

    // The clocks, counted from now, at which an interrupt comes. Each is acknowledged at once.
    std::vector<cpu_clock> interrupts_within(cpu_clock cycles)
    {
        std::vector<cpu_clock> found;
        for (cpu_clock cycle = 1; cycle <= cycles; cycle++) {
            run(1);
            if (irq())
                found.push_back(cycle);
            store(via_ifr, 0x7f);
        }
        return found;
    }
};

TEST(via, timer_1_counts_through_minus_one_and_reloads)
{
    via_bench bench;
    bench.start(via_t1_low, 3);
    for (const unsigned expected : {3, 2, 1, 0, 0xffff, 3, 2, 1, 0, 0xffff, 3}) {
        EXPECT_EQ(bench.count(via_t1_low), expected);
        bench.run(1);
    }
}

TEST(via, timers_interrupt_once_unless_free_running)
{
    // The interrupt comes as the count passes 0, so 10 takes 11 cycles. In free running the reload
    // takes one more, which makes the period latch + 2 = 12. Timer 2 takes no notice of that bit
    // and interrupts once.
    const struct {
        via_register timer;
        uint8_t acr;
        std::vector<cpu_clock> expected;
    } cases[] = {{via_t1_low, 0, {11}}, {via_t1_low, free_running, {11, 23, 35}}, {via_t2_low, free_running, {11}}};
    for (const auto &[timer, acr, expected] : cases) {
        via_bench bench;
        bench.store(via_acr, acr);
        bench.store(via_ier, 0x80 | t1 | t2);
        bench.start(timer, 10);
        EXPECT_EQ(bench.interrupts_within(40), expected);
    }
}

TEST(via, a_new_latch_value_counts_from_the_next_underflow)
{
    via_bench bench;
    bench.store(via_acr, free_running);
    bench.store(via_ier, 0x80 | t1);
    bench.start(via_t1_low, 10);
    bench.run(5);
    bench.store(via_t1_latch_low, 4);
    // The running count still ends 11 cycles after its start, 6 from here; latch 4 then gives a
    // period of 6.
    EXPECT_EQ(bench.interrupts_within(20), (std::vector<cpu_clock>{6, 12, 18}));
}

TEST(via, a_read_within_an_instruction_sees_a_flag_whose_alarm_has_not_been_served)
{
    via_bench bench;
    bench.start(via_t2_low, 10);
    // Skips run(), so the timer's alarm stays undispatched. A read 11 cycles after the start shows
    // no flag yet, and one at 12 does. The count is then 10 - 12 = -2, read as 0xff and 0xfe;
    // reading the high byte leaves the interrupt standing, reading the low byte acknowledges it.
    bench.clock += 11;
    EXPECT_EQ(bench.read(via_ifr), 0);
    bench.clock++;
    EXPECT_EQ(bench.read(via_ifr), t2);
    bench.store(via_ier, 0x80 | t2);
    EXPECT_EQ(bench.read(via_ifr), 0x80 | t2);
    EXPECT_EQ(bench.read(via_t2_high), 0xff);
    EXPECT_TRUE(bench.irq());
    EXPECT_EQ(bench.read(via_t2_low), 0xfe);
    EXPECT_FALSE(bench.irq());
}

TEST(via, timer_1_makes_a_pulse_or_a_square_wave_on_pb7)
{
    // The level is low from the start and rises in cycle 4, when 3 has passed 0. One-shot then
    // stays high, while free running turns over every latch + 2 = 5 cycles. The port hook gives 0
    // for bit 7, so a 1 comes from the timer.
    for (const auto &[acr, expected] : {std::pair{0, "00011111111111"}, {free_running, "00011111000001"}}) {
        via_bench bench;
        bench.store(via_acr, pb7_output | acr);
        bench.run(1);
        bench.start(via_t1_low, 3);
        std::string levels;
        while (levels.size() < 14) {
            bench.run(1);
            levels += (bench.read(via_orb) & 0x80) ? '1' : '0';
        }
        EXPECT_EQ(levels, expected);
    }
}

TEST(via, control_lines_flag_the_chosen_edge_until_their_port_is_accessed)
{
    // The last value is the flag after the access. It stays set if the port is read without
    // handshake, if CA2 is independent, or if the other port is read.
    const struct {
        uint8_t pcr;
        via_line line;
        via_edge edge;
        uint8_t flag;
        via_register access;
        uint8_t left;
    } cases[] = {
        {0x00, via_line::ca1, via_edge::falling, ca1, via_ora, 0},
        {0x00, via_line::ca1, via_edge::rising, 0, via_ora, 0},
        {0x01, via_line::ca1, via_edge::rising, ca1, via_ora_no_handshake, ca1},
        {0x04, via_line::ca2, via_edge::rising, ca2, via_ora, 0},
        {0x02, via_line::ca2, via_edge::falling, ca2, via_ora, ca2}, // independent
        {0x0c, via_line::ca2, via_edge::rising, 0, via_ora, 0},      // an output
        {0x10, via_line::cb1, via_edge::rising, cb1, via_ora, cb1},
        {0x00, via_line::cb1, via_edge::falling, cb1, via_orb, 0},
    };
    for (const auto &c : cases) {
        via_bench bench;
        bench.store(via_pcr, c.pcr);
        via_signal_line(bench.via, c.line, c.edge);
        EXPECT_EQ(bench.read(via_ifr), c.flag) << &c - cases;
        bench.read(c.access);
        EXPECT_EQ(bench.read(via_ifr), c.left) << &c - cases;
    }
}

TEST(via, a_handshake_holds_ca2_low_until_ca1_answers)
{
    via_bench bench;
    bench.store(via_pcr, 0x08);
    bench.read(via_ora);
    EXPECT_FALSE(bench.via.ca2);
    via_signal_line(bench.via, via_line::ca1, via_edge::falling);
    EXPECT_TRUE(bench.via.ca2);
}

TEST(via, a_read_modify_write_puts_the_old_value_out_first)
{
    via_bench bench;
    bench.store(via_ddrb, 0xf0);
    EXPECT_EQ(bench.read(via_orb), 0x0f);
    bench.rmw_flag = true;
    bench.store(via_orb, 0x10);
    // The first 0x0f comes from the store to DDRB, with the input bits showing as 1. The
    // read-modify-write then puts back the 0x0f it had read, before 0x10 appears as 0x1f.
    EXPECT_EQ(bench.port_b_writes, (byte_vector{0x0f, 0x0f, 0x1f}));
}

TEST(via, timers_keep_their_phase_when_the_clock_is_pulled_back)
{
    via_bench bench{clock_guard_cpu_limit - 1000};
    bench.store(via_acr, free_running);
    bench.start(via_t1_low, 298);
    bench.start(via_t2_low, 5000);
    bench.run(1010);
    bench.rebase();
    // Timer 1 has a period of 300, so 1010 cycles leave it 110 into its fourth round, at 188. Its
    // interrupts fall at 299, 599, 899 and 1199; the flag from the first three is cleared below,
    // so the fourth is the one found.
    EXPECT_EQ(bench.count(via_t1_low), 298u - 1010 % 300);
    EXPECT_EQ(bench.count(via_t2_low), 5000u - 1010);
    bench.store(via_ifr, t1);
    bench.store(via_ier, 0x80 | t1);
    EXPECT_EQ(bench.interrupts_within(300), std::vector<cpu_clock>{1199 - 1010});
}

TEST(via, a_snapshot_taken_in_any_cycle_of_a_period_goes_on_alike)
{
    // Timer 1 has a period of 6, so 14 cycles meet each of its phases at least twice. Timer 2
    // interrupts at 21, within the 30 cycles compared after loading.
    for (cpu_clock cycles = 1; cycles <= 14; cycles++) {
        via_bench saved, loaded{7777};
        saved.store(via_acr, free_running);
        saved.store(via_ier, 0x80 | t1 | t2);
        saved.start(via_t1_low, 4);
        saved.start(via_t2_low, 20);
        saved.interrupts_within(cycles);
        ASSERT_EQ(through_snapshot([&](snapshot &file) { return via_write_snapshot_module(saved.via, file); },
                                   [&](snapshot &file) { return via_read_snapshot_module(loaded.via, file); }),
                  0);
        EXPECT_EQ(loaded.interrupts_within(30), saved.interrupts_within(30)) << cycles;
        EXPECT_EQ(loaded.count(via_t1_low), saved.count(via_t1_low)) << cycles;
    }
}

} // namespace
