/*
 * Connects the ports of a 6525 to the IEEE-488 bus, as the computer's party on it. The talk bit of
 * port A decides the direction: when talking, the computer drives the data, DAV and EOI and reads
 * NDAC and NRFD; when listening, it is the other way round. The computer's accesses go to tpi_read
 * and tpi_store, and the hooks in interface_tpi carry them to the bus. The hooks for ports A and B
 * run the drives up to the main clock before they touch the bus.
 */
#include "c64/ieee488_interface.h"

#include "c64/io.h"
#include "c64/memory.h"
#include "chips/port.h"
#include "chips/tpi.h"
#include "core/machine_state.h"
#include "drive/cpu.h"
#include "drive/ieee488_bus.h"

namespace
{

using enum ieee488_line;

// Port A sets the direction of the bus transceivers and has the control lines, which a 0 asserts.
constexpr uint8_t pa_device_mode = 0x01; // the computer leaves ATN to somebody else
constexpr uint8_t pa_talk = 0x02;
constexpr uint8_t pa_atn = 0x08;
constexpr uint8_t pa_dav = 0x10;
constexpr uint8_t pa_eoi = 0x20;
constexpr uint8_t pa_ndac = 0x40;
constexpr uint8_t pa_nrfd = 0x80;

constexpr uint8_t pc_rom_on = 0x08;

void set_line(ieee488_line line, bool asserted)
{
    ieee488_bus_set_line(ieee488_party::computer, line, asserted);
}

void put_data(uint8_t port_a, uint8_t port_b)
{
    drivecpu_catch_up_all(maincpu_clock);
    ieee488_bus_set_data(ieee488_party::computer, (port_a & pa_talk) ? port_b : ieee488_data_released);
}

void ieee488_interface_store_port_a(tpi_context &tpi, uint8_t levels)
{
    if (levels == tpi.old_port_a)
        return;

    const bool talking = levels & pa_talk;
    // Comes first because it lets the drives catch up before any line moves, and puts the data on
    // the bus before DAV can announce it.
    put_data(levels, tpi.old_port_b);
    if (talking) {
        set_line(ndac, false);
        set_line(nrfd, false);
    } else {
        set_line(nrfd, !(levels & pa_nrfd));
        set_line(ndac, !(levels & pa_ndac));
    }
    set_line(dav, talking && !(levels & pa_dav));
    set_line(eoi, talking && !(levels & pa_eoi));
    // ATN is asserted only when both bits are 0: levels of 0x02 assert it, 0x01 or 0x08 do not.
    cpu_set_atn(!(levels & (pa_device_mode | pa_atn)));
}

uint8_t ieee488_interface_read_port_a(tpi_context &tpi)
{
    drivecpu_catch_up_all(maincpu_clock);
    const auto pulled = [](ieee488_line line, uint8_t pin) { return ieee488_bus_is_asserted(line) ? pin : 0; };
    uint8_t low = (tpi.old_port_a & pa_device_mode) ? pulled(atn, pa_atn) : 0;
    if (tpi.old_port_a & pa_talk)
        low |= pulled(nrfd, pa_nrfd) | pulled(ndac, pa_ndac);
    else
        low |= pulled(dav, pa_dav) | pulled(eoi, pa_eoi);
    // The bits in low are the pins that the bus pulls down: DAV alone gives 0x10, so the inputs
    // are 0xef.
    return port_merge(tpi.registers[tpi_pa], tpi.registers[tpi_ddra], ~low);
}

uint8_t ieee488_interface_read_port_b(tpi_context &tpi)
{
    drivecpu_catch_up_all(maincpu_clock);
    const uint8_t inputs = (tpi.old_port_a & pa_talk) ? 0xff : ieee488_bus_data();
    return port_merge(tpi.registers[tpi_pb], tpi.registers[tpi_ddrb], inputs);
}

// The drives are about to be reset too, and the main clock has already jumped, so they are not run first.
void release_bus(tpi_context &)
{
    set_line(atn, false);
    ieee488_bus_release(ieee488_party::computer);
}

// A store hook gets only the new levels of its own port, so ports A and B each take the other's
// from old_port_a or old_port_b. A 1 on the ROM bit of port C sets EXROM to 0.
tpi_context interface_tpi{
    .name = "TPI",
    .clock = &maincpu_clock,
    .rmw_flag = &maincpu_rmw_flag,
    .hooks = {
        .store_port_a = ieee488_interface_store_port_a,
        .store_port_b = [](tpi_context &tpi, uint8_t levels) { put_data(tpi.old_port_a, levels); },
        .store_port_c = [](tpi_context &, uint8_t levels) { c64mem_set_exrom((levels & pc_rom_on) ? 0 : 1); },
        .read_port_a = ieee488_interface_read_port_a,
        .read_port_b = ieee488_interface_read_port_b,
        .read_port_c = [](tpi_context &tpi) { return port_levels(tpi.registers[tpi_pc], tpi.registers[tpi_ddrc]); },
        .reset_hook = release_bus,
    },
};

} // namespace

void ieee488_interface_reset()
{
    tpi_reset(interface_tpi);
}

uint8_t ieee488_interface_read(uint16_t address)
{
    io_source = io_source_id::ieee488;
    return tpi_read(interface_tpi, address);
}

uint8_t ieee488_interface_peek(uint16_t address)
{
    // Leaves io_source alone, so that a peek makes no claim to the bus.
    return tpi_read(interface_tpi, address);
}

void ieee488_interface_store(uint16_t address, uint8_t value)
{
    tpi_store(interface_tpi, address, value);
}
