#include "media/bus/serial.h"

#include "c64/maincpu.h"
#include "c64/memory.h"
#include "media/bus/fsdrive.h"
#include "media/bus/iec_device.h"
#include "media/bus/machine_bus.h"
#include "media/bus/protocol.h"
#include "media/bus/serial_device.h"
#include "printer/printer.h"

#include <algorithm>

namespace
{

std::span<const rom_trap> serial_traps;
bool kernal_is_known; // only then can its traps be missing
serial_trap_layout kernal;

// The last LISTEN or TALK, and the last secondary address. UNLISTEN and UNTALK leave them as they are.
uint8_t device_byte;
uint8_t secondary_byte;

void serial_install_traps()
{
    for (const rom_trap &trap : serial_traps)
        traps_add(trap);
}

void serial_remove_traps()
{
    for (const rom_trap &trap : serial_traps)
        traps_remove(trap);
}

void serial_trap_set_status(int status)
{
    c64mem_store(kernal.status_address, static_cast<uint8_t>(c64mem_read(kernal.status_address) | status));
}

// A KERNAL may send the byte from one place while CIOUT holds it back in another. The byte it holds is the one that
// the program gave, so that is the one the device gets.
uint8_t byte_to_send()
{
    if (c64mem_read(kernal.held_flag_address) != 0)
        return c64mem_read(kernal.held_byte_address);
    return c64mem_read(kernal.send_byte_address);
}

bool transfer_is_trapped()
{
    return serial_traps_serve_unit(bus_address_of(device_byte));
}

// The KERNAL's bus routines all end with CLI and CLC.
void leave_as_kernal_does()
{
    maincpu_registers.p &= ~(cpu6502_carry | cpu6502_irq_disable);
}

void load_accumulator(uint8_t value)
{
    maincpu_registers.a = value;
    maincpu_registers.n_source = value;
    maincpu_registers.z_source = value;
}

int act_on_attention_byte(uint8_t byte)
{
    if (byte == bus_unlisten)
        return fsdrive_unlisten(device_byte, secondary_byte).value_or(serial_status_ok);

    switch (bus_command_of(byte)) {
    case bus_data:
        secondary_byte = byte;
        return bus_addresses_unit(device_byte) ? fsdrive_listentalk(device_byte, byte) : serial_status_ok;
    case bus_close: secondary_byte = byte; return fsdrive_close(device_byte, byte);
    case bus_open:
        secondary_byte = byte;
        fsdrive_open(device_byte, byte);
        break;
    }
    return serial_status_ok;
}

} // namespace

int serial_resources_init()
{
    return iec_device_resources_init();
}

int serial_cmdline_options_init()
{
    return iec_device_cmdline_options_init();
}

int serial_init(std::span<const rom_trap> traps, const serial_trap_layout &layout)
{
    serial_set_traps(traps, layout);
    return printer_serial_attach_devices();
}

void serial_set_traps(std::span<const rom_trap> traps, const serial_trap_layout &layout)
{
    serial_remove_traps();
    serial_traps = traps;
    kernal_is_known = true;
    kernal = layout;
    serial_install_traps();
    machine_bus_update_untrapped_units();
}

void serial_trap_init()
{
    iec_device_init();
}

void serial_reset()
{
    fsdrive_reset();
    iec_device_reset();
}

bool serial_traps_are_missing()
{
    return kernal_is_known && (serial_traps.empty() || !std::ranges::all_of(serial_traps, traps_is_planted));
}

// With true drive emulation on, the KERNAL's own code must work the bus lines. Only the printers stay trapped.
bool serial_traps_serve_unit(unsigned unit)
{
    return !machine_bus_true_drive_emulation() || unit == 4 || unit == 5;
}

bool serial_trap_attention()
{
    const uint8_t byte = c64mem_read(kernal.attention_byte_address);
    if (bus_addresses_unit(byte))
        device_byte = byte;
    if (!transfer_is_trapped())
        return false;

    serial_trap_set_status(act_on_attention_byte(byte));
    if (!serial_device_get(bus_address_of(device_byte)).in_use)
        serial_trap_set_status(serial_status_not_present);
    leave_as_kernal_does();
    machine_bus_raise_attention();
    return true;
}

bool serial_trap_attention_to_present_unit()
{
    const uint8_t byte = c64mem_read(kernal.attention_byte_address);
    const uint8_t device = bus_addresses_unit(byte) ? byte : device_byte;
    if (serial_device_get(bus_address_of(device)).in_use)
        return serial_trap_attention();
    device_byte = device;
    return false;
}

bool serial_trap_send_byte()
{
    if (!transfer_is_trapped())
        return false;

    serial_trap_set_status(fsdrive_write(device_byte, secondary_byte, byte_to_send()));
    leave_as_kernal_does();
    return true;
}

bool serial_trap_receive_byte()
{
    if (!transfer_is_trapped())
        return false;

    uint8_t byte = 0;
    serial_trap_set_status(fsdrive_read(device_byte, secondary_byte, byte));
    c64mem_store(kernal.receive_address, byte);
    if (c64mem_read(kernal.status_address) & serial_status_eof)
        machine_bus_raise_eof();

    load_accumulator(byte);
    leave_as_kernal_does();
    return true;
}

bool serial_trap_ready()
{
    if (!transfer_is_trapped())
        return false;

    maincpu_registers.p &= ~cpu6502_irq_disable;
    load_accumulator(1);
    return true;
}
