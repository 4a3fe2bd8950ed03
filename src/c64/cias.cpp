/*
 * Connects two instances of a generic CIA to the rest of the C64 through tables of hooks. An
 * access by the CPU enters through functions such as cia1_read and cia2_store, goes to the generic
 * chip and comes back to the hooks here, which turn port bits into signals for keys, control
 * ports, serial bus, cable, printer and video bank. Apart from the two chips, the only state is
 * the current video bank. c64_cias_init ties both chips to the CPU's alarms, interrupts and clock
 * guard, so it has to come before their use.
 */
#include "c64/cias.h"

#include "c64/expansion/c64_256k.h"
#include "c64/expansion/digimax.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "c64/memory.h"
#include "c64/mouse.h"
#include "chips/cia.h"
#include "core/machine_state.h"
#include "drive/iecbus.h"
#include "drive/parallel_cable.h"
#include "printer/printer.h"
#include "video/vicii.h"

namespace
{

constexpr int matrix_lines = 8;

// CIA1: each control port shares its lines with one side of the keyboard matrix.
constexpr int control_port_on_a = 2;
// Both numbers also serve as indices into joystick_visible_values.
constexpr int control_port_on_b = 1;
constexpr uint8_t light_pen_line = 0x10; // PB4, which is also column 4

// CIA2's port A.
constexpr uint8_t vic_bank_lines = 0x03;
constexpr uint8_t printer_strobe_line = 0x04;
constexpr uint8_t serial_bus_inputs = 0xc0;

int cia2_vic_bank = 0;

void catch_up_video()
{
    vicii_catch_up(0);
}

// The lines of one port that pressed keys connect to a low line of the other.
uint8_t lines_pulled_by_keys(std::span<const uint32_t> keys, uint8_t other_port)
{
    uint8_t pulled = 0;
    for (int line = 0; line < matrix_lines; line++) {
        if (!(other_port >> line & 1))
            pulled |= keys[line];
    }
    return pulled;
}

uint8_t read_control_port(int port)
{
    // A set bit is a closed switch, which pulls its line low, so the levels are the inverse.
    const uint8_t levels = ~joystick_visible_values[port];
    if (mouse_is_attached(mouse_kind::neos, port))
        return levels & mouse_read_neos();
    if (mouse_is_attached(mouse_kind::amiga, port))
        return levels & mouse_read_amiga();
    return levels;
}

void store_control_port(int port, uint8_t value)
{
    if (mouse_is_attached(mouse_kind::neos, port))
        mouse_store_neos(value);
}

void cia1_store_port_a(cia_context &, cpu_clock clock, uint8_t value)
{
    // A pressed key can pull PB4 low just as a light pen does. With value 0xfe this happens if bit
    // 4 of rows[0] is set.
    if (lines_pulled_by_keys(keyboard_visible_matrix.rows, value) & light_pen_line)
        vicii_latch_light_pen(clock);
    store_control_port(control_port_on_a, value);
}

void cia1_store_port_b(cia_context &cia, cpu_clock clock, uint8_t value)
{
    // True only when PB4 falls from 1 to 0, so old_port_b must still hold the levels from before
    // this store.
    if (cia.old_port_b & ~value & light_pen_line)
        vicii_latch_light_pen(clock);
    store_control_port(control_port_on_b, value);
}

// A joystick selects lines of the matrix just as the port does.
uint8_t cia1_read_port_a(cia_context &cia)
{
    // Low bits select columns. If the port is 0xff and the joystick's value is 0x01, the result
    // 0xfe selects column 0 although the program selects none.
    const uint8_t columns = cia.old_port_b & ~joystick_visible_values[control_port_on_b];
    // Whatever pulls a line low wins, so keys, control port and the chip's own outputs are ANDed.
    // An input line counts as high in the last term: PRA 0x00 with DDRA 0x0f gives 0xf0.
    return ~lines_pulled_by_keys(keyboard_visible_matrix.columns, columns) & read_control_port(control_port_on_a) &
           (cia.registers[cia_pra] | ~cia.registers[cia_ddra]);
}

uint8_t cia1_read_port_b(cia_context &cia)
{
    const uint8_t rows = cia.old_port_a & ~joystick_visible_values[control_port_on_a];
    return ~lines_pulled_by_keys(keyboard_visible_matrix.rows, rows) & read_control_port(control_port_on_b) &
           (cia.registers[cia_prb] | ~cia.registers[cia_ddrb]);
}

int vic_bank_of(uint8_t port_a)
{
    // The lines are inverted: 11 is bank 0, and 00 is bank 3.
    return ~port_a & vic_bank_lines;
}

void set_vic_bank(int bank)
{
    cia2_vic_bank = bank;
    // The expansion turns the bank into a segment of its own RAM and then calls
    // c64mem_set_vic_bank itself, with 0.
    if (c64_256k_enabled)
        c64_256k_set_vic_bank(bank);
    else
        c64mem_set_vic_bank(bank);
}

void cia2_restore_port_a(cia_context &, cpu_clock, uint8_t value)
{
    // Set without a comparison, because cia2_vic_bank may still be that of the state before the
    // restore.
    set_vic_bank(vic_bank_of(value));
    iecbus_cpu_undump(~value);
}

void cia2_restore_port_b(cia_context &, cpu_clock, uint8_t value)
{
    parallel_cable_cpu_undump(value);
    printer_userport_write_data(value);
}

void cia2_store_port_a(cia_context &, cpu_clock clock, uint8_t value)
{
    if (vic_bank_of(value) != cia2_vic_bank)
        set_vic_bank(vic_bank_of(value));
    // Inverted, since the port drives the serial bus through inverters.
    iecbus_cpu_write_handler(~value, clock);
    // The strobe is active low, so a 0 on PA2 is passed on as true.
    printer_userport_write_strobe(!(value & printer_strobe_line));
}

void cia2_store_port_b(cia_context &, cpu_clock, uint8_t value)
{
    parallel_cable_cpu_store(value);
}

uint8_t cia2_read_port_a(cia_context &cia)
{
    // Bits 6 and 7 are taken from the bus and not from the chip's register; of the others, inputs
    // read as high.
    return ((cia.registers[cia_pra] | ~cia.registers[cia_ddra]) & ~serial_bus_inputs) |
           iecbus_cpu_read_handler(maincpu_clock);
}

uint8_t cia2_read_port_b(cia_context &cia)
{
    // The direction register decides bit by bit. With outputs 0x0f, a cable value of 0xa5 and a
    // register of 0x3c, the result is 0xac.
    const uint8_t outputs = cia.registers[cia_ddrb];
    return (parallel_cable_cpu_read() & ~outputs) | (cia.registers[cia_prb] & outputs);
}

// A drive on the parallel cable may owe a handshake on FLAG.
void cia2_icr_read_hook(cia_context &)
{
    parallel_cable_catch_up_drives();
}

void cia2_port_b_access(cia_context &cia, cpu_clock)
{
    parallel_cable_cpu_strobe();
    printer_userport_write_data(cia.old_port_b);
}

// After a reset the port's lines are inputs, and the pull-ups hold PA2 and the data lines high.
void cia2_reset_hook(cia_context &)
{
    printer_userport_write_strobe(false);
    printer_userport_write_data(0xff);
    // Both bank lines are high as inputs, which means bank 0.
    set_vic_bank(0);
}

// The clock and the flag are given as pointers, so the chip follows the CPU's own variables.
cia_context cia1{
    .name = "CIA1",
    .kind = interrupt_kind::irq,
    .clock = &maincpu_clock,
    .rmw_flag = &maincpu_rmw_flag,
    .hooks =
        {
            .store_port_a = cia1_store_port_a,
            .store_port_b = cia1_store_port_b,
            .read_port_a = cia1_read_port_a,
            .read_port_b = cia1_read_port_b,
            .before_store = vicii_catch_up_for_store,
            .before_read = catch_up_video,
        },
};

cia_context cia2{
    .name = "CIA2",
    .kind = interrupt_kind::nmi,
    .clock = &maincpu_clock,
    .rmw_flag = &maincpu_rmw_flag,
    .hooks =
        {
            .restore_port_a = cia2_restore_port_a,
            .restore_port_b = cia2_restore_port_b,
            .store_port_a = cia2_store_port_a,
            .store_port_b = cia2_store_port_b,
            .read_port_a = cia2_read_port_a,
            .read_port_b = cia2_read_port_b,
            .icr_read_hook = cia2_icr_read_hook,
            .reset_hook = cia2_reset_hook,
            .port_b_access = cia2_port_b_access,
            .before_store = vicii_catch_up_for_store,
            .before_read = catch_up_video,
        },
};

} // namespace

