/*
 * Holds one slot per bus unit with the table of operations through which that unit is reached.
 * Attaching fills a slot, and detaching puts back the operations that answer "not present", so an
 * empty slot can be called like a full one. Both then tell the machine bus to update its untrapped
 * units.
 */
#include "media/bus/serial_device.h"

#include "core/log.h"
#include "drive/iecbus.h"
#include "media/bus/machine_bus.h"

// `flush` and `listen` stay null here, so a caller has to test those two even for an empty unit.
constexpr serial_device_ops serial_absent_device_ops{
    .read = [](unsigned, uint8_t &, unsigned) { return serial_status_not_present; },
    .write = [](unsigned, uint8_t, unsigned) { return serial_status_not_present; },
    .open = [](unsigned, byte_view, unsigned) { return serial_status_not_present; },
    .close = [](unsigned, unsigned) { return serial_status_not_present; },
};

namespace
{

std::array<serial_device, serial_unit_count> devices;

// Leaves the device type and the channels alone: the type outlives a detach, and the channels are
// cleared by the next attach.
void make_absent(serial_device &device)
{
    device.in_use = false;
    device.name.clear();
    device.ops = serial_absent_device_ops;
}

} // namespace

void serial_device_table_init()
{
    for (serial_device &device : devices)
        make_absent(device);
    iecbus_init();
}

int serial_device_attach(unsigned unit, const std::string &name, const serial_device_ops &ops)
{
    if (unit >= serial_unit_count)
        return 1;

    serial_device &device = devices[unit];
    device.in_use = true;
    device.name = name;
    device.ops = ops;
    device.channels.fill({});
    machine_bus_update_untrapped_units();
    return 0;
}

int serial_device_detach(unsigned unit)
{
    if (unit >= serial_unit_count) {
        log_error(log_default, "Illegal device number %d.", unit);
        return -1;
    }
    make_absent(devices[unit]);
    machine_bus_update_untrapped_units();
    return 0;
}

void serial_shutdown()
{
    for (unsigned unit = 0; unit < serial_unit_count; unit++)
        serial_device_detach(unit);
}

serial_device &serial_device_get(unsigned unit)
{
    return devices[unit];
}

void serial_device_set_type(serial_device_type type, unsigned unit)
{
    devices[unit].device_type = type;
}

serial_device_type serial_device_get_type(unsigned unit)
{
    return devices[unit].device_type;
}

bool serial_device_is_real(unsigned unit)
{
    // Units below 8 count as virtual whatever their type says. From 8 up, a `block_device` is
    // neither real nor virtual.
    return unit >= first_disk_unit && devices[unit].device_type == serial_device_type::real_drive;
}

bool serial_device_is_virtual(unsigned unit)
{
    return unit < first_disk_unit || devices[unit].device_type == serial_device_type::disk_image ||
           devices[unit].device_type == serial_device_type::file_system;
}
