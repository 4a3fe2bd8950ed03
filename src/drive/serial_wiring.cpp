// The chips that face the serial bus and the parallel cable: VIA 1 and the CIAs of the 1571 and the 1581.
#include "chips/port.h"
#include "core/heap.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "drive/iecbus.h"
#include "drive/parallel_cable.h"
#include "drive/rotation.h"
#include "drive/wiring.h"

namespace
{

// The bus port: DATA, CLK and ATN acknowledge go out through inverters, and the three lines come in through others.
constexpr uint8_t bus_outputs = 0x1a;
constexpr uint8_t bus_inputs = iecbus_view_atn | iecbus_view_clk | iecbus_view_data;
constexpr int via1_device_number_shift = 5;

// Port A of a 1571's VIA 1.
constexpr uint8_t pa1571_off_track_1 = 0x01;
constexpr uint8_t pa1571_side = 0x04;
constexpr uint8_t pa1571_fast_clock = 0x20;
constexpr uint8_t pa1571_no_byte_ready = 0x80;

// The 1581's CIA.
constexpr uint8_t pa1581_side = 0x01;
constexpr int pa1581_device_number_shift = 3;
constexpr uint8_t pa1581_led = 0x40;
constexpr uint8_t pa1581_no_disk_change = 0x80;
constexpr uint8_t pb1581_writable = 0x40;

// The output bits read back as last written, without asking the direction register. The XOR flips
// the three incoming lines, standing in for the inverters between bus and port.
uint8_t read_bus_port(uint8_t output_register)
{
    return ((output_register & bus_outputs) | iecbus_get_cpu_lines()) ^ bus_inputs;
}

// The complement stands for the output inverters: a 1 in the port pulls its line low, and the bus
// takes line levels, not port levels.
void write_bus_port(const drive_context &drive, uint8_t levels)
{
    iecbus_drive_write(~levels, drive.state.index);
}

bool is_1571(const drive_context &drive)
{
    return drive.state.model->board == drive_board::d1571;
}

bool has_standard_cable(const drive_context &drive)
{
    return drive.state.parallel_cable == parallel_cable_standard;
}

// VIA 1

void write_via1_port_a(drive_context &drive, uint8_t levels, uint8_t changed, bool handshake)
{
    if (is_1571(drive)) {
        // Going from 0x20 to 0x24 gives `changed` = 0x04, so the head moves to side 1 and the
        // clock is left alone. A restore passes 0xff and so sets both.
        if (changed & pa1571_fast_clock)
            drive_set_fast_clock(levels & pa1571_fast_clock, drive);
        if (changed & pa1571_side)
            drive_set_side((levels & pa1571_side) ? 1 : 0, drive.state);
    } else if (has_standard_cable(drive)) {
        // `changed` plays no part here. The same byte stored twice goes out twice, because the
        // handshake counts even when the levels stay the same.
        parallel_cable_drive_write(levels, handshake, drive.state.index);
    }
}

uint8_t via1_read_port_a(via_context &via, bool handshake)
{
    drive_context &drive = drive_of(via);
    uint8_t inputs = 0xff;
    if (is_1571(drive)) {
        drive_state &state = drive.state;
        // The disk moves on demand, so it must catch up first or byte_ready_level would be out of
        // date.
        drive_rotate_disk(state);
        // Both signals are active low. With a byte ready on half-track 2 the inputs are 0x00; with
        // none ready on another track they are 0x81.
        inputs = (state.byte_ready_level ? 0 : pa1571_no_byte_ready) | (state.half_track == 2 ? 0 : pa1571_off_track_1);
    } else if (has_standard_cable(drive)) {
        // The cable's levels are returned as they are, without the merge with the output and
        // direction registers below.
        return parallel_cable_drive_read(handshake);
    }
    return port_merge(via.registers[via_ora], via.registers[via_ddra], inputs);
}

// The XOR marks the bits that differ, which relies on old_port_a still holding the levels from
// before this store.
void via1_store_port_a(via_context &via, uint8_t levels, bool handshake)
{
    write_via1_port_a(drive_of(via), levels, levels ^ via.old_port_a, handshake);
}

// The old port value says nothing about the restored drive, so all bits count as changed. No
// handshake is sent, since restoring is not a transfer.
void via1_restore_port_a(via_context &via, uint8_t levels)
{
    write_via1_port_a(drive_of(via), levels, 0xff, false);
}

// The drive's index appears as its device number jumpers from bit 5 upwards: index 1 adds 0x20,
// index 3 adds 0x60.
uint8_t via1_read_port_b(via_context &via)
{
    return read_bus_port(via.registers[via_orb]) | drive_of(via).state.index << via1_device_number_shift;
}

void via1_restore_port_b(via_context &via, uint8_t levels)
{
    write_bus_port(drive_of(via), levels);
}

// An unchanged port can't move a bus line, so the bus is left in peace. A restore goes through
// via1_restore_port_b, which has no such test.
void via1_store_port_b(via_context &via, uint8_t levels)
{
    if (levels != via.old_port_b)
        write_bus_port(drive_of(via), levels);
}

// The 1571's CIA. Its shift register is for the fast serial bus, to which a C64 is not connected.

uint8_t cia1571_read_port_a(cia_context &cia)
{
    return port_levels(cia.registers[cia_pra], cia.registers[cia_ddra]);
}

// Without a cable the inputs float high and read as 0xff.
uint8_t cia1571_read_port_b(cia_context &cia)
{
    const uint8_t inputs = has_standard_cable(drive_of(cia)) ? parallel_cable_drive_read(true) : 0xff;
    return port_merge(cia.registers[cia_prb], cia.registers[cia_ddrb], inputs);
}

// No handshake goes out with the byte. The strobe comes separately from cia1571_port_b_access, so
// this function can also serve as the restore hook.
void cia1571_store_port_b(cia_context &cia, cpu_clock, uint8_t levels)
{
    if (has_standard_cable(drive_of(cia)))
        parallel_cable_drive_write(levels, false, drive_of(cia).state.index);
}

void cia1571_port_b_access(cia_context &cia, cpu_clock)
{
    if (has_standard_cable(drive_of(cia)))
        parallel_cable_drive_strobe();
}

// The 1581's CIA

uint8_t cia1581_read_port_a(cia_context &cia)
{
    drive_context &drive = drive_of(cia);
    // Index 2 gives 0x10 in the jumper bits. Bit 7 is active low: it drops to 0 once the
    // controller reports a changed disk.
    const uint8_t inputs =
        drive.state.index << pa1581_device_number_shift | (wd1770_disk_changed(drive) ? 0 : pa1581_no_disk_change);
    return port_merge(cia.registers[cia_pra], cia.registers[cia_ddra], inputs);
}

void cia1581_store_port_a(cia_context &cia, cpu_clock, uint8_t levels)
{
    drive_context &drive = drive_of(cia);
    drive.wd1770.side = levels & pa1581_side;
    drive_led_set(drive.state.led, (levels & pa1581_led) ? 1 : 0, drive.state.clock);
}

// Bit 6 is the write-protect sensor and reads 1 for a writable disk. As with VIA 1, the direction
// register isn't consulted.
uint8_t cia1581_read_port_b(cia_context &cia)
{
    return read_bus_port(cia.registers[cia_prb]) | (drive_of(cia).state.read_only ? 0 : pb1581_writable);
}

void cia1581_store_port_b(cia_context &cia, cpu_clock, uint8_t levels)
{
    write_bus_port(drive_of(cia), levels);
}

void setup_cia(drive_context &drive, cia_context &cia, const char *name_format, const cia_hooks &hooks)
{
    drive_adopt_chip(drive, cia);
    cia.name = heap_format_string(name_format, drive.state.index);
    cia.kind = interrupt_kind::irq;
    cia.hooks = hooks;
}

} // namespace

