/*
 * Emulates a serial interface chip in three variants, linking its registers to a host RS232
 * device. Setting DTR in the command register opens the device and clearing it closes it. Two
 * alarms, paced by the character time computed from the control and command registers, move the
 * bytes: one hands written bytes to the host, the other polls for received ones. Both may raise an
 * interrupt, which goes to the IRQ or NMI line as the setting says. Set-up must create the alarms
 * before a reset has any effect.
 */
#include "rs232/acia.h"

#include "c64/io.h"
#include "c64/timing.h"
#include "core/cmdline.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "rs232/host.h"

namespace
{

enum acia_register : unsigned { reg_data, reg_status, reg_command, reg_control, reg_enhanced_speed = 7 };
enum acia_variant { variant_plain, variant_double_speed, variant_turbo232 };
// A written byte waits until the alarm hands it to the host; then the state is shifting for one
// character time. A byte written meanwhile goes back to waiting and is sent when that time is
// over.
enum transmit_state : uint8_t { transmit_idle, transmit_shifting, transmit_byte_waits };

constexpr uint8_t status_overrun = 0x04;
constexpr uint8_t status_receiver_full = 0x08;
constexpr uint8_t status_transmitter_empty = 0x10;
constexpr uint8_t status_host_lines = 0x60;
constexpr int status_host_lines_shift = 5;
constexpr uint8_t status_interrupt = 0x80;

constexpr uint8_t command_dtr = 0x01;
constexpr uint8_t command_no_receive_interrupt = 0x02;
constexpr uint8_t command_transmitter = 0x0c;
constexpr uint8_t command_transmit_interrupt = 0x04; // one of the transmitter's four settings
constexpr uint8_t command_parity = 0x20;
constexpr uint8_t command_kept_by_reset = 0xe0;

constexpr uint8_t control_rate = 0x0f;
constexpr uint8_t control_word_length = 0x60;
constexpr int control_word_length_shift = 5;
constexpr uint8_t control_two_stop_bits = 0x80;

constexpr uint8_t enhanced_rate = 0x03;
constexpr uint8_t enhanced_mode_active = 0x04;

// Indexed by the low four bits of the control register. No entry is zero, so the division in
// update_character_time is always defined.
constexpr double rates[] = {10, 50, 75, 109.92, 134.58, 150, 300, 600, 1200, 1800, 2400, 3600, 4800, 7200, 9600, 19200};
constexpr double enhanced_rates[] = {230400, 115200, 57600, 28800};

// By the value of "Acia1Irq".
constexpr interrupt_kind interrupt_kinds[] = {interrupt_kind::none, interrupt_kind::irq, interrupt_kind::nmi};

constexpr const char *chip_name = "Acia1";
constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;

struct acia_state {
    uint8_t transmit_data = 0;
    uint8_t receive_data = 0;
    uint8_t status = 0;
    uint8_t command = 0;
    uint8_t control = 0;
    uint8_t enhanced_speed = 0;
    // The value of the latest register read, which acia_store writes back first for
    // read-modify-write instructions.
    uint8_t last_read = 0;
    uint8_t transmitter = transmit_idle;
    // Held apart from status; peek_register merges it in as bit 7.
    bool interrupt_pending = false;
    int handle = rs232_closed;
    // Cycles for one whole character, with start, parity and stop bits.
    cpu_clock character_time = 0;
    alarm_entry *transmit_alarm = nullptr;
    alarm_entry *receive_alarm = nullptr;
    unsigned interrupt_source = UINT32_MAX; // none before the chip is initialised
    log_source log = log_discard;
};

acia_state acia;
int device_number = 0;
int interrupt_setting = 0;
int acia_mode = variant_plain;

bool is_running(const alarm_entry *alarm)
{
    // The alarm pointers are null until acia_init, and settings handlers may ask before that.
    return alarm && alarm->pending_index >= 0;
}

cpu_clock cycles_until(const alarm_entry *alarm)
{
    if (!is_running(alarm))
        return 0;
    // An overdue alarm counts as one cycle away, because 0 means not running. With the clock at
    // 1005, an alarm due at 1000 gives 1006 - 1005 = 1.
    return std::max(alarm->context->pending[alarm->pending_index].clock, maincpu_clock + 1) - maincpu_clock;
}

void drive_interrupt_line(bool asserted)
{
    if (interrupt_kinds[interrupt_setting] == interrupt_kind::irq)
        interrupt_set_irq(maincpu_interrupt_status, acia.interrupt_source, asserted, maincpu_clock);
    else if (interrupt_kinds[interrupt_setting] == interrupt_kind::nmi)
        interrupt_set_nmi(maincpu_interrupt_status, acia.interrupt_source, asserted, maincpu_clock);
}

void set_interrupt(bool pending)
{
    // Recorded even when the setting connects no line, so the status register still shows the
    // interrupt.
    acia.interrupt_pending = pending;
    drive_interrupt_line(pending);
}

double get_acia_bps()
{
    const unsigned rate = acia.control & control_rate;
    // Rate 0 selects the enhanced table on this variant only. Otherwise the setting 0x0f gives
    // 19200 on the plain chip and 38400 on the other two.
    if (acia_mode == variant_turbo232 && rate == 0)
        return enhanced_rates[acia.enhanced_speed & enhanced_rate];
    return acia_mode == variant_plain ? rates[rate] : 2 * rates[rate];
}

// The host is polled a little slower than characters can arrive.
void start_receiving()
{
    // A character time of 1000 cycles makes the next poll due after 1250.
    alarm_set(acia.receive_alarm, maincpu_clock + acia.character_time * 5 / 4);
}

void update_character_time()
{
    // The two bits count down from eight: 0 means 8 data bits and 3 means 5.
    const int data_bits = 8 - ((acia.control & control_word_length) >> control_word_length_shift);
    const int stop_bits = acia.control & control_two_stop_bits ? 2 : 1;
    const int parity_bits = acia.command & command_parity ? 1 : 0;
    // The leading 1 is the start bit. For example, 8 data bits, no parity and one stop bit make 10
    // bits; at 9600 bps and 1,000,000 cycles per second that is 1041 cycles, the fraction being
    // cut off.
    acia.character_time =
        cpu_clock(machine_get_cycles_per_second() / get_acia_bps() * (1 + data_bits + parity_bits + stop_bits));
    // A poll under way is timed afresh with the new length, but a stopped receiver is not started
    // by a rate change.
    if (is_running(acia.receive_alarm))
        start_receiving();
    if (acia.handle != rs232_closed)
        rs232_host.set_bps(acia.handle, unsigned(get_acia_bps()));
}

void set_host_lines(unsigned lines)
{
    if (acia.handle != rs232_closed)
        rs232_host.set_status(acia.handle, lines);
}

void store_command(uint8_t value)
{
    acia.command = value;
    const bool rts = value & command_transmitter;
    const bool dtr = value & command_dtr;
    // Only a write that finds the device closed opens it, so repeated writes with DTR set keep the
    // connection.
    const bool opens = dtr && acia.handle == rs232_closed;
    if (opens)
        acia.handle = rs232_host.open(device_number);
    // Comes after opening and before closing, since the lines can be set only while there is a
    // handle. The host thus sees DTR fall before its device closes.
    set_host_lines((rts ? unsigned{rs232_rts} : 0) | (dtr ? unsigned{rs232_dtr} : 0));
    // The command register holds the parity bit, which changes the character length.
    update_character_time();

    if (rts || opens)
        start_receiving();
    else
        alarm_unset(acia.receive_alarm);
    if (!dtr && acia.handle != rs232_closed) {
        rs232_host_close(acia.handle);
        alarm_unset(acia.transmit_alarm);
    }
}

void store_data(uint8_t value)
{
    // The byte is kept even without DTR, but nothing is then scheduled to send it.
    acia.transmit_data = value;
    if (!(acia.command & command_dtr))
        return;
    // There is room for a single waiting byte, so the new one replaces it and the earlier byte is
    // not sent.
    if (acia.transmitter == transmit_byte_waits)
        log_message(acia.log, "ACIA: data register written although data has not been sent yet.");
    acia.transmitter = transmit_byte_waits;
    acia.status &= ~status_transmitter_empty;
    // An idle transmitter starts on the next cycle. If a character is still being timed, its alarm
    // stays and picks this byte up when it fires.
    if (!is_running(acia.transmit_alarm))
        alarm_set(acia.transmit_alarm, maincpu_clock + 1);
}

void programmed_reset()
{
    // Reached by writing any value to the status register, as well as from acia_reset. The control
    // register and the receive alarm are left alone, and the command keeps its top three bits:
    // 0xeb becomes 0xe0.
    rs232_host_close(acia.handle);
    acia.status &= ~status_overrun;
    acia.command &= command_kept_by_reset;
    acia.transmitter = transmit_idle;
    set_interrupt(false);
    alarm_unset(acia.transmit_alarm);
}

unsigned register_at(uint16_t address)
{
    // Address 0xde07 is register 7 on the Turbo232 variant, and register 3 on the others, where
    // the four registers repeat.
    return address & (acia_mode == variant_turbo232 ? 7 : 3);
}

void store_register(unsigned number, uint8_t value)
{
    switch (number) {
    case reg_data: store_data(value); break;
    case reg_status: programmed_reset(); break;
    case reg_command: store_command(value); break;
    case reg_control:
        acia.control = value;
        update_character_time();
        break;
    case reg_enhanced_speed:
        // The enhanced speed is accepted only while the control register's rate bits are 0;
        // otherwise the write is ignored.
        if ((acia.control & control_rate) == 0) {
            acia.enhanced_speed = value;
            update_character_time();
        }
        break;
    }
}

uint8_t peek_register(unsigned number)
{
    // Has no side effects, so it also serves acia_peek and the snapshot. The host lines in the
    // status are those of the last real status read.
    switch (number) {
    case reg_data: return acia.receive_data;
    case reg_status: return acia.status | (acia.interrupt_pending ? status_interrupt : 0);
    case reg_command: return acia.command;
    case reg_control: return acia.control;
    case reg_enhanced_speed:
        return acia.enhanced_speed || (acia.control & control_rate) == 0 ? enhanced_mode_active : 0;
    default: return 0xff;
    }
}

uint8_t acia_read_register(unsigned number)
{
    if (number == reg_status) {
        const unsigned lines = acia.handle == rs232_closed ? 0 : rs232_host.get_status(acia.handle);
        // The host's two line bits move to bits 5 and 6, so 3 becomes 0x60. A closed device reads
        // as 0.
        acia.status = (acia.status & ~status_host_lines) | (lines << status_host_lines_shift & status_host_lines);
    }
    // The value is taken before the flags are cleared, so the reader still sees the interrupt or
    // the full receiver that this read acknowledges.
    acia.last_read = peek_register(number);
    if (number == reg_data)
        acia.status &= ~status_receiver_full;
    else if (number == reg_status)
        set_interrupt(false);
    return acia.last_read;
}

void on_transmit_alarm(cpu_clock, void *)
{
    if (acia.transmitter == transmit_byte_waits && acia.handle != rs232_closed) {
        rs232_host.put_byte(acia.handle, acia.transmit_data);
        // The register is free as soon as the host has the byte, so the program can supply the
        // next one while this character is still being timed.
        acia.status |= status_transmitter_empty;
        // The whole field is compared, because the setting 0x0c contains the same bit without
        // asking for this interrupt.
        if ((acia.command & command_transmitter) == command_transmit_interrupt)
            set_interrupt(true);
    }
    // After a byte, one character time must pass; if the alarm then finds no new byte, the
    // transmitter goes idle and the alarm stops.
    acia.transmitter = acia.transmitter == transmit_byte_waits ? transmit_shifting : transmit_idle;
    if (acia.transmitter == transmit_idle)
        alarm_unset(acia.transmit_alarm);
    else
        alarm_set(acia.transmit_alarm, maincpu_clock + acia.character_time);
}

void on_receive_alarm(cpu_clock, void *)
{
    if (const std::optional<uint8_t> byte = rs232_host_receive(acia.handle)) {
        acia.receive_data = *byte;
        if (!(acia.command & command_no_receive_interrupt))
            set_interrupt(true);
        // If the previous byte has not been read, the full flag is already set and overrun joins
        // it: 0x08 becomes 0x0c. The new byte has replaced the old one by then.
        acia.status |= acia.status & status_receiver_full ? status_overrun : status_receiver_full;
    }
    // Polling goes on whether or not a byte came.
    start_receiving();
}

int acia_set_device(int number)
{
    if (acia.handle != rs232_closed)
        log_error(acia.log, "acia_set_device(): Device open, change effective only after close!");
    // The number is used only when store_command opens a device, so an open connection keeps its
    // old one.
    device_number = number;
    return 0;
}

int acia_set_irq(int setting)
{
    if (setting != interrupt_setting) {
        // The old line has to be released while the old setting still selects it; otherwise it
        // would stay asserted. A pending interrupt then moves to the new line.
        drive_interrupt_line(false);
        interrupt_setting = setting;
        drive_interrupt_line(acia.interrupt_pending);
    }
    return 0;
}

int acia_set_mode(int mode)
{
    acia_mode = mode;
    // The variant decides whether rates are doubled, so the timing changes with it.
    update_character_time();
    return 0;
}

void restart_alarm(alarm_entry *alarm, cpu_clock distance)
{
    if (distance == 0)
        alarm_unset(alarm);
    else
        alarm_set(alarm, maincpu_clock + std::min(distance, 2 * acia.character_time));
}

} // namespace

