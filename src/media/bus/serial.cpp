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

constexpr uint16_t kernal_status_address = 0x90;
constexpr uint16_t kernal_send_byte_address = 0x95;

std::span<const rom_trap> serial_traps;
uint16_t kernal_receive_address;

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
    c64mem_store(kernal_status_address, static_cast<uint8_t>(c64mem_read(kernal_status_address) | status));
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

int serial_init(std::span<const rom_trap> traps)
{
    serial_remove_traps();
    serial_traps = traps;
    serial_install_traps();
    machine_bus_update_untrapped_units();
    return printer_serial_attach_devices();
}

void serial_trap_init(uint16_t receive_address)
{
    iec_device_init();
    kernal_receive_address = receive_address;
}

void serial_reset()
{
    fsdrive_reset();
    iec_device_reset();
}

bool serial_traps_are_missing()
{
    return !std::ranges::all_of(serial_traps, traps_is_planted);
}

// With true drive emulation on, the KERNAL's own code must work the bus lines. Only the printers stay trapped.
bool serial_traps_serve_unit(unsigned unit)
{
    return !machine_bus_true_drive_emulation() || unit == 4 || unit == 5;
}

bool serial_trap_attention()
{
    const uint8_t byte = c64mem_read(kernal_send_byte_address);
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

bool serial_trap_send_byte()
{
    if (!transfer_is_trapped())
        return false;

    serial_trap_set_status(fsdrive_write(device_byte, secondary_byte, c64mem_read(kernal_send_byte_address)));
    leave_as_kernal_does();
    return true;
}

bool serial_trap_receive_byte()
{
    if (!transfer_is_trapped())
        return false;

    uint8_t byte = 0;
    serial_trap_set_status(fsdrive_read(device_byte, secondary_byte, byte));
    c64mem_store(kernal_receive_address, byte);
    if (c64mem_read(kernal_status_address) & serial_status_eof)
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
