// The chips that face the IEEE-488 bus: the 2031's first VIA, and the RIOTs of the drives with a disk controller.
#include "chips/port.h"
#include "core/heap.h"
#include "drive/context.h"
#include "drive/ieee488_bus.h"
#include "drive/wiring.h"

namespace
{

using enum ieee488_line;

// Port B of the 2031's VIA; port A is the data lines.
constexpr uint8_t via_atn_ack = 0x01;
// These lines are active low at the port, so a 0 in the latch pulls the line and a 1 lets it go.
constexpr uint8_t via_nrfd = 0x02;
constexpr uint8_t via_ndac = 0x04;
constexpr uint8_t via_eoi = 0x08;
// Set, the drive talks and may pull EOI and DAV and send data; clear, it listens and may pull NRFD
// and NDAC.
constexpr uint8_t via_talk = 0x10;
constexpr uint8_t via_dav = 0x40;
constexpr uint8_t via_atn_in = 0x80;
constexpr uint8_t via_device_number = 0x03;

// RIOT 2. RIOT 1 has the data lines, in on port A and out on port B.
constexpr uint8_t riot_a_atn_ack = 0x01;
// Unlike the three outputs below it, this one pulls its line when the bit is 1.
constexpr uint8_t riot_a_ndac_out = 0x02;
constexpr uint8_t riot_a_nrfd_out = 0x04;
constexpr uint8_t riot_a_eoi_out = 0x08;
constexpr uint8_t riot_a_dav_out = 0x10;
constexpr uint8_t riot_a_eoi_in = 0x20;
constexpr uint8_t riot_a_dav_in = 0x40;
constexpr uint8_t riot_a_atn_in = 0x80;
constexpr uint8_t riot_b_device_number = 0x07;
constexpr uint8_t riot_b_led_drive1 = 0x08;
constexpr uint8_t riot_b_led_drive0 = 0x10;
constexpr uint8_t riot_b_led_error = 0x20;
constexpr uint8_t riot_b_ndac_in = 0x40;
constexpr uint8_t riot_b_nrfd_in = 0x80;

ieee488_party party_of(const drive_context &drive)
{
    return drive.state.index == 0 ? ieee488_party::drive0 : ieee488_party::drive1;
}

// The pin, if the line is asserted.
uint8_t pulled(ieee488_line line, uint8_t pin)
{
    // The readers below gather these masks into a set of low pins and invert the set at the end.
    return ieee488_bus_is_asserted(line) ? pin : 0;
}

// The 2031. Its bus transceivers work in one direction at a time.

void via_put_data(const drive_context &drive, uint8_t port_a, uint8_t port_b)
{
    // A listening drive has to let go of the data lines, or its old port A byte would pull bits
    // low in the byte that another party is sending.
    ieee488_bus_set_data(party_of(drive), (port_b & via_talk) ? port_a : ieee488_data_released);
}

// Until the DOS has acknowledged a change of ATN, a gate holds the bus up.
void via_put_handshake(const drive_context &drive, uint8_t port_b)
{
    const bool listening = !(port_b & via_talk);
    // The gate is an exclusive or. With ATN asserted and the acknowledge bit 0 it pulls both
    // lines, and setting the bit frees them. When ATN goes away while the bit is still 1, it pulls
    // again until the DOS clears the bit.
    const bool gate_pulls = ((port_b & via_atn_ack) != 0) != ieee488_bus_is_asserted(atn);
    ieee488_bus_set_line(party_of(drive), nrfd, gate_pulls || (listening && !(port_b & via_nrfd)));
    ieee488_bus_set_line(party_of(drive), ndac, gate_pulls || (listening && !(port_b & via_ndac)));
}

void via_restore_port_a(via_context &via, uint8_t levels)
{
    // The direction is in port B, so the level of port A alone does not decide what reaches the
    // bus.
    via_put_data(drive_of(via), levels, via.old_port_b);
}

void via_restore_port_b(via_context &via, uint8_t levels)
{
    // The talk bit turns every line round, so data, EOI, DAV and the handshake are all driven
    // again from the new levels. Going from talking to listening lets go of EOI and DAV here. For
    // example 0x58 talks with both released, while 0x10 talks with both pulled.
    const drive_context &drive = drive_of(via);
    const bool talking = levels & via_talk;
    via_put_data(drive, via.old_port_a, levels);
    ieee488_bus_set_line(party_of(drive), eoi, talking && !(levels & via_eoi));
    ieee488_bus_set_line(party_of(drive), dav, talking && !(levels & via_dav));
    via_put_handshake(drive, levels);
}

void via_store_port_b(via_context &via, uint8_t levels)
{
    // At this point old_port_b still holds the former levels, which is why the new ones are passed
    // along. Skipping an equal value loses nothing, as a change of ATN drives the handshake again
    // by itself.
    if (levels != via.old_port_b)
        via_restore_port_b(via, levels);
}

uint8_t via_read_port_a(via_context &via, bool)
{
    // While the drive talks, the transceivers point outwards and the input pins read as ones,
    // whatever is on the bus.
    const uint8_t inputs = (via.old_port_b & via_talk) ? 0xff : ieee488_bus_data();
    return port_merge(via.registers[via_ora], via.registers[via_ddra], inputs);
}

uint8_t via_read_port_b(via_context &via)
{
    // The variable collects the pins that read 0. ATN is the other way round from the rest:
    // asserted, the exclusive or clears the bit and the pin reads 1. With CA2 high, listening and
    // an idle bus, low is 0x80 and the port reads 0x7f.
    uint8_t low = via_atn_in ^ pulled(atn, via_atn_in);
    if (via.old_port_b & via_talk)
        low |= pulled(nrfd, via_nrfd) | pulled(ndac, via_ndac);
    else
        low |= pulled(eoi, via_eoi) | pulled(dav, via_dav);

    // CA2 grounds the diodes that set the device number.
    if (!via.ca2)
        low |= via_device_number & ~(drive_of(via).state.index & 1);
    // With CA2 low, index 0 puts 3 into low and the two number bits read 0; index 1 puts 2 into
    // low and they read 1.
    return ~low;
}

// The RIOTs

// Under ATN only the computer may talk.
void riot1_put_data(riot_context &riot, uint8_t levels)
{
    // The outcome depends on ATN as well as on the port, so drive_ieee_atn_changed calls this
    // again with the old levels, which brings the byte back when ATN ends.
    ieee488_bus_set_data(party_of(drive_of(riot)), ieee488_bus_is_asserted(atn) ? ieee488_data_released : levels);
}

uint8_t riot1_read_port_a(riot_context &riot)
{
    return port_merge(riot.ports[riot_ora], riot.ports[riot_ddra], ieee488_bus_data());
}

uint8_t riot1_read_port_b(riot_context &riot)
{
    // This gives the port's own output levels and not the state of the bus, which comes in through
    // port A.
    return port_levels(riot.ports[riot_orb], riot.ports[riot_ddrb]);
}

void riot2_store_port_a(riot_context &riot, uint8_t levels)
{
    const ieee488_party party = party_of(drive_of(riot));
    const bool attention = ieee488_bus_is_asserted(atn);
    const bool acknowledged = levels & riot_a_atn_ack;
    // NRFD is held whenever the acknowledge bit and ATN differ, but NDAC only while ATN is
    // asserted and not yet acknowledged. With levels 0x1c and no ATN nothing is pulled; when ATN
    // comes, the same levels pull both lines, and 0x1d frees them. If ATN then goes away first,
    // 0x1d holds NRFD alone.
    ieee488_bus_set_line(party, nrfd, !(levels & riot_a_nrfd_out) || acknowledged != attention);
    ieee488_bus_set_line(party, ndac, (levels & riot_a_ndac_out) || (attention && !acknowledged));
    ieee488_bus_set_line(party, eoi, !(levels & riot_a_eoi_out));
    ieee488_bus_set_line(party, dav, !(levels & riot_a_dav_out));
}

void riot2_store_port_b(riot_context &riot, uint8_t levels)
{
    drive_state &state = drive_of(riot).state;
    // In the LED status bit 1 is the error light and bit 0 the drive's own light. In a dual drive
    // the first context runs the port for both, and the error light shows in each: 0x28 gives
    // status 2 for drive 0 and 3 for drive 1.
    const unsigned error_led = (levels & riot_b_led_error) ? 2 : 0;
    drive_led_set(state.led, error_led | ((levels & riot_b_led_drive0) ? 1 : 0), state.clock);
    if (state.index == 0 && state.model->dual)
        drive_led_set(drive_get_context(1).state.led, error_led | ((levels & riot_b_led_drive1) ? 1 : 0), state.clock);
}

uint8_t riot2_read_port_a(riot_context &riot)
{
    // As on the 2031, ATN reads 1 when asserted, while DAV and EOI read 0.
    const uint8_t low =
        (riot_a_atn_in ^ pulled(atn, riot_a_atn_in)) | pulled(dav, riot_a_dav_in) | pulled(eoi, riot_a_eoi_in);
    return port_merge(riot.ports[riot_ora], riot.ports[riot_ddra], ~low);
}

uint8_t riot2_read_port_b(riot_context &riot)
{
    const uint8_t device_number = drive_of(riot).state.index == 0 ? 0 : 1;
    // The three number bits are first forced low and the number is then put in by the or below.
    // Index 1 on an idle bus has the inputs 0xf9.
    const uint8_t low = pulled(nrfd, riot_b_nrfd_in) | pulled(ndac, riot_b_ndac_in) | riot_b_device_number;
    return port_merge(riot.ports[riot_orb], riot.ports[riot_ddrb], ~low | device_number);
}

void riot2_reset(riot_context &riot)
{
    // Replaying the port's levels brings the bus lines into step with the present state of ATN.
    riot2_store_port_a(riot, riot.old_port_a);
    drive_of(riot).state.led.status = 3;
}

void riot2_set_interrupt(riot_context &riot, bool asserted)
{
    drive_context &drive = drive_of(riot);
    interrupt_set_irq(drive.cpu.interrupts, drive.riot2_irq_source, asserted, drive.state.clock);
}

void riot2_restore_interrupt(riot_context &riot)
{
    drive_context &drive = drive_of(riot);
    // The hook gets no level, so it can only raise the interrupt, and it does so without giving a
    // clock.
    interrupt_set_irq_without_clock(drive.cpu.interrupts, drive.riot2_irq_source, true);
}

constexpr via_hooks via_2031_hooks{
    .restore_port_a = via_restore_port_a,
    .restore_port_b = via_restore_port_b,
    .store_port_a = [](via_context &via, uint8_t levels, bool) { via_restore_port_a(via, levels); },
    .store_port_b = via_store_port_b,
    .read_port_a = via_read_port_a,
    .read_port_b = via_read_port_b,
    .reset_hook = [](via_context &via) { drive_ieee_release_lines(drive_of(via)); },
};

// Port A has no store hook, since it only takes data in; writing to it leaves the bus alone.
constexpr riot_hooks riot1_hooks{
    .restore_port_b = riot1_put_data,
    .store_port_b = riot1_put_data,
    .read_port_a = riot1_read_port_a,
    .read_port_b = riot1_read_port_b,
    .reset_hook = [](riot_context &riot) { riot1_put_data(riot, ieee488_data_released); },
};

constexpr riot_hooks riot2_hooks{
    .restore_port_a = riot2_store_port_a,
    .restore_port_b = riot2_store_port_b,
    .store_port_a = riot2_store_port_a,
    .store_port_b = riot2_store_port_b,
    .read_port_a = riot2_read_port_a,
    .read_port_b = riot2_read_port_b,
    .reset_hook = riot2_reset,
    .set_interrupt = riot2_set_interrupt,
    .restore_interrupt = riot2_restore_interrupt,
};

} // namespace

