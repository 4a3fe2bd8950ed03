/*
 * Plays the listening and the talking side of the serial bus for units 4, 5 and 8 to 11, while
 * fsdrive does the file work. iec_device_run gives each enabled unit one step per call: the unit
 * samples the lines, notices a change of ATN, and then moves its listener or talker on. Nothing
 * blocks; a state with a time limit stores a deadline that later steps compare with the clock.
 * Command bytes gathered under ATN take effect when ATN is released, and channel_status carries
 * what fsdrive reported from one transfer to the next.
 */
#include "media/bus/iec_device.h"

#include "core/clock_guard.h"
#include "core/cmdline.h"
#include "core/heap.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "drive/iecbus.h"
#include "media/bus/fsdrive.h"
#include "media/bus/machine_bus.h"
#include "media/bus/protocol.h"
#include "media/bus/serial_device.h"

#include <array>

namespace
{

constexpr std::array<unsigned, 6> bus_units{4, 5, 8, 9, 10, 11};

// What a device puts on the lines; a set bit leaves its line alone.
constexpr uint8_t release_both = iecbus_data | iecbus_clk;
// The mask names the line that is left alone, so pulling CLK means that only the DATA bit stays
// set.
constexpr uint8_t pull_clk = iecbus_data;
constexpr uint8_t pull_data = iecbus_clk;
constexpr uint8_t pull_both = 0;

// The protocol's times, in microseconds.
constexpr int attention_settle_time = 100;
// How long CLK may stay released, once the listener is ready, before the next byte counts as the
// last one.
constexpr int eoi_timeout = 200;
constexpr int eoi_acknowledge_time = 60;
constexpr int turnaround_time = 80;
constexpr int first_bit_delay = 40; // lets the listener see its own release of DATA before the first bit covers it
// A sent bit takes two of these, one with CLK pulled and one with CLK released, so a byte needs at
// least 8 * 2 * 60 = 960 microseconds.
constexpr int half_bit_time = 60;
// How long the talker waits after the eighth bit for the listener to pull DATA.
constexpr int frame_timeout = 1000;
constexpr int frame_error_time = 100;

// The lines at one instant; true is released.
struct bus_sample {
    cpu_clock clock;
    bool atn;
    bool clk;
    bool data;
};

enum class role { idle, listener, talker };

// The steps from await_ready_to_send on repeat for each byte; those before it run only when an
// attention or a listener's data phase begins.
enum class listener_step {
    settle,
    await_talker,
    await_ready_to_send,
    await_first_bit,
    acknowledge_eoi,
    await_first_bit_after_eoi,
    await_bit_valid,
    await_bit_end,
    ignore_bus,
};

// await_turnaround comes once per TALK, and an acknowledged byte leads back to announce_byte
// unless it was the last. The two EOI steps come only before a byte that was read with end of
// file.
enum class talker_step {
    await_turnaround,
    announce_byte,
    await_ready_for_data,
    await_eoi_acknowledge,
    await_eoi_acknowledge_end,
    set_up_bit,
    validate_bit,
    end_frame,
    await_frame_acknowledge,
    signal_frame_error,
    await_late_acknowledge,
};

// How far a file is on its way from its last byte to the UNLISTEN after its CLOSE.
enum class file_end { none, delivered, closed };

struct iec_device {
    uint8_t unit = 0;
    // Kept apart from `untrapped`, so that neither reason for being on the lines overwrites the
    // other. The resource table is given this field's address.
    int setting = 0;
    bool untrapped = false;
    // Whether either reason held when update_enabled last acted; only units with this set are
    // stepped.
    bool enabled = false;

    // The ATN state that the unit has already acted on. A sample that disagrees with it marks the
    // beginning or the end of an attention.
    bool under_attention = false;
    role part = role::idle;
    listener_step listening = listener_step::settle;
    talker_step talking = talker_step::await_turnaround;
    // A deadline in CPU cycles, not a duration; 0 counts as already reached.
    cpu_clock timer = 0;

