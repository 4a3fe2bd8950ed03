/*
 * Stores the switches for virtual devices and true drive emulation, passes changes on to the
 * buses, and works out again which units must answer on the serial lines. The two hooks let bus
 * code report attention and end of file without knowing who follows them.
 */
#include "media/bus/machine_bus.h"

#include "core/log.h"
#include "drive/iecbus.h"
#include "drive/ieee488_bus.h"
#include "media/bus/iec_device.h"
#include "media/bus/serial.h"
#include "media/bus/serial_device.h"

namespace
{

bool virtual_devices;
bool true_drive_emulation;
// Never cleared again, so the message below appears at most once.
bool untrapped_kernal_reported;

machine_bus_hook attention_hook;
machine_bus_hook eof_hook;

} // namespace

void machine_bus_set_virtual_devices(bool on)
{
    virtual_devices = on;
    iecbus_update_configuration(iecbus_change::virtual_devices, 0, on);
    ieee488_bus_set_virtual_devices(on);
    machine_bus_update_untrapped_units();
}

void machine_bus_set_true_drive_emulation(bool on)
{
    // Has to be stored before the units are updated, because serial_traps_serve_unit reads it back
    // through machine_bus_true_drive_emulation.
    true_drive_emulation = on;
    iecbus_update_configuration(iecbus_change::true_drive_emulation, 0, on);
    machine_bus_update_untrapped_units();
}

void machine_bus_set_drive_enabled(unsigned unit, bool on)
{
    iecbus_update_configuration(iecbus_change::drive_enabled, static_cast<int>(unit), on);
}

bool machine_bus_true_drive_emulation()
{
    return true_drive_emulation;
}

void machine_bus_update_untrapped_units()
{
    const bool untrapped = virtual_devices && serial_traps_are_missing();
    if (untrapped && !untrapped_kernal_reported) {
        log_message(log_default, "This KERNAL takes no serial traps; virtual devices answer on the bus lines.");
        untrapped_kernal_reported = true;
    }
    // They answer where the traps would, and nowhere else: a program that runs its own code in a true drive has
    // the bus to itself.
    for (unsigned unit = 0; unit < serial_unit_count; unit++)
        iec_device_set_untrapped(unit, untrapped && serial_device_get(unit).in_use && serial_traps_serve_unit(unit));
}

void machine_bus_set_attention_callback(machine_bus_hook hook)
{
    attention_hook = hook;
}

void machine_bus_set_eof_callback(machine_bus_hook hook)
{
    eof_hook = hook;
}

void machine_bus_raise_attention()
{
    if (attention_hook)
        attention_hook();
}

void machine_bus_raise_eof()
{
    if (eof_hook)
        eof_hook();
}
