/*
 * Checks the CIA model cycle by cycle against written-out register values and interrupt clocks. A
 * bench owns the clock, alarms and interrupt lines the chip works with; its stores and reads take
 * a cycle each, and wait() dispatches the alarms that fall due. The timer is also run alone
 * against a plain one-cycle stepper, and a chip restored from a snapshot is compared with the one
 * that wrote it.
 */
#include "chips/cia.h"

#include "support/files.h"

#include <gmock/gmock.h>

#include <random>

namespace
{

using testing::ElementsAre;

constexpr uint8_t start = 0x01, port_output = 0x02, toggle = 0x04, oneshot = 0x08, force_load = 0x10;
constexpr uint8_t serial_output = 0x40, count_timer_a = 0x40, set_alarm = 0x80;

// A CIA on a CPU that does nothing but let time pass.
struct bench {
    cpu_clock clock = 1000;
    bool rmw_flag = false;
    unsigned last_opcode = 0;
    alarm_context alarms;
    interrupt_status interrupts;
    clock_guard guard;
    byte_vector sent;
    cia_context cia;

    // The chip keeps pointers to the bench and its members, so a bench must stay where it was
    // built.
    explicit bench(interrupt_kind kind = interrupt_kind::irq)
        : cia{.name = "CIA", .kind = kind, .clock = &clock, .rmw_flag = &rmw_flag, .owner = this}
    {
        cia.hooks.read_port_a = [](cia_context &) -> uint8_t { return 0; };
        cia.hooks.read_port_b = cia.hooks.read_port_a;
        cia.hooks.serial_byte_sent = [](cia_context &chip, uint8_t value) {
            static_cast<bench *>(chip.owner)->sent.push_back(value);
        };
        interrupt_status_init(interrupts, &last_opcode);
        cia_init(cia, alarms, interrupts, guard);
        cia_reset(cia);
    }

    void wait(cpu_clock cycles)
    {
        // Goes one cycle at a time so that an alarm is served in the cycle it falls due; the inner
        // loop repeats because serving one may leave another due.
        for (; cycles > 0; cycles--) {
            for (clock++; clock >= alarms.next_pending_clock;)
                alarm_context_dispatch(alarms, clock);
        }
    }

    // An access takes one cycle; the CPU's clock counts a store's cycle before it and a read's after it.
    void store(cia_register reg, uint8_t value)
    {
        // Nothing is dispatched here: an alarm due in this cycle stays until the next wait(), and
        // the chip has to catch up within the store.
        clock++;
        cia_store(cia, reg, value);
    }

    uint8_t read(cia_register reg)
    {
        const uint8_t value = cia_read(cia, reg);
        wait(1);
        return value;
    }

    byte_vector read_each_cycle(cia_register reg, size_t count)
    {
        byte_vector values;
        while (values.size() < count)
            values.push_back(read(reg));
        return values;
    }

    void set_latch(cia_register low, uint16_t value)
    {
        store(low, value);
        store(cia_register(low + 1), value >> 8);
    }

    void set_time(const cia_time_of_day &time)
    {
        // Hours go first and tenths last: writing the hours stops the clock and writing the tenths
        // starts it, so it cannot tick in a half-written time.
        for (int i = 3; i >= 0; i--)
            store(cia_register(cia_tod_tenths + i), time[i]);
    }

    cia_time_of_day time()
    {
        cia_time_of_day time;
        for (int i = 3; i >= 0; i--)
            time[i] = read(cia_register(cia_tod_tenths + i));
        return time;
    }

