/*
 * Drives two emulated serial interfaces, the ACIA and the user port, against a host made of three
 * globals. Bytes that the chips send are appended to sent, bytes that they fetch come from the
 * front of waiting, and host_rate keeps the last rate asked for. No processor runs: a test writes
 * registers or line levels, then calls run_for, which moves the clock and fires the alarms behind
 * the transfers. The fixture installs the host functions and resets the chip before each test.
 */
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "rs232/acia.h"
#include "rs232/host.h"
#include "rs232/rsuser.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{

enum : uint16_t { data, status, command, control };

std::string sent;
std::deque<uint8_t> waiting;
unsigned host_rate = 0;

void run_for(cpu_clock cycles)
{
    // The clock moves one cycle at a time so that an alarm is served at the very cycle it is due.
    // The inner loop goes on until the next alarm lies in the future, as serving one may set
    // another.
    for (const cpu_clock end = maincpu_clock + cycles; maincpu_clock < end;) {
        maincpu_clock++;
        while (maincpu_clock >= maincpu_alarm_context.next_pending_clock)
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clock);
    }
}

struct serial : testing::Test {
    // Each test starts with a new clock, a reset chip and no line pulled, whatever the one before left.
    void SetUp() override
    {
        maincpu_clock = 0;
        interrupt_status_reset(maincpu_interrupt_status);
        resources_init("C64");
        sent.clear();
        waiting.clear();
        host_rate = 0;
        rs232_host.open = [](int) { return 0; };
        rs232_host.set_bps = [](int, unsigned rate) { host_rate = rate; };
        rs232_host.put_byte = [](int, uint8_t byte) {
            sent += char(byte);
            return 0;
        };
        rs232_host.get_byte = [](int) -> std::optional<uint8_t> {
            if (waiting.empty())
                return std::nullopt;
            const uint8_t byte = waiting.front();
            waiting.pop_front();
            return byte;
        };
        ASSERT_EQ(acia_resources_init() + rsuser_resources_init() + resources_set_defaults(), 0);
        static const bool initialized = (acia_init(), true); // its alarms and interrupt source, once
        EXPECT_TRUE(initialized);
        acia_reset();
    }
};

} // namespace

TEST_F(serial, acia_takes_its_rate_from_the_mode_and_the_registers)
{
    acia_store(command, 0x01);
    const std::tuple<int, uint8_t, uint8_t, unsigned> cases[] = {
        {0, 0x0e, 0, 9600}, {0, 0x03, 0, 109}, {1, 0x0f, 0, 38400}, {2, 0x08, 0, 2400}, {2, 0x00, 1, 115200}};
    // host_rate is not cleared between cases, so each case expects a rate that no other has; a
    // rate that was not passed on would show.
    for (const auto &[mode, rate, enhanced, expected] : cases) {
        resources_set_int("Acia1Mode", mode);
        acia_store(control, rate);
        if (mode == 2)
            acia_store(7, enhanced);
        EXPECT_EQ(host_rate, expected);
    }
    EXPECT_EQ(resources_set_int("Acia1Mode", 3), -1);
}

TEST_F(serial, acia_sends_one_byte_per_character_time_and_goes_on_from_a_snapshot)
{
    acia_store(control, 0x0e); // ten bits at 9600 a second are 1026 cycles on PAL
    acia_store(command, 0x05);
    acia_store(data, 'a');
    run_for(1);
    EXPECT_TRUE(maincpu_interrupt_status.pending & pending_nmi);
    // 0x90 is the interrupt bit 0x80 and 0x10 for an empty transmit register: 'a' has moved on to
    // the line, which makes room for 'b'.
    EXPECT_EQ(acia_read(status), 0x90);
    acia_store(data, 'b');
    run_for(1000);

    const test_folder folder;
    std::optional<snapshot> file = snapshot_create(folder.path("s"), 1, 0, "C64");
    ASSERT_EQ(acia_write_snapshot_module(*file), 0);
    ASSERT_EQ(snapshot_close(*file), 0);
    // The reset wipes the chip, so what follows has to come from the file.
    acia_reset();
    file = snapshot_open(folder.path("s"), "C64");
    ASSERT_EQ(acia_read_snapshot_module(*file), 0);

    // 'a' left at clock 1 and the snapshot was taken at 1001. 25 cycles more make 1026, one short
    // of 1 + 1026 = 1027, when 'b' goes out.
    run_for(25);
    EXPECT_EQ(acia_read(status), 0x00);
    run_for(1);
    EXPECT_EQ(sent, "ab");
}

TEST_F(serial, acia_receives_and_reports_an_overrun)
{
    resources_set_int("Acia1Irq", 1);
    waiting = {'x', 'y'};
    acia_store(control, 0x0e);
    acia_store(command, 0x09);
    run_for(1282);
    EXPECT_TRUE(maincpu_interrupt_status.pending & pending_irq);
    EXPECT_EQ(acia_read(status), 0x98);
    EXPECT_FALSE(maincpu_interrupt_status.pending & pending_irq);
    // 'x' is left unread, so 'y' replaces it. Reading data then clears the receive bit 0x08, while
    // the overrun bit 0x04 is still there for the status read.
    run_for(1282);
    EXPECT_EQ(acia_read(data), 'y');
    EXPECT_EQ(acia_read(status), 0x94);
}

TEST_F(serial, user_port_turns_bits_into_bytes_and_back)
{
    static uint8_t shifted_in = 0;
    static bool started = false;
    rsuser_init(
        300'000, [] { started = true; }, [](uint8_t byte) { shifted_in = byte; }); // 1000 cycles a bit
    EXPECT_EQ(resources_set_int("RsUserBaud", 0), -1);
    resources_set_int("RsUserEnable", 1);
    rsuser_write_control_lines(0);

    // "A", a frame whose stop bit is missing, and "C".
    for (const char level : std::string("0100000101"
                                        "0111111110"
                                        "1"
                                        "0110000101"
                                        "1")) {
        // A frame is a start 0, eight data bits with the lowest first, and a stop 1, so 10000010
        // is 0x41. The lone 1 after the broken frame puts the line at rest, and the next 0 is a
        // start bit again.
        rsuser_set_transmit_line(level == '1');
        run_for(1000);
    }
    EXPECT_EQ(sent, "AC");

    waiting = {0x35};
    while (!started)
        run_for(1);
    std::string levels;
    for (int bit = 0; bit < 10; bit++, run_for(1000))
        levels += rsuser_read_lines() & rsuser_receive_line ? '1' : '0';
    // 0x35 goes out lowest bit first as 10101100, between the start 0 and the stop 1. The
    // callback's byte has the first bit on top, which makes it 0xac.
    EXPECT_EQ(levels, "0101011001");
    EXPECT_EQ(shifted_in, 0xac);
}
