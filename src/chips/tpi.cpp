/*
 * Turns register accesses and input edges into port levels, handshake outputs and one interrupt
 * line. An edge is latched in PC, and if DDRC lets it through it either becomes the active
 * interrupt in AIR or waits in interrupt_stack. Reading AIR acknowledges the active one and
 * writing AIR ends its service, so in priority mode the CPU has to do both for waiting interrupts
 * to follow. Changes of AIR go through set_active_interrupt, apart from a reset or a restore,
 * which load the registers first and then call it to pass the state on.
 */
#include "chips/tpi.h"

#include "chips/port.h"

#include <bit>

namespace
{

constexpr uint8_t cr_interrupt_mode = 0x01;
constexpr uint8_t cr_priority_mode = 0x02;

constexpr unsigned input_count = 5;
constexpr uint8_t all_inputs = 0x1f;
constexpr uint8_t pc_interrupt_active = 0x20;
constexpr uint8_t pc_handshake_pins = 0xc0;

// The order is the two-bit code in CR, which mode_of casts directly.
enum class output_mode { handshake, pulse, low, high };

// CA and CB each have an input, I3 and I4, whose active edge can be chosen and ends a handshake.
struct handshake_output {
    // The input's number is also its bit in PC. A set cr_falling_edge bit in CR makes the falling
    // edge the active one, and cr_mode_shift is where the two mode bits begin: a CR of 0x10 gives
    // CA (0x10 >> 4) & 3 = 1, a pulse.
    unsigned input;
    uint8_t cr_falling_edge;
    int cr_mode_shift;
    bool tpi_context::*level;
};

constexpr handshake_output output_ca{3, 0x04, 4, &tpi_context::ca};
constexpr handshake_output output_cb{4, 0x08, 6, &tpi_context::cb};

constexpr uint8_t snapshot_major = 1;
constexpr uint8_t snapshot_minor = 0;
constexpr uint8_t snapshot_ca = 0x80;
constexpr uint8_t snapshot_cb = 0x40;

output_mode mode_of(const tpi_context &tpi, const handshake_output &output)
{
    return static_cast<output_mode>((tpi.registers[tpi_cr] >> output.cr_mode_shift) & 3);
}

// A pulse is over before the CPU can look.
void start_handshake(tpi_context &tpi, const handshake_output &output)
{
    // A handshake pulls the output low until its input answers, while a pulse leaves it high. The
    // two fixed levels are not touched by an access.
    const output_mode mode = mode_of(tpi, output);
    if (mode == output_mode::handshake || mode == output_mode::pulse)
        tpi.*output.level = mode == output_mode::pulse;
}

void set_active_interrupt(tpi_context &tpi, uint8_t bits)
{
    tpi.registers[tpi_air] = bits;
    // Called even if the state is the same as before, so the hook has to cope with repeats.
    if (tpi.hooks.set_interrupt)
        tpi.hooks.set_interrupt(tpi, bits != 0);
}

void set_latch_bit(tpi_context &tpi, uint8_t bit)
{
    // A masked edge is still latched, and store_port_c presents it again when DDRC lets it
    // through.
    tpi.registers[tpi_pc] |= bit;
    if (!(tpi.registers[tpi_ddrc] & bit))
        return;
    const bool priority_mode = tpi.registers[tpi_cr] & cr_priority_mode;
    // In priority mode the new bit must outrank the other latches: 0x08 beats a latched 0x04, but
    // 0x02 does not and just waits. Otherwise the first to come stays active until it is
    // acknowledged.
    if (priority_mode ? bit > (tpi.registers[tpi_pc] & ~bit) : tpi.registers[tpi_air] == 0)
        set_active_interrupt(tpi, bit);
    tpi.interrupt_stack |= bit;
}

// Reading AIR acknowledges the active interrupt.
uint8_t push_irq_state(tpi_context &tpi)
{
    const uint8_t active = tpi.registers[tpi_air];
    tpi.registers[tpi_pc] &= ~active;
    tpi.interrupt_stack &= ~active;
    // Without priorities, all that wait become active together, so a stack of 0x06 moves to AIR
    // whole. In priority mode AIR goes to 0, which releases the line, and the rest wait for
    // pop_irq_state.
    uint8_t next = 0;
    if (!(tpi.registers[tpi_cr] & cr_priority_mode))
        std::swap(next, tpi.interrupt_stack);
    set_active_interrupt(tpi, next);
    return active;
}

// Writing AIR ends its service, and the one that it held up follows.
void pop_irq_state(tpi_context &tpi)
{
    const uint8_t waiting = tpi.interrupt_stack & all_inputs;
    const bool from_stack = (tpi.registers[tpi_cr] & cr_priority_mode) && waiting;
    // The highest waiting bit is next: 0x0a gives 0x08. If there is none, or without priorities,
    // AIR keeps its value and the hook is merely called again.
    set_active_interrupt(tpi, from_stack ? std::bit_floor(waiting) : tpi.registers[tpi_air]);
}

uint8_t levels_of(const tpi_context &tpi, tpi_register port)
{
    // The direction registers follow the ports in the same order, so tpi_pb + tpi_ddra is 1 + 3,
    // tpi_ddrb.
    return port_levels(tpi.registers[port], tpi.registers[port + tpi_ddra]);
}

void drive_port(tpi_context &tpi, tpi_register port, void (*hook)(tpi_context &, uint8_t))
{
    // The register must already hold its new value here. The old levels are brought up to date
    // after the hook, which can still compare against them.
    if (hook)
        hook(tpi, levels_of(tpi, port));
    tpi.old_port_a = levels_of(tpi, tpi_pa);
    tpi.old_port_b = levels_of(tpi, tpi_pb);
}

void store_port_c(tpi_context &tpi, unsigned reg, uint8_t value)
{
    if (!(tpi.registers[tpi_cr] & cr_interrupt_mode)) {
        tpi.registers[reg] = value;
        drive_port(tpi, tpi_pc, tpi.hooks.store_port_c);
    } else if (reg == tpi_pc) {
        // The latches can be cleared but not set by a write: 0x05 written with 0xfe leaves 0x04.
        tpi.registers[tpi_pc] &= value;
    } else {
        tpi.registers[tpi_ddrc] = value;
        // Latches that the new mask lets through are presented again, from I4 down. Without
        // priorities and with AIR empty, the highest therefore becomes active and the others wait.
        for (uint8_t bit = 1 << (input_count - 1); bit != 0; bit >>= 1) {
            if (tpi.registers[tpi_pc] & value & bit)
                set_latch_bit(tpi, bit);
        }
    }
}

void store_register(tpi_context &tpi, unsigned reg, uint8_t value)
{
    switch (reg) {
    case tpi_pa:
    case tpi_ddra:
        tpi.registers[reg] = value;
        drive_port(tpi, tpi_pa, tpi.hooks.store_port_a);
        break;
    case tpi_pb:
    case tpi_ddrb:
        tpi.registers[reg] = value;
        drive_port(tpi, tpi_pb, tpi.hooks.store_port_b);
        // CB's handshake begins with a write of port B, whereas CA's begins with a read of port A.
        start_handshake(tpi, output_cb);
        break;
    case tpi_pc:
    case tpi_ddrc: store_port_c(tpi, reg, value); break;
    case tpi_cr:
        tpi.registers[tpi_cr] = value;
        // The fixed levels and the idle high of a pulse apply at once. In handshake mode the
        // output stays as it is until the next access or answer.
        for (const handshake_output &output : {output_ca, output_cb}) {
            if (const output_mode mode = mode_of(tpi, output); mode != output_mode::handshake)
                tpi.*output.level = mode != output_mode::low;
        }
        break;
    case tpi_air: pop_irq_state(tpi); break;
    }
}

uint8_t read_register(tpi_context &tpi, unsigned reg)
{
    switch (reg) {
    case tpi_pa: {
        // The port is read before CA moves, so the hook still sees the old level.
        const uint8_t value = tpi.hooks.read_port_a(tpi);
        start_handshake(tpi, output_ca);
        return value;
    }
    case tpi_pb: return tpi.hooks.read_port_b(tpi);
    case tpi_pc:
        if (!(tpi.registers[tpi_cr] & cr_interrupt_mode))
            return tpi.hooks.read_port_c(tpi);
        // With only 0x04 latched and active this reads as 0x04 | 0x20 | 0xc0 = 0xe4.
        return (tpi.registers[tpi_pc] & all_inputs) | (tpi.registers[tpi_air] ? pc_interrupt_active : 0) |
               pc_handshake_pins;
    case tpi_air: return push_irq_state(tpi);
    default: return tpi.registers[reg];
    }
}

} // namespace