    bool asserts() const { return interrupts.irq_count + interrupts.nmi_count > 0; }
};

TEST(cia, timer_a_with_latch_999_interrupts_every_1000_cycles)
{
    bench b;
    b.set_latch(cia_ta_low, 999);
    b.store(cia_icr, 0x81);
    b.store(cia_cra, start);
    cpu_clock expected = b.clock + 1001;
    for (int i = 0; i < 20; i++, expected += 1000) {
        while (!b.asserts())
            b.wait(1);
        EXPECT_EQ(b.interrupts.irq_clock, expected);
        // The acknowledgement comes 10, 17 and finally 143 cycles late, which must not move the
        // next interrupt.
        b.wait(10 + 7 * i);
        EXPECT_EQ(b.read(cia_icr), 0x81);
        EXPECT_FALSE(b.asserts());
    }
}

TEST(cia, counter_follows_the_pipelines_of_start_load_and_stop)
{
    // The first decrement shows two cycles after the start, so latch 3 reads 3, 3, 2, 1. The cycle
    // that would show 0 reloads instead and the next one does not count, so 3 shows twice and the
    // period is four cycles. A forced load holds the first 3 a cycle longer, one-shot stays at the
    // reloaded 3, and bit 0x20 takes the timer off the system clock.
    const struct {
        uint8_t control;
        byte_vector counts;
    } cases[] = {
        {start, {3, 3, 2, 1, 3, 3, 2, 1, 3, 3}},
        {start | force_load, {3, 3, 3, 2, 1, 3, 3, 2, 1, 3}},
        {start | oneshot, {3, 3, 2, 1, 3, 3, 3, 3, 3, 3}},
        {start | 0x20, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const auto &c : cases) {
        bench b;
        b.set_latch(cia_ta_low, 3);
        b.store(cia_cra, c.control);
        EXPECT_EQ(b.read_each_cycle(cia_ta_low, 10), c.counts) << +c.control;
        EXPECT_EQ(b.read(cia_cra), c.control & ~(c.control & oneshot ? start : force_load));
    }
}

TEST(cia, timer_b_counts_the_underflows_of_timer_a)
{
    bench b;
    b.set_latch(cia_ta_low, 2);
    b.set_latch(cia_tb_low, 2);
    b.store(cia_crb, start | count_timer_a);
    b.store(cia_cra, start);
    EXPECT_THAT(b.read_each_cycle(cia_tb_low, 16), ElementsAre(2, 2, 2, 2, 2, 1, 1, 1, 0, 0, 2, 2, 2, 2, 1, 1));
    EXPECT_EQ(b.read(cia_icr), 0x03);
}

TEST(cia, port_b_shows_underflows_as_pulses_or_as_a_square_wave)
{
    bench b;
    b.set_latch(cia_ta_low, 2);
    b.store(cia_cra, start | port_output);
    EXPECT_THAT(b.read_each_cycle(cia_prb, 8), ElementsAre(0, 0, 0, 0x40, 0, 0, 0x40, 0));

    // Timer A has to leave port B, or its bit 0x40 would mix into the values of timer B.
    b.store(cia_cra, 0);
    b.set_latch(cia_tb_low, 2);
    for (int run = 0; run < 2; run++) {
        b.store(cia_crb, start | oneshot | port_output | toggle);
        EXPECT_THAT(b.read_each_cycle(cia_prb, 6), ElementsAre(0x80, 0x80, 0x80, 0, 0, 0));
    }
}

TEST(cia, a_read_of_the_icr_next_to_an_underflow_holds_the_interrupt_back)
{
    // The underflow comes 51 cycles after the start, and cycles_early says how long before it the
    // ICR is read. Two cycles early, the interrupt still follows. One cycle early, the IRQ chip
    // sets timer A's flag without bit 7 or an interrupt, and loses timer B's flag altogether. The
    // NMI chip is untouched by that; there a read on the underflow itself takes the 0x01 and no
    // interrupt comes.
    const struct {
        interrupt_kind kind;
        cia_register timer;
        cpu_clock cycles_early;
        uint8_t first_read;
        uint8_t second_read;
    } cases[] = {
        {interrupt_kind::irq, cia_ta_low, 2, 0x00, 0x81}, {interrupt_kind::irq, cia_ta_low, 1, 0x00, 0x01},
        {interrupt_kind::nmi, cia_ta_low, 1, 0x00, 0x81}, {interrupt_kind::nmi, cia_ta_low, 0, 0x01, 0x00},
        {interrupt_kind::irq, cia_tb_low, 2, 0x00, 0x82}, {interrupt_kind::irq, cia_tb_low, 1, 0x00, 0x00},
    };
    for (const auto &c : cases) {
        bench b{c.kind};
        b.set_latch(c.timer, 50);
        b.store(cia_icr, 0x83);
        b.store(c.timer == cia_ta_low ? cia_cra : cia_crb, start | oneshot);
        b.clock += 51 - c.cycles_early;
        EXPECT_EQ(b.read(cia_icr), c.first_read) << &c - cases;
        b.wait(5);
        EXPECT_EQ(b.asserts(), bool(c.second_read & 0x80)) << &c - cases;
        EXPECT_EQ(b.read(cia_icr), c.second_read) << &c - cases;
    }
}

TEST(cia, unmasking_a_waiting_source_interrupts_and_masking_does_not_release)
{
    bench b;
    cia_signal_flag(b.cia);
    EXPECT_FALSE(b.asserts());
    b.store(cia_icr, 0x90);
    EXPECT_EQ(b.interrupts.irq_clock, b.clock + 1);
    // With bit 7 clear, the ones written leave the mask, so 0x7f masks every source. The peek then
    // looks at the flags without acknowledging them, as a read would.
    b.store(cia_icr, 0x7f);
    EXPECT_EQ(cia_peek(b.cia, cia_icr), 0x90);
    EXPECT_TRUE(b.asserts());
}

TEST(cia, serial_port_sends_what_a_read_modify_write_leaves_and_ignores_input_meanwhile)
{
    bench b;
    cia_set_sdr(b.cia, 0x41);
    EXPECT_EQ(b.read(cia_icr), 0x08);
    b.set_latch(cia_ta_low, 9);
    b.store(cia_cra, start | serial_output);
    cia_set_sdr(b.cia, 0x99);
    const uint8_t value = b.read(cia_sdr);
    b.wait(1);
    // The store now stands for both writes of the instruction, the old 0x41 and then 0x42, and
    // just the last is sent.
    b.rmw_flag = true;
    b.store(cia_sdr, value + 1);
    b.rmw_flag = false;
    b.wait(20);
    // The first byte is still going out: eight bits of two underflows each, ten cycles apart, take
    // 160 cycles. The second waits behind it, and 400 cycles are enough for both.
    b.store(cia_sdr, 0x43);
    b.wait(400);
    EXPECT_THAT(b.sent, ElementsAre(0x42, 0x43));
    EXPECT_EQ(b.read(cia_icr), 0x09);
}

TEST(cia, time_of_day_counts_a_twelve_hour_clock_in_bcd)
{
    // Values run from tenths to hours, and bit 7 of the hours means PM. So 11 AM ticks to 12 PM
    // (0x11 to 0x92) and 11 PM to 12 AM (0x91 to 0x12). A written 0x12 is kept as 0x92, which
    // ticks to 0x81.
    const std::pair<cia_time_of_day, cia_time_of_day> cases[] = {
        {{9, 0x09, 0x00, 0x01}, {0, 0x10, 0x00, 0x01}}, {{9, 0x59, 0x59, 0x09}, {0, 0x00, 0x00, 0x10}},
        {{9, 0x59, 0x59, 0x11}, {0, 0x00, 0x00, 0x92}}, {{9, 0x59, 0x59, 0x91}, {0, 0x00, 0x00, 0x12}},
        {{9, 0x59, 0x59, 0x12}, {0, 0x00, 0x00, 0x81}}, // writing 12 flips AM and PM
    };
    for (const auto &[written, ticked] : cases) {
        bench b;
        b.set_time(written);
        b.wait(100000);
        EXPECT_EQ(b.time(), ticked);
    }
}

TEST(cia, time_of_day_stands_until_set_latches_on_the_hours_and_rings_its_alarm)
{
    bench b;
    b.wait(100000);
    EXPECT_EQ(b.time(), (cia_time_of_day{0, 0, 0, 1}));
    b.store(cia_crb, set_alarm);
    b.set_time({2, 0, 0, 1});
    b.store(cia_crb, 0);
    b.store(cia_icr, 0x84);
    b.store(cia_tod_tenths, 0);
    // Latches the time while the tenths are 0. After the tick, the first read of the tenths gives
    // that 0 and ends the latching, and the second gives the running 1.
    b.read(cia_tod_hours);
    b.wait(100000);
    EXPECT_THAT(b.read_each_cycle(cia_tod_tenths, 2), ElementsAre(0, 1));
    EXPECT_FALSE(b.asserts());
    b.wait(100000);
    EXPECT_EQ(b.read(cia_icr), 0x84);
}

// The timer's rules for one cycle, with none of the short cuts.
unsigned step_plainly(cia_timer &timer)
{
    // Each transition is worked out from the old state, so a signal moves one stage per cycle:
    // start with phi2 input reaches timer_count3 in the second cycle, a step in the first.
    const uint16_t old = timer.state;
    const auto pass = [old](unsigned from, unsigned to) { return (old & from) == from ? to : 0; };
    if (timer.counter > 0 && (old & timer_count3))
        timer.counter--;
    timer.state = (old & (timer_start | timer_oneshot | timer_phi2_input)) |
                  pass(timer_start | timer_phi2_input, timer_count2) | pass(timer_count2, timer_count3) |
                  pass(timer_start | timer_step, timer_count3) | pass(timer_force_load, timer_load1) |
                  pass(timer_load1, timer_load) | pass(timer_oneshot, timer_oneshot0) |
                  pass(timer_oneshot0, timer_oneshot1);
    timer.clock++;
    const bool underflow = timer.counter == 0 && (timer.state & timer_count3);
    // An underflow reloads within its cycle and takes timer_count3 away, so the next cycle does
    // not count: 3, 3, 2, 1, 3.
    if (underflow || (timer.state & timer_load)) {
        timer.counter = timer.latch;
        timer.state = (timer.state & ~timer_count3) | timer_load | (underflow ? timer_out : 0);
    }
    // Either stage will do, so a one-shot bit cleared just before the underflow still stops the
    // timer.
    if (underflow && (timer.state & (timer_oneshot0 | timer_oneshot1)))
        timer.state &= ~(timer_start | timer_count2);
    return underflow;
}

TEST(cia_timer, skipping_ahead_equals_single_steps)
{
    constexpr uint16_t inputs = timer_start | timer_step | timer_oneshot | timer_force_load | timer_phi2_input;
    std::mt19937 random;
    cia_timer fast{.latch = 5, .counter = 5};
    cia_timer plain = fast;
    for (int round = 0; round < 20000; round++) {
        const uint16_t control = (random() & inputs) | (round % 2 ? timer_start | timer_phi2_input : 0);
        const uint16_t latch = random() % (round % 3 ? 4 : 300);
        for (cia_timer *timer : {&fast, &plain}) {
            timer->state = (timer->state & ~inputs) | control;
            timer->latch = latch;
            if (timer->state & timer_load)
                timer->counter = latch;
        }
        // Most rounds go 1 to 6 cycles and every fifth up to 700. The jumps of 200000 fall on odd
        // rounds, where the control bits above force the timer to run.
        const cpu_clock target = fast.clock + (round % 4000 == 1 ? 200000 : 1 + random() % (round % 5 ? 6 : 700));
        const cpu_clock predicted = cia_timer_next_underflow(fast);
        cpu_clock first_underflow = clock_never;
        unsigned underflows = 0;
        while (plain.clock < target) {
            underflows += step_plainly(plain);
            if (underflows > 0)
                first_underflow = std::min(first_underflow, plain.clock);
        }
        ASSERT_EQ(cia_timer_update(fast, target), underflows) << round;
        ASSERT_EQ(fast.counter, plain.counter) << round;
        ASSERT_EQ(fast.state & ~timer_counted, plain.state) << round;
        // An underflow predicted beyond the target cannot be checked in this round, so both sides
        // become clock_never.
        ASSERT_EQ(predicted <= target ? predicted : clock_never, first_underflow) << round;
    }
}

TEST(cia, goes_on_from_a_snapshot_as_it_would_have)
{
    const test_folder folder;
    bench saved;
    saved.set_latch(cia_ta_low, 7);
    saved.set_latch(cia_tb_low, 20);
    saved.set_time({8, 0x59, 0x59, 0x11});
    saved.store(cia_icr, 0x81);
    saved.store(cia_crb, start | count_timer_a | port_output | toggle);
    saved.store(cia_cra, start | serial_output);
    saved.wait(99900);
    saved.store(cia_sdr, 0x11);
    saved.wait(30);
    // Here 0x11 is still being shifted out and 0x22 waits behind it, so the snapshot has to carry
    // both.
    saved.store(cia_sdr, 0x22);
    saved.store(cia_cra, start | serial_output | force_load);
    auto file = snapshot_create(folder.path("cia.osf"), 1, 0, "TEST");
    ASSERT_EQ(cia_write_snapshot_module(saved.cia, *file), 0);
    ASSERT_EQ(snapshot_close(*file), 0);

    bench loaded;
    loaded.clock = 5000000;
    loaded.interrupts.counting = true;
    file = snapshot_open(folder.path("cia.osf"), "TEST");
    ASSERT_EQ(cia_read_snapshot_module(loaded.cia, *file), 0);
    EXPECT_TRUE(loaded.asserts());
    // As 7 and 16 share no factor, every 16 reads visit all registers, the ICR with its
    // acknowledgement included, and each read moves both chips on by a cycle.
    for (unsigned i = 0; i < 1000; i++)
        ASSERT_EQ(loaded.read(cia_register(i * 7 % 16)), saved.read(cia_register(i * 7 % 16))) << i;
    EXPECT_THAT(loaded.sent, ElementsAre(0x11, 0x22));
}

} // namespace