    uint8_t byte = 0;
    unsigned bit = 0;
    // Both address bytes are 0 until they arrive in the current attention, which is how
    // accept_byte tells the first from the second.
    uint8_t primary = 0;
    uint8_t secondary = 0;
    // UNLISTEN brings no secondary address of its own, so this one tells which channel it
    // completes.
    uint8_t previous_secondary = 0;
    // Indexed by channel. Anything but OK here keeps the unit from starting to listen on that
    // channel.
    std::array<int, serial_channel_count> channel_status{};
    file_end end = file_end::none;
};

std::array<iec_device, serial_unit_count> devices;
double cycles_per_microsecond = 1.0;
// Until this is set, settings are only stored; iec_device_init then applies them.
bool initialised;

void drive_lines(const iec_device &device, uint8_t lines)
{
    iecbus_write_unit_lines(device.unit, lines);
}

// Rounds to the nearest cycle. At 985248 cycles per second, 100 microseconds are 98.52 cycles and
// become 99, where plain truncation would give 98.
void start_timer(iec_device &device, const bus_sample &bus, int microseconds)
{
    device.timer = bus.clock + static_cast<cpu_clock>(cycles_per_microsecond * microseconds + 0.5);
}

bool timer_is_up(const iec_device &device, const bus_sample &bus)
{
    return bus.clock >= device.timer;
}

// The channel is the low nibble, so 0x62 selects entry 2. Once `secondary` has been cleared this
// means channel 0, so the order of calls matters in begin_attention.
int &current_status(iec_device &device)
{
    return device.channel_status[bus_address_of(device.secondary)];
}

// Leaves the steps and the address bytes alone, because begin_attention and take_part set them
// before they are used again.
void make_idle(iec_device &device)
{
    drive_lines(device, release_both);
    device.under_attention = false;
    device.part = role::idle;
    device.timer = 0;
    device.channel_status.fill(serial_status_ok);
    device.end = file_end::none;
}

// Attention

void begin_attention(iec_device &device, const bus_sample &bus)
{
    // A listener may go straight from the last byte to UNTALK, without acknowledging it.
    if (current_status(device) == serial_status_eof)
        current_status(device) = serial_status_ok;

    device.under_attention = true;
    device.listening = listener_step::settle;
    device.primary = 0;
    // Has to be saved before the next line clears it.
    device.previous_secondary = device.secondary;
    device.secondary = 0;
    start_timer(device, bus, attention_settle_time);
    // Every enabled unit pulls DATA, whichever one is meant, since the address has yet to be sent.
    // This tells the computer that somebody is there.
    drive_lines(device, pull_data);
}

// If no secondary address came, the byte is still 0 and matches no case, so no file operation
// takes place.
void act_on_secondary(iec_device &device)
{
    switch (bus_command_of(device.secondary)) {
    case bus_data: fsdrive_listentalk(device.unit, device.secondary); break;
    case bus_close:
        // The device still has to hear the UNLISTEN that follows, whatever became of the file.
        fsdrive_close(device.unit, device.secondary);
        current_status(device) = serial_status_ok;
        // A CLOSE counts only after the last byte was delivered; one that ends a partly read file
        // leaves `end` as it is.
        if (device.end == file_end::delivered)
            device.end = file_end::closed;
        break;
    case bus_open:
        fsdrive_open(device.unit, device.secondary);
        // An old error on the channel would otherwise make take_part refuse, and the file name
        // would never be received.
        current_status(device) = serial_status_ok;
        break;
    }
}

void take_part(iec_device &device)
{
    act_on_secondary(device);
    if (bus_command_of(device.primary) == bus_talk) {
        device.part = role::talker;
        // The lines stay as the listener left them until the computer releases CLK, which is its
        // sign that the roles may change.
        device.talking = talker_step::await_turnaround;
        return;
    }

    // After a failed write or open the unit does not start to listen. If it ends up idle,
    // end_attention releases the DATA line that is pulled below, and the computer finds no
    // listener.
    if (current_status(device) == serial_status_ok) {
        device.part = role::listener;
        device.listening = listener_step::await_talker;
    } else if (device.part == role::talker) {
        device.part = role::idle;
    }
    drive_lines(device, pull_data);
}

// Autostart may hand the unit to the true drive when its file ends, so it is told only once the bus is quiet again.
void raise_autostart_hooks(iec_device &device)
{
    if (device.part != role::idle) {
        machine_bus_raise_attention();
    } else if (device.end == file_end::closed) {
        // Cleared before the hook runs, so that one file raises it once.
        device.end = file_end::none;
        machine_bus_raise_eof();
    }
}

void end_attention(iec_device &device)
{
    device.under_attention = false;
    if (bus_addresses_unit(device.primary) && bus_address_of(device.primary) == device.unit) {
        take_part(device);
    } else if (device.primary == bus_unlisten && device.part == role::listener) {
        device.part = role::idle;
        // The result of an OPEN is known only now, too late to report on the lines. Stored under
        // the channel, it makes the next LISTEN there fail.
        if (const auto status = fsdrive_unlisten(device.unit, device.previous_secondary))
            device.channel_status[bus_address_of(device.previous_secondary)] = *status;
    } else if (device.primary == bus_untalk && device.part == role::talker) {
        device.part = role::idle;
    }

    if (device.part == role::idle)
        drive_lines(device, release_both);
    if (device.untrapped)
        raise_autostart_hooks(device);
}

// Listener

// Whether the device acknowledges the byte it has just received.
bool accept_byte(iec_device &device)
{
    if (!device.under_attention) {
        // A refused byte is not acknowledged, which is how the talker learns of the error. The
        // status stays behind for the next LISTEN.
        current_status(device) = fsdrive_write(device.unit, device.secondary, device.byte);
        return current_status(device) == serial_status_ok;
    }

    if (device.primary == 0)
        device.primary = device.byte;
    else if (device.secondary == 0)
        device.secondary = device.byte;

    constexpr uint8_t for_all_units = 0x10; // set in UNLISTEN and UNTALK
    // The first byte decides for the second as well: after 0x28, unit 8 also acknowledges 0x62,
    // while the other units have dropped out. UNLISTEN, 0x3f, has the 0x10 bit set and is
    // acknowledged by all.
    return (device.primary & for_all_units) || bus_address_of(device.primary) == device.unit;
}

// A bit ends when CLK is pulled again, so the eighth such edge completes the byte.
void end_received_bit(iec_device &device)
{
    if (++device.bit < 8) {
        device.listening = listener_step::await_bit_valid;
    } else if (accept_byte(device)) {
        drive_lines(device, pull_data);
        device.listening = listener_step::await_ready_to_send;
    } else {
        // Only the next attention gets the unit out of this step.
        device.listening = listener_step::ignore_bus;
    }
}

void step_listener(iec_device &device, const bus_sample &bus)
{
    using enum listener_step;
    switch (device.listening) {
    case settle:
        if (timer_is_up(device, bus))
            device.listening = await_talker;
        break;
    case await_talker:
        // CLK must be seen pulled first; a line that is still released from before would pass for
        // a talker that is ready to send.
        if (!bus.clk)
            device.listening = await_ready_to_send;
        break;
    case await_ready_to_send:
        if (bus.clk) {
            // Releasing DATA says that the listener is ready for the byte.
            drive_lines(device, release_both);
            start_timer(device, bus, eoi_timeout);
            device.byte = 0;
            device.bit = 0;
            device.listening = await_first_bit;
        }
        break;
    case await_first_bit:
        if (!bus.clk) {
            device.listening = await_bit_valid;
        } else if (!device.under_attention && timer_is_up(device, bus)) {
            // The talker has kept CLK released for the whole timeout, which announces the last
            // byte, and a pulse on DATA answers it. Command bytes have no such signal, hence no
            // timeout under attention.
            drive_lines(device, pull_data);
            start_timer(device, bus, eoi_acknowledge_time);
            device.listening = acknowledge_eoi;
        }
        break;
    case acknowledge_eoi:
        if (timer_is_up(device, bus)) {
            drive_lines(device, release_both);
            device.listening = await_first_bit_after_eoi;
        }
        break;
    case await_first_bit_after_eoi:
        // There is no timeout here, so the same announcement is not answered twice.
        if (!bus.clk)
            device.listening = await_bit_valid;
        break;
    case await_bit_valid:
        if (bus.clk) {
            // The lowest bit comes first and a released DATA line is a 1: the levels 1, 0, 1 and
            // then five times 0 give 0x05.
            device.byte |= static_cast<uint8_t>(bus.data << device.bit);
            device.listening = await_bit_end;
        }
        break;
    case await_bit_end:
        if (!bus.clk)
            end_received_bit(device);
        break;
    case ignore_bus: break;
    }
}

// Talker

void talk_after(iec_device &device, const bus_sample &bus, int microseconds, talker_step next)
{
    start_timer(device, bus, microseconds);
    device.talking = next;
}

// Reads the byte only when the listener is ready, since its status decides how it is sent. At end
// of file the byte is good too, but CLK stays released until the listener has answered the EOI. On
// any other status nothing is sent and the unit stops talking.
void fetch_byte(iec_device &device, const bus_sample &bus)
{
    const int status = current_status(device) = fsdrive_read(device.unit, device.secondary, device.byte);
    device.bit = 0;
    if (status == serial_status_ok) {
        talk_after(device, bus, first_bit_delay, talker_step::set_up_bit);
    } else if (status == serial_status_eof) {
        device.talking = talker_step::await_eoi_acknowledge;
        device.end = file_end::delivered;
    } else {
        device.part = role::idle;
    }
}

void frame_acknowledged(iec_device &device, const bus_sample &bus)
{
    // The status still belongs to the byte just acknowledged, so end of file means that it was the
    // last.
    if (current_status(device) != serial_status_eof) {
        talk_after(device, bus, 0, talker_step::announce_byte);
        return;
    }
    device.part = role::idle;
    // End of file is no error, and left in place it would keep the unit from listening on this
    // channel.
    current_status(device) = serial_status_ok;
    drive_lines(device, release_both);
}

// The steps that end when their time is up, whatever the lines do.
void step_talker_on_timer(iec_device &device, const bus_sample &bus)
{
    using enum talker_step;
    switch (device.talking) {
    case announce_byte:
        drive_lines(device, release_both);
        device.talking = await_ready_for_data;
        break;
    case set_up_bit:
        // CLK is pulled while DATA changes. For 0x41, bit 0 is 1 and leaves DATA released; bit 1
        // is 0 and pulls it.
        drive_lines(device, device.byte >> device.bit & 1 ? pull_clk : pull_both);
        talk_after(device, bus, half_bit_time, validate_bit);
        break;
    case validate_bit:
        drive_lines(device, bus.data ? release_both : pull_data);
        // The count goes up before the test, so bit 7 makes it 8 and ends the frame.
        talk_after(device, bus, half_bit_time, ++device.bit < 8 ? set_up_bit : end_frame);
        break;
    case end_frame:
        // DATA is let go here, because the listener acknowledges by pulling it.
        drive_lines(device, pull_clk);
        talk_after(device, bus, frame_timeout, await_frame_acknowledge);
        break;
    case await_frame_acknowledge:
        // Nobody has acknowledged in time; CLK released for a moment signals the frame error.
        drive_lines(device, release_both);
        talk_after(device, bus, frame_error_time, signal_frame_error);
        break;
    case signal_frame_error:
        drive_lines(device, pull_clk);
        device.talking = await_late_acknowledge;
        break;
    // The remaining steps wait for a line and come here with an old deadline that has passed.
    default: break;
    }
}

void step_talker(iec_device &device, const bus_sample &bus)
{
    using enum talker_step;
    const talker_step step = device.talking;
    // The lines are looked at before the deadline, so an acknowledgement that is seen together
    // with the timeout still counts.
    const bool time_is_up = timer_is_up(device, bus);

    if (step == await_turnaround && bus.clk) {
        drive_lines(device, pull_clk);
        talk_after(device, bus, turnaround_time, announce_byte);
    } else if (bus.data && (step == await_ready_for_data || (step == announce_byte && !time_is_up))) {
        fetch_byte(device, bus);
    } else if (step == await_eoi_acknowledge && !bus.data) {
        // A drive takes CLK back at once. Left released, it would pass for the first bit with some listeners.
        drive_lines(device, pull_clk);
        device.talking = await_eoi_acknowledge_end;
    } else if (step == await_eoi_acknowledge_end && bus.data) {
        talk_after(device, bus, first_bit_delay, set_up_bit);
    } else if (step == await_frame_acknowledge && !bus.data) {
        frame_acknowledged(device, bus);
    } else if (step == await_late_acknowledge && !bus.data) {
        talk_after(device, bus, 0, announce_byte);
    } else if (time_is_up) {
        step_talker_on_timer(device, bus);
    }
}

void iec_device_step(iec_device &device, cpu_clock clock)
{
    const uint8_t lines = iecbus_get_cpu_lines();
    const bus_sample bus{clock, (lines & iecbus_view_atn) != 0, (lines & iecbus_view_clk) != 0,
                         (lines & iecbus_view_data) != 0};

    if (!device.under_attention && !bus.atn)
        begin_attention(device, bus);
    else if (device.under_attention && bus.atn)
        end_attention(device);

    // Attention goes before the role, so even a talker listens while ATN is pulled. An idle unit
    // outside attention does nothing.
    if (device.under_attention || device.part == role::listener)
        step_listener(device, bus);
    else if (device.part == role::talker)
        step_talker(device, bus);
}

// Switching devices on and off

void update_enabled(unsigned unit)
{
    iec_device &device = devices[unit];
    const bool enabled = device.setting != 0 || device.untrapped;
    // A call that changes nothing must not reach make_idle, which would break off a running
    // transfer.
    if (!initialised || enabled == device.enabled)
        return;

    // make_idle drives the lines under this number, so it has to be set first.
    device.unit = static_cast<uint8_t>(unit);
    device.enabled = enabled;
    make_idle(device);
    iecbus_update_configuration(iecbus_change::device_enabled, static_cast<int>(unit), enabled);
}

int iec_device_set_enabled(int value, unsigned unit)
{
    devices[unit].setting = value;
    update_enabled(unit);
    return 0;
}

// When the CPU clock is set back, the deadlines move with it. With an amount of 4000, 5000 becomes
// 1000, and 3000 becomes 0, which still counts as reached.
void rebase_timers(cpu_clock amount, void *)
{
    for (iec_device &device : devices)
        device.timer = device.timer > amount ? device.timer - amount : 0;
}

} // namespace

