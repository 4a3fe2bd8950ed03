/*
 * Models the cable as eight shared wires on which the computer and each connected drive leave a
 * byte. A reader gets the AND of these bytes. The computer's reads, stores and strobes first run
 * the connected drives up to the main clock, so that both sides act in the right order.
 */
#include "drive/parallel_cable.h"

#include "c64/cias.h"
#include "core/machine_state.h"
#include "drive/context.h"
#include "drive/cpu.h"

namespace
{

uint8_t cpu_byte = 0xff;
std::array<uint8_t, drive_count> drive_bytes{0xff, 0xff, 0xff, 0xff};

bool is_on_cable(const drive_context &drive)
{
    return drive.state.enabled && drive.state.parallel_cable != parallel_cable_none;
}

uint8_t cable_levels()
{
    // Any side can pull a wire low: 0xf0 from the computer and 0x3f from one drive give 0x30. A
    // side that leaves 0xff changes nothing.
    uint8_t levels = cpu_byte;
    for (const drive_context &drive : drive_contexts()) {
        if (is_on_cable(drive))
            levels &= drive_bytes[drive.state.index];
    }
    return levels;
}

} // namespace

void parallel_cable_catch_up_drives()
{
    for (drive_context &drive : drive_contexts()) {
        if (is_on_cable(drive))
            drivecpu_run_to_clock(drive, maincpu_clock);
    }
}

uint8_t parallel_cable_cpu_read()
{
    parallel_cable_catch_up_drives();
    return cable_levels();
}

void parallel_cable_cpu_store(uint8_t value)
{
    // The drives must reach this moment while the old byte is still on the cable.
    parallel_cable_catch_up_drives();
    cpu_byte = value;
}

void parallel_cable_cpu_strobe()
{
    parallel_cable_catch_up_drives();
    for (drive_context &drive : drive_contexts()) {
        if (!is_on_cable(drive))
            continue;
        // Tested before the board, since a 1541 or 1571 with Dolphin DOS 3 takes the strobe at its
        // PIA.
        if (drive.state.parallel_cable == parallel_cable_dolphin_dos3)
            drive_pia_signal_ca1(drive.pia);
        else if (drive.state.model->board == drive_board::d1571)
            cia_signal_flag(drive.cia1571);
        else if (drive.state.model->board == drive_board::d1541)
            via_signal_line(drive.via1, via_line::cb1, via_edge::falling);
    }
}

void parallel_cable_cpu_undump(uint8_t value)
{
    cpu_byte = value;
}

uint8_t parallel_cable_drive_read(bool handshake)
{
    if (handshake)
        parallel_cable_drive_strobe();
    return cable_levels();
}

void parallel_cable_drive_write(uint8_t value, bool handshake, int drive_index)
{
    if (handshake)
        parallel_cable_drive_strobe();
    drive_bytes[drive_index] = value;
}

void parallel_cable_drive_strobe()
{
    cia2_set_flag();
}