void c64_cias_init()
{
    for (cia_context *cia : {&cia1, &cia2})
        cia_init(*cia, maincpu_alarm_context, maincpu_interrupt_status, maincpu_clock_guard);
}

void c64_cias_set_power_line(uint32_t hertz, uint32_t cycles_per_second)
{
    for (cia_context *cia : {&cia1, &cia2}) {
        // Together the two values set the distance between TOD pulses: 985248 cycles a second at
        // 50 Hz make about 19705 cycles.
        cia->tod_pulses_per_second = hertz;
        cia->tod_cycles_per_second = cycles_per_second;
    }
}

void c64_cias_reset()
{
    cia_reset(cia1);
    cia_reset(cia2);
}

int c64_cias_write_snapshot(snapshot &file)
{
    // If CIA1 fails, CIA2 is not tried; otherwise CIA2's result stands for both.
    return cia_write_snapshot_module(cia1, file) < 0 ? -1 : cia_write_snapshot_module(cia2, file);
}

int c64_cias_read_snapshot(snapshot &file)
{
    return cia_read_snapshot_module(cia1, file) < 0 ? -1 : cia_read_snapshot_module(cia2, file);
}

uint8_t cia1_read(uint16_t address)
{
    return cia_read(cia1, address);
}

uint8_t cia1_peek(uint16_t address)
{
    return cia_peek(cia1, address);
}

void cia1_store(uint16_t address, uint8_t value)
{
    cia_store(cia1, address, value);
}

uint8_t cia2_read(uint16_t address)
{
    return cia_read(cia2, address);
}

uint8_t cia2_peek(uint16_t address)
{
    return cia_peek(cia2, address);
}

void cia2_store(uint16_t address, uint8_t value)
{
    // The DigiMAX is shown each store to CIA2 along with its address, before the chip handles it.
    digimax_store_userport(address, value);
    cia_store(cia2, address, value);
}

void c64_pulse_tape_read()
{
    cia_signal_flag(cia1);
}

void cia2_set_flag()
{
    cia_signal_flag(cia2);
}

void cia2_set_sdr(uint8_t value)
{
    cia_set_sdr(cia2, value);
}