void drive_via1_setup(drive_context &drive)
{
    const int index = drive.state.index;
    via_context &via = drive.via1;
    drive_adopt_chip(drive, via);
    via.name = heap_format_string("1541Drive%dVia1", index);
    via.module_names = {heap_format_string("1541VIA1D%d", index), heap_format_string("VIA1D%d", index), "VIA1D1541"};
    // Stores compare with the old port levels, so the restore hooks need versions of their own
    // that don't.
    via.hooks = {
        .restore_port_a = via1_restore_port_a,
        .restore_port_b = via1_restore_port_b,
        .store_port_a = via1_store_port_a,
        .store_port_b = via1_store_port_b,
        .read_port_a = via1_read_port_a,
        .read_port_b = via1_read_port_b,
    };
}

void drive_cia1571_setup(drive_context &drive)
{
    constexpr cia_hooks hooks{
        .restore_port_b = cia1571_store_port_b,
        .store_port_b = cia1571_store_port_b,
        .read_port_a = cia1571_read_port_a,
        .read_port_b = cia1571_read_port_b,
        .port_b_access = cia1571_port_b_access,
    };
    setup_cia(drive, drive.cia1571, "CIA1571D%d", hooks);
}

void drive_cia1581_setup(drive_context &drive)
{
    // These stores compare with nothing, so the same functions restore the ports too. A reset
    // lights the LED through its own hook.
    constexpr cia_hooks hooks{
        .restore_port_a = cia1581_store_port_a,
        .restore_port_b = cia1581_store_port_b,
        .store_port_a = cia1581_store_port_a,
        .store_port_b = cia1581_store_port_b,
        .read_port_a = cia1581_read_port_a,
        .read_port_b = cia1581_read_port_b,
        .reset_hook = [](cia_context &cia) { drive_of(cia).state.led.status = 1; },
    };
    setup_cia(drive, drive.cia1581, "CIA1581D%d", hooks);
}