int acia_resources_init()
{
    return resources_register_int_table({
        {"Acia1Dev", 0, &device_number, resource_range(0, rs232_device_count - 1), acia_set_device},
        {"Acia1Irq", 2, &interrupt_setting, resource_range(0, int(std::size(interrupt_kinds)) - 1), acia_set_irq},
        {"Acia1Mode", variant_plain, &acia_mode, resource_range(variant_plain, variant_turbo232), acia_set_mode},
    });
}

int acia_cmdline_options_init()
{
    return cmdline_register_options(
        {option_value("-myaciadev", "Acia1Dev", "<0-3>", "Specify RS232 device this ACIA should work on")});
}

void acia_init()
{
    acia.interrupt_source = interrupt_register_source(maincpu_interrupt_status, chip_name);
    acia.transmit_alarm = alarm_new(maincpu_alarm_context, chip_name, on_transmit_alarm);
    acia.receive_alarm = alarm_new(maincpu_alarm_context, chip_name, on_receive_alarm);
    acia.log = log_open(chip_name);
}

void acia_reset()
{
    if (!acia.transmit_alarm) // the SID player has no ACIA
        return;
    // The lines must drop first, because programmed_reset closes the device.
    set_host_lines(0);
    programmed_reset();
    alarm_unset(acia.receive_alarm);
    acia.command = acia.control = acia.enhanced_speed = 0;
    acia.status = status_transmitter_empty;
    update_character_time();
}