// Every drive gets all three chips whatever its board, and drive_machine_reset_chips later decides
// which of them run. The name of RIOT 2 has to be set before its interrupt source is registered
// under it.
void drive_ieee_setup(drive_context &drive)
{
    const int index = drive.state.index;

    drive_adopt_chip(drive, drive.via1_2031);
    drive.via1_2031.name = heap_format_string("2031Drive%dVia1", index);
    drive.via1_2031.module_names = {heap_format_string("2031VIA1D%d", index), heap_format_string("VIA1D%d", index)};
    drive.via1_2031.hooks = via_2031_hooks;

    drive_adopt_chip(drive, drive.riot1);
    drive.riot1.name = heap_format_string("RIOT1D%d", index);
    drive.riot1.hooks = riot1_hooks;

    drive_adopt_chip(drive, drive.riot2);
    drive.riot2.name = heap_format_string("RIOT2D%d", index);
    drive.riot2.hooks = riot2_hooks;
    drive.riot2_irq_source = interrupt_register_source(drive.cpu.interrupts, drive.riot2.name);
}

// The bus must already show the new ATN level when this is called, because the functions called
// here ask the bus for it and use the argument only for the chip's edge. On the 2031 only the
// handshake depends on ATN; on the 2040 board the data lines do too. Other boards ignore the call.
void drive_ieee_atn_changed(drive_context &drive, bool asserted)
{
    if (drive.state.model->board == drive_board::d2031) {
        via_signal_line(drive.via1_2031, via_line::ca1, asserted ? via_edge::rising : via_edge::falling);
        via_put_handshake(drive, drive.via1_2031.old_port_b);
    } else if (drive.state.model->board == drive_board::d2040) {
        riot_signal_pa7(drive.riot2, asserted);
        riot1_put_data(drive.riot1, drive.riot1.old_port_b);
        riot2_store_port_a(drive.riot2, drive.riot2.old_port_a);
    }
}

void drive_ieee_release_lines(drive_context &drive)
{
    ieee488_bus_release(party_of(drive));
}