int iec_device_resources_init()
{
    for (const unsigned unit : bus_units) {
        const auto setter = [unit](int value) { return iec_device_set_enabled(value, unit); };
        if (resources_register_int_table({
                {heap_format_string("IECDevice%u", unit), 0, &devices[unit].setting, resource_switch(), setter},
            }) < 0)
            return -1;
    }
    return 0;
}

int iec_device_cmdline_options_init()
{
    for (const unsigned unit : bus_units) {
        const std::string number = std::to_string(unit);
        const std::string setting = "IECDevice" + number;
        if (cmdline_register_options({
                option_set("-iecdevice" + number, setting, 1, "Enable IEC device emulation for device #" + number),
                option_set("+iecdevice" + number, setting, 0, "Disable IEC device emulation for device #" + number),
            }) < 0)
            return -1;
    }
    return 0;
}

void iec_device_init()
{
    clock_guard_add_callback(maincpu_clock_guard, rebase_timers);
    // Must come before the loop, because update_enabled does nothing until it is set.
    initialised = true;
    for (const unsigned unit : bus_units)
        update_enabled(unit);
}

void iec_device_reset()
{
    // A unit that is switched off released its lines at that time and needs no reset.
    for (iec_device &device : devices) {
        if (device.enabled)
            make_idle(device);
    }
}

void iec_device_set_cycles_per_second(long cycles_per_second)
{
    cycles_per_microsecond = static_cast<double>(cycles_per_second) / 1e6;
}

void iec_device_set_untrapped(unsigned unit, bool untrapped)
{
    devices[unit].untrapped = untrapped;
    update_enabled(unit);
}

void iec_device_run(cpu_clock clock)
{
    for (const unsigned unit : bus_units) {
        if (devices[unit].enabled)
            iec_device_step(devices[unit], clock);
    }
}