uint8_t acia_read(uint16_t address)
{
    const unsigned number = register_at(address);
    // Only the Turbo232 variant can get here with registers 4 to 6. They give 0 and leave
    // io_source unchanged.
    if (number > reg_control && number != reg_enhanced_speed)
        return 0;
    io_source = io_source_id::acia;
    return acia_read_register(number);
}

uint8_t acia_peek(uint16_t address)
{
    return peek_register(register_at(address));
}

void acia_store(uint16_t address, uint8_t value)
{
    // The 6502's read-modify-write instructions write the old value back one cycle before the new
    // one. Both writes take effect here, the first with the clock set back by one cycle.
    if (maincpu_rmw_flag) {
        maincpu_clock--;
        store_register(register_at(address), acia.last_read);
        maincpu_clock++;
    }
    store_register(register_at(address), value);
}

int acia_write_snapshot_module(snapshot &file)
{
    snapshot_module module = snapshot_module_create(file, chip_name, snapshot_major, snapshot_minor);
    // The status goes through peek_register so that the pending interrupt is saved in bit 7.
    for (const uint8_t value : {acia.transmit_data, acia.receive_data, peek_register(reg_status), acia.command,
                                acia.control, acia.transmitter})
        snapshot_module_write_byte(module, value);
    snapshot_module_write_dword(module, cycles_until(acia.transmit_alarm));
    snapshot_module_write_dword(module, cycles_until(acia.receive_alarm));
    return snapshot_module_close(module);
}