void tpi_reset(tpi_context &tpi)
{
    tpi.registers = {};
    // The inputs count as low after a reset, so the first high level on one is taken as a rising
    // edge.
    tpi.low_inputs = 0xff;
    tpi.interrupt_stack = 0;
    set_active_interrupt(tpi, 0);
    tpi.old_port_a = tpi.old_port_b = 0xff;
    tpi.ca = tpi.cb = false;
    if (tpi.hooks.reset_hook)
        tpi.hooks.reset_hook(tpi);
}

uint8_t tpi_read(tpi_context &tpi, uint16_t address)
{
    return tpi.last_read = read_register(tpi, address & 7);
}

void tpi_store(tpi_context &tpi, uint16_t address, uint8_t value)
{
    // A read-modify-write instruction writes the old value back a cycle before the new one.
    if (*tpi.rmw_flag) {
        // The first write must see the earlier clock, and the clock must be back in place before
        // the second.
        --*tpi.clock;
        store_register(tpi, address & 7, tpi.last_read);
        ++*tpi.clock;
    }
    store_register(tpi, address & 7, value);
}

void tpi_signal_line(tpi_context &tpi, unsigned line, bool high)
{
    // The bit means low, so a level equal to it is a change: high with the bit set, or low with it
    // clear. A repeated level is no edge and ends here.
    if (line >= input_count || high != ((tpi.low_inputs >> line) & 1))
        return;
    // Recorded before the edge is judged, since an inactive edge changes the level too.
    tpi_set_line_state(tpi, line, !high);

    // I0 to I2 have no choice of edge and latch when they go high.
    if (line < output_ca.input) {
        if (high)
            set_latch_bit(tpi, 1 << line);
        return;
    }
    const handshake_output &output = line == output_ca.input ? output_ca : output_cb;
    const bool falling_is_active = tpi.registers[tpi_cr] & output.cr_falling_edge;
    // With the CR bit set, a fall passes and a rise ends here; with it clear it is the other way
    // round.
    if (falling_is_active == high)
        return;
    set_latch_bit(tpi, 1 << line);
    // This is the answer that ends the handshake begun by start_handshake.
    if (mode_of(tpi, output) == output_mode::handshake)
        tpi.*output.level = true;
}

