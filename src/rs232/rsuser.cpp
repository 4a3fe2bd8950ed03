/*
 * Two paths share one port state and the CPU clock. Changes of the transmit line are gathered into
 * a ten-bit frame, which goes to the host once its stop bit has been sampled. In the other
 * direction an alarm polls the host, turns a byte into a frame that the line reads are computed
 * from, and hands the byte over when the frame's time is up. Both need the device to be open,
 * which the fall of DTR brings about, and rsuser_init must have supplied the alarm and callbacks
 * before that.
 */
#include "rs232/rsuser.h"

#include "c64/cias.h"
#include "c64/timing.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "rs232/host.h"

namespace
{

constexpr unsigned bits_per_frame = 10; // a start bit, eight data bits from the lowest up, a stop bit
constexpr unsigned stop_bit = 1 << 9;
constexpr cpu_clock character_time_while_disabled = 21111;
constexpr int polls_per_character = 8;
// Above this rate the transmit line is ignored and the carrier bit reads as 0.
constexpr int highest_software_rate = 2400;

struct frame_in_transit {
    cpu_clock start_clock;
    unsigned bits; // the first on the line is bit 0
    // Advances only for a frame being sent, since a received one is complete from the start.
    unsigned bits_sampled = 0;
};

struct rsuser_state {
    uint32_t cycles_per_second = 0;
    void (*start_bit)() = nullptr;
    void (*byte_received)(uint8_t) = nullptr;
    alarm_entry *alarm = nullptr;
    int handle = rs232_closed;
    // Both lines start high, so that the first write with DTR low counts as a fall.
    uint8_t control_lines = rsuser_dtr | rsuser_rts;
    bool transmit_level = true;
    std::optional<frame_in_transit> sending;
    std::optional<frame_in_transit> receiving;
};

rsuser_state port;
int enabled = 0;
int baud_rate = 300;
int device_number = 0;

// In CPU cycles: at 1000000 cycles per second and 300 baud, 10000000 / 300 gives 33333. The lower
// limit of ten keeps bit_time() at 1 or more, and rsuser_read_lines() divides by that.
cpu_clock character_time()
{
    if (!enabled)
        return character_time_while_disabled;
    return std::max(port.cycles_per_second * bits_per_frame / unsigned(baud_rate), bits_per_frame);
}

cpu_clock bit_time()
{
    return character_time() / bits_per_frame;
}

// The lowest bit ends up highest, so 0x01 becomes 0x80.
uint8_t reversed(uint8_t byte)
{
    uint8_t result = 0;
    for (int bit = 0; bit < 8; bit++)
        result = uint8_t(result << 1 | (byte >> bit & 1));
    return result;
}

// Takes the frame apart again: 0x282 has its stop bit set, and its data bits are 0x41. Without a
// stop bit the byte is dropped.
void deliver_to_host(unsigned frame)
{
    if (frame & stop_bit)
        rs232_host.put_byte(port.handle, uint8_t(frame >> 1));
    else
        log_error(log_default, "Frame error!");
}

// Samples the transmit line in the middle of every bit that has passed.
void catch_up_transmitter()
{
    if (!port.sending)
        return;
    frame_in_transit &frame = *port.sending;
    const cpu_clock elapsed = maincpu_clock - frame.start_clock;
    // With bits of 3333 cycles, bit 0 is sampled once 1666 cycles have passed and bit 1 at 4999.
    // One call may sample several bits, all at the same level, because the level has not changed
    // since the last call.
    while (frame.bits_sampled < bits_per_frame && frame.bits_sampled * bit_time() + bit_time() / 2 <= elapsed) {
        frame.bits |= unsigned{port.transmit_level} << frame.bits_sampled;
        if (++frame.bits_sampled == bits_per_frame)
            deliver_to_host(frame.bits);
    }
    // The byte went out in the middle of the stop bit, but the frame occupies the line until the
    // stop bit ends.
    if (elapsed >= bits_per_frame * bit_time())
        port.sending.reset();
}

void on_alarm(cpu_clock offset, void *)
{
    // Counting from the time the alarm was due, not from when it ran, keeps delays from adding up.
    const cpu_clock due = maincpu_clock - offset;
    catch_up_transmitter();
    // The alarm for a frame under way comes one character time after its start, so the whole byte
    // has now passed.
    if (port.receiving) {
        port.byte_received(reversed(uint8_t(port.receiving->bits >> 1)));
        port.receiving.reset();
    } else if (const std::optional<uint8_t> byte = rs232_host_receive(port.handle)) {
        // Bit 0 stays 0 as the start bit: 0x41 becomes 0x82, and 0x282 with the stop bit.
        port.receiving = {due, stop_bit | *byte << 1};
        port.start_bit();
    }
    alarm_set(port.alarm, due + character_time() / (port.receiving ? 1 : polls_per_character));
}

// Frame starts are kept as absolute clock values, so they must move with the clock or the elapsed
// times would be wrong.
void on_clock_overflow(cpu_clock amount, void *)
{
    for (std::optional<frame_in_transit> *frame : {&port.sending, &port.receiving}) {
        if (*frame)
            (*frame)->start_clock -= amount;
    }
}

int set_enabled(int on)
{
    if (bool(on) != bool(enabled)) {
        // The device is closed, and the lines are taken as high again, so that software has to
        // lower DTR afresh to open it.
        rsuser_reset();
        port.control_lines = rsuser_dtr | rsuser_rts;
    }
    enabled = on;
    return 0;
}

int set_baud_rate(int rate)
{
    baud_rate = rate;
    return 0;
}

int set_device(int number)
{
    device_number = number;
    // A closed port only remembers the number for the next fall of DTR. An open one changes over
    // at once, and the half-sent frame is dropped.
    if (port.handle != rs232_closed) {
        rs232_host_close(port.handle);
        port.sending.reset();
        port.handle = rs232_host.open(number);
    }
    return 0;
}

} // namespace

