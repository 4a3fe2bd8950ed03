#include "drive/iecbus.h"

#include "cartridge/cartridge.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "media/bus/iec_device.h"

namespace
{

constexpr unsigned unit_count = 16;
constexpr unsigned first_wired_unit = 4;
constexpr unsigned last_wired_unit = 11;
constexpr uint8_t all_released = 0xff;

// In the complement of CIA 2's port A.
constexpr uint8_t cpu_port_atn = 0x08;
constexpr uint8_t cpu_port_clk = 0x10;
constexpr uint8_t cpu_port_data = 0x20;

// In the complement of a drive's port B.
constexpr uint8_t drive_port_data = 0x02;
constexpr uint8_t drive_port_clk = 0x08;
constexpr uint8_t drive_port_atn_ack = 0x10;

struct iec_unit {
    uint8_t lines = all_released;
    uint8_t port = all_released; // a drive's, kept because its DATA output depends on ATN too
    bool drive_enabled = false;
    bool device_enabled = false;
};

struct iec_bus_lines {
    std::array<iec_unit, unit_count> units;
    uint8_t cpu_lines = all_released;
    bool atn_released = true;
    uint8_t kept_port = all_released; // what the computer reads back while it is alone
    uint8_t cpu_view = all_released;
    uint8_t device_view = iecbus_view_atn | iecbus_view_clk | iecbus_view_data;

    bool true_drive_emulation = false;
    std::vector<drive_context *> drives; // those that are on the bus
    bool has_devices = false;
};

iec_bus_lines bus;

bool is_empty()
{
    return bus.drives.empty() && !bus.has_devices;
}

uint8_t lines_of_cpu_port(uint8_t value)
{
    return ((value & cpu_port_data) ? iecbus_data : 0) | ((value & cpu_port_clk) ? iecbus_clk : 0);
}

void iecbus_set_cpu_lines(uint8_t value)
{
    bus.cpu_lines = lines_of_cpu_port(value);
    bus.atn_released = value & cpu_port_atn;
}

// A gate pulls DATA as soon as ATN falls, long before the DOS could. In a 1581 the acknowledge output arms that gate;
// in the others it is an exclusive-or, which pulls whenever the acknowledge output and ATN disagree.
void update_drive_lines(const drive_state &drive)
{
    iec_unit &unit = bus.units[drive_first_unit + drive.index];
    const bool acknowledging = !(unit.port & drive_port_atn_ack);
    const bool atn_asserted = !bus.atn_released;
    const bool gate_pulls =
        drive.model->board == drive_board::d1581 ? acknowledging && atn_asserted : acknowledging != atn_asserted;
    const bool data_released = (unit.port & drive_port_data) && !gate_pulls;
    unit.lines = (data_released ? iecbus_data : 0) | ((unit.port & drive_port_clk) ? iecbus_clk : 0);
}

// ATN reaches a VIA inverted, and the FLAG input of a CIA as it is.
void signal_atn_change(drive_context &drive)
{
    if (drive.state.model->board != drive_board::d1581)
        via_signal_line(drive.via1, via_line::ca1, bus.atn_released ? via_edge::falling : via_edge::rising);
    else if (!bus.atn_released)
        cia_signal_flag(drive.cia1581);
}

void catch_up(cpu_clock clock)
{
    drivecpu_catch_up_all(clock);
    if (bus.has_devices)
        iec_device_run(clock);
}

// A virtual device takes the place of a true drive on the same unit.
void find_participants()
{
    bus.drives.clear();
    bus.has_devices = false;
    for (unsigned number = first_wired_unit; number <= last_wired_unit; number++) {
        const iec_unit &unit = bus.units[number];
        if (unit.device_enabled)
            bus.has_devices = true;
        else if (unit.drive_enabled && bus.true_drive_emulation && number >= drive_first_unit)
            bus.drives.push_back(&drive_get_context(number - drive_first_unit));
    }
}

} // namespace

void iecbus_init()
{
    for (iec_unit &unit : bus.units)
        unit.lines = unit.port = all_released;
    iecbus_cpu_undump(all_released);
}

void iecbus_update_configuration(iecbus_change kind, int unit, bool on)
{
    if (kind == iecbus_change::true_drive_emulation)
        bus.true_drive_emulation = on;
    else if (kind == iecbus_change::drive_enabled)
        bus.units[unit].drive_enabled = on;
    else if (kind == iecbus_change::device_enabled)
        bus.units[unit].device_enabled = on;
    find_participants();
}

unsigned iecbus_available_buses()
{
    return drive_bus_serial | (cartridge_memory_type == cartridge_type::ieee488 ? drive_bus_ieee488 : 0);
}

void iecbus_cpu_write_handler(uint8_t value, cpu_clock clock)
{
    bus.kept_port = value;
    if (is_empty())
        return;

    catch_up(clock);
    const bool atn_was_released = bus.atn_released;
    iecbus_set_cpu_lines(value);
    for (drive_context *drive : bus.drives) {
        if (bus.atn_released != atn_was_released)
            signal_atn_change(*drive);
        update_drive_lines(drive->state);
    }
    iecbus_refresh();

    // A device acts on its commands when ATN ends, and the computer may not touch the bus again for a long time.
    if (bus.has_devices && bus.atn_released && !atn_was_released)
        iec_device_run(clock);
}

uint8_t iecbus_cpu_read_handler(cpu_clock clock)
{
    if (is_empty())
        return lines_of_cpu_port(bus.kept_port);
    catch_up(clock);
    return bus.cpu_view;
}

void iecbus_cpu_undump(uint8_t value)
{
    bus.kept_port = value;
    iecbus_set_cpu_lines(value);
    iecbus_refresh();
}

uint8_t iecbus_get_cpu_lines()
{
    return bus.device_view;
}

bool iecbus_write_unit_lines(unsigned unit, uint8_t lines)
{
    if (unit >= unit_count)
        return false;
    bus.units[unit].lines = lines;
    iecbus_refresh();
    return true;
}

void iecbus_drive_write(uint8_t port, int drive_index)
{
    bus.units[drive_first_unit + drive_index].port = port;
    update_drive_lines(drive_get_context(drive_index).state);
    iecbus_refresh();
}

void iecbus_drive_release(int drive_index)
{
    iec_unit &unit = bus.units[drive_first_unit + drive_index];
    unit.lines = unit.port = all_released;
    iecbus_refresh();
}

void iecbus_refresh()
{
    uint8_t lines = bus.cpu_lines;
    for (unsigned unit = first_wired_unit; unit <= last_wired_unit; unit++)
        lines &= bus.units[unit].lines;
    bus.cpu_view = lines;
    bus.device_view = (bus.atn_released ? iecbus_view_atn : 0) | ((lines & iecbus_clk) ? iecbus_view_clk : 0) |
                      ((lines & iecbus_data) ? iecbus_view_data : 0);
}
