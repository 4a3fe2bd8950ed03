/*
 * Runs each chip and disk controller of a drive through reset, shutdown and snapshots, using one
 * table that says which boards have it. Every drive holds all the chips, and the model's board
 * picks the active ones at the time of each call, so the model must be set beforehand. Bus release
 * goes by the model's bus instead, and disk images are offered to the sector controllers whatever
 * the board is.
 */
#include "drive/machine.h"

#include "drive/context.h"
#include "drive/iecbus.h"
#include "drive/wiring.h"

namespace
{

// One bit for each board, so that a chip found on several boards can list them with an or.
constexpr unsigned on(drive_board board)
{
    return 1u << static_cast<unsigned>(board);
}

// A chip, the boards that have it, and the steps of its life.
struct chip_slot {
    // The chip belongs to the drive if this mask has the bit of its board.
    unsigned boards;
    void (*reset)(drive_context &);
    void (*disable)(drive_context &);
    int (*write_snapshot)(drive_context &, snapshot &);
    int (*read_snapshot)(drive_context &, snapshot &);
};

// The chip is a pointer to a member and the steps are template arguments, so the lambdas capture
// nothing. That lets them turn into plain function pointers and the table be a constant.
template <auto chip, auto reset, auto disable, auto write, auto read>
constexpr chip_slot slot(unsigned boards)
{
    return {
        boards,
        [](drive_context &drive) { reset(drive.*chip); },
        [](drive_context &drive) { disable(drive.*chip); },
        [](drive_context &drive, snapshot &file) { return write(drive.*chip, file); },
        [](drive_context &drive, snapshot &file) { return read(drive.*chip, file); },
    };
}

template <auto chip>
constexpr auto via_slot = slot<chip, via_reset, via_disable, via_write_snapshot_module, via_read_snapshot_module>;
template <auto chip>
constexpr auto cia_slot = slot<chip, cia_reset, cia_disable, cia_write_snapshot_module, cia_read_snapshot_module>;
template <auto chip>
constexpr auto riot_slot = slot<chip, riot_reset, riot_disable, riot_write_snapshot_module, riot_read_snapshot_module>;

using enum drive_board;

// In the order of their snapshot modules.
constexpr chip_slot chips[] = {
    via_slot<&drive_context::via1>(on(d1541) | on(d1571)),
    cia_slot<&drive_context::cia1571>(on(d1571)),
    cia_slot<&drive_context::cia1581>(on(d1581)),
    {on(d1571) | on(d1581), wd1770_reset, wd1770_reset, wd1770_write_snapshot, wd1770_read_snapshot},
    via_slot<&drive_context::via2>(on(d1541) | on(d1571) | on(d2031)),
    via_slot<&drive_context::via1_2031>(on(d2031)),
    riot_slot<&drive_context::riot1>(on(d2040)),
    riot_slot<&drive_context::riot2>(on(d2040)),
    {on(d2040), fdc_reset, fdc_reset, fdc_write_snapshot, fdc_read_snapshot},
};

// The board is looked up afresh each time, so a change of model takes effect without touching the
// table.
bool has_chip(const drive_context &drive, const chip_slot &chip)
{
    return chip.boards & on(drive.state.model->board);
}

} // namespace

void drive_machine_setup_chips(drive_context &drive)
{
    drive_via1_setup(drive);
    drive_cia1571_setup(drive);
    drive_cia1581_setup(drive);
    drive_via2_setup(drive);
    drive_ieee_setup(drive);
}

void drive_machine_init_chips(drive_context &drive)
{
    drive_cpu_context &cpu = drive.cpu;
    for (via_context *via : {&drive.via1, &drive.via2, &drive.via1_2031})
        via_init(*via, cpu.alarms, cpu.interrupts, cpu.guard);
    for (cia_context *cia : {&drive.cia1571, &drive.cia1581})
        cia_init(*cia, cpu.alarms, cpu.interrupts, cpu.guard);
    // The RIOTs are given no interrupt state here; RIOT 2 reaches it through its own hook and the
    // source registered in drive_ieee_setup.
    for (riot_context *riot : {&drive.riot1, &drive.riot2})
        riot_init(*riot, cpu.alarms, cpu.guard);
    wd1770_init(drive);
    fdc_init(drive);
}

void drive_machine_reset_chips(drive_context &drive)
{
    // Chips of other boards are disabled rather than skipped, or one left over from a former model
    // could go on running.
    for (const chip_slot &chip : chips)
        (has_chip(drive, chip) ? chip.reset : chip.disable)(drive);
    // These two have no slot in the table, so they are cleared on every board.
    drive.pia = {};
    drive.profdos_latch = 0;
}

int drive_machine_write_snapshot(drive_context &drive, snapshot &file)
{
    for (const chip_slot &chip : chips) {
        if (has_chip(drive, chip) && chip.write_snapshot(drive, file) < 0)
            return -1;
    }
    return 0;
}

int drive_machine_read_snapshot(drive_context &drive, snapshot &file)
{
    // Modules are read in the order in which they were written. The first failure ends the loop,
    // and the chips read before it keep their new state.
    for (const chip_slot &chip : chips) {
        if (has_chip(drive, chip) && chip.read_snapshot(drive, file) < 0)
            return -1;
    }
    return 0;
}

void drive_machine_release_lines(drive_context &drive)
{
    if (drive.state.model->bus == drive_bus_ieee488)
        drive_ieee_release_lines(drive);
    else
        iecbus_drive_release(drive.state.index);
}

int drive_machine_image_attach(disk_image &image, int unit)
{
    drive_context *drive = drive_find_unit(unit);
    // The second controller is asked only if the first refuses the image. A unit without a drive
    // fails like an image that neither takes.
    return drive && (wd1770_attach_image(*drive, image) == 0 || fdc_attach_image(*drive, image) == 0) ? 0 : -1;
}

void drive_machine_image_detach(disk_image &, int unit)
{
    if (drive_context *drive = drive_find_unit(unit)) {
        // Nothing here records which controller took the image, so both are told to let go.
        wd1770_detach_image(*drive);
        fdc_detach_image(*drive);
    }
}