int rsuser_resources_init()
{
    return resources_register_int_table({
        {"RsUserEnable", 0, &enabled, resource_switch(), set_enabled},
        {"RsUserBaud",
         300,
         &baud_rate,
         {"1 or more bits per second", [](int rate) { return rate > 0; }},
         set_baud_rate},
        {"RsUserDev", 0, &device_number, resource_range(0, rs232_device_count - 1), set_device},
    });
}

int rsuser_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-rsuser", "RsUserEnable", 1, "Enable RS232 userport emulation"),
        option_set("+rsuser", "RsUserEnable", 0, "Disable RS232 userport emulation"),
        option_value("-rsuserbaud", "RsUserBaud", "<baud>", "Set the baud rate of the RS232 userport emulation."),
        option_value("-rsuserdev", "RsUserDev", "<0-3>", "Specify ORBA RS232 device for userport"),
    });
}

void rsuser_init(uint32_t cycles_per_second, void (*start_bit)(), void (*byte_received)(uint8_t))
{
    port = {cycles_per_second, start_bit, byte_received, alarm_new(maincpu_alarm_context, "RSUser", on_alarm)};
    clock_guard_add_callback(maincpu_clock_guard, on_clock_overflow);
}

void c64_rsuser_init()
{
    rsuser_init(machine_get_cycles_per_second(), cia2_set_flag, cia2_set_sdr);
}

void rsuser_reset()
{
    port.sending.reset();
    port.receiving.reset();
    rs232_host_close(port.handle);
    // The alarm is null until rsuser_init() has run.
    if (port.alarm)
        alarm_unset(port.alarm);
}

uint8_t rsuser_read_lines()
{
    bool level = true;
    if (port.receiving) {
        const unsigned bit = (maincpu_clock - port.receiving->start_clock) / bit_time();
        // An idle line is high. So is the rest after the division: ten bits of 3333 cycles leave 3
        // of 33333 over, which give bit 10, past the end of the frame.
        level = bit >= bits_per_frame || (port.receiving->bits >> bit & 1);
    }
    return (level ? rsuser_receive_line : 0) | rsuser_clear_to_send |
           (baud_rate <= highest_software_rate ? rsuser_carrier : 0);
}

void rsuser_set_transmit_line(bool level)
{
    if (port.handle == rs232_closed || baud_rate > highest_software_rate) {
        port.sending.reset();
        return;
    }
    // The bits that have passed had the old level, so they must be sampled before it is replaced.
    catch_up_transmitter();
    port.transmit_level = level;
    // A low level outside a frame is a start bit, and its time is the origin for all samples of
    // the frame.
    if (!level && !port.sending)
        port.sending = {maincpu_clock, 0};
}

void rsuser_write_control_lines(uint8_t lines)
{
    if (!enabled)
        return;
    if ((port.control_lines & rsuser_dtr) && !(lines & rsuser_dtr)) {
        // Reset comes first, because it closes a device that is still open and would also stop the
        // alarm set below.
        rsuser_reset();
        port.handle = rs232_host.open(device_number);
        alarm_set(port.alarm, maincpu_clock + character_time() / polls_per_character);
    }
    port.control_lines = lines & (rsuser_dtr | rsuser_rts);
}