void tpi_set_line_state(tpi_context &tpi, unsigned line, bool low)
{
    if (line < input_count)
        tpi.low_inputs = (tpi.low_inputs & ~(1 << line)) | (low << line);
}

int tpi_write_snapshot_module(const tpi_context &tpi, snapshot &file)
{
    snapshot_module module = snapshot_module_create(file, tpi.name, snapshot_major, snapshot_minor);
    snapshot_module_write_byte_array(module, tpi.registers);
    snapshot_module_write_byte(module, tpi.interrupt_stack);
    snapshot_module_write_byte(module, (tpi.ca ? snapshot_ca : 0) | (tpi.cb ? snapshot_cb : 0));
    return snapshot_module_close(module);
}

int tpi_read_snapshot_module(tpi_context &tpi, snapshot &file)
{
    std::optional<snapshot_module> found = snapshot_module_open(file, tpi.name);
    if (!found)
        return snapshot_module_missing(file, tpi.name);
    snapshot_module &module = *found;
    if (module.major_version != snapshot_major)
        return snapshot_module_report_version(module, log_default, snapshot_major, snapshot_minor);

    snapshot_module_read_byte_array(module, tpi.registers);
    tpi.interrupt_stack = snapshot_module_read_byte(module);
    const uint8_t outputs = snapshot_module_read_byte(module);
    tpi.ca = outputs & snapshot_ca;
    tpi.cb = outputs & snapshot_cb;

    // The registers have to be loaded by now, as the levels come from them. Port C is driven only
    // when it is a port; in interrupt mode its registers hold latches and a mask.
    drive_port(tpi, tpi_pa, tpi.hooks.restore_port_a);
    drive_port(tpi, tpi_pb, tpi.hooks.restore_port_b);
    if (!(tpi.registers[tpi_cr] & cr_interrupt_mode))
        drive_port(tpi, tpi_pc, tpi.hooks.restore_port_c);
    // AIR already has this value; the call passes the interrupt line on to the owner.
    set_active_interrupt(tpi, tpi.registers[tpi_air]);
    return snapshot_module_close(module);
}