int acia_read_snapshot_module(snapshot &file)
{
    std::optional<snapshot_module> module = snapshot_module_open(file, chip_name);
    if (!module)
        return snapshot_module_missing(file, chip_name);
    if (module->major_version != snapshot_major)
        return snapshot_module_report_version(*module, acia.log, snapshot_major, snapshot_minor);
    // Reading goes into a copy, so a damaged module leaves the running chip untouched. The copy
    // also carries over the handle, the alarms, the interrupt source and the log, which the file
    // does not hold.
    acia_state next = acia;
    for (uint8_t *value :
         {&next.transmit_data, &next.receive_data, &next.status, &next.command, &next.control, &next.transmitter})
        *value = snapshot_module_read_byte(*module);
    const cpu_clock transmit_distance = snapshot_module_read_dword(*module);
    const cpu_clock receive_distance = snapshot_module_read_dword(*module);
    if (next.transmitter > transmit_byte_waits)
        snapshot_module_refuse(*module);
    if (snapshot_module_close(*module) < 0)
        return -1;

    acia = next;
    // Splits the saved byte again: 0x90 gives a pending interrupt and a status of 0x10.
    acia.interrupt_pending = acia.status & status_interrupt;
    acia.status &= ~status_interrupt;
    // Opens or closes the host device to match the restored DTR bit and recomputes the character
    // time. It may also start or stop the receive alarm, so the saved distances have to be applied
    // after it.
    store_command(acia.command);
    restart_alarm(acia.transmit_alarm, transmit_distance);
    restart_alarm(acia.receive_alarm, receive_distance);

    // The CPU's module has restored the counts; only the line itself is left to mark.
    if (interrupt_kinds[interrupt_setting] == interrupt_kind::irq)
        interrupt_set_irq_without_clock(maincpu_interrupt_status, acia.interrupt_source, acia.interrupt_pending);
    else if (interrupt_kinds[interrupt_setting] == interrupt_kind::nmi)
        interrupt_set_nmi_without_clock(maincpu_interrupt_status, acia.interrupt_source, acia.interrupt_pending);
    return 0;
}
