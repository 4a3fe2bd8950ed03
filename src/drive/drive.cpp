/*
 * Holds the contexts of the drives and switches them on, off and from one model to another.
 * drive_create_contexts has to run before drive_init, and until drive_init sets initialised,
 * drive_set_type merely records the model and drive_enable does nothing. Later changes go through
 * drive_set_type, which disables the drive, swaps the model, resets the processor and enables the
 * drive again if true emulation is on. Once per frame drive_frame_update refreshes the display and
 * lets the enabled drives catch up, except those that skip idle cycles.
 */
#include "drive/drive.h"

#include "c64/fast_paths.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "core/shortcuts.h"
#include "core/ui.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "drive/iecbus.h"
#include "drive/image.h"
#include "drive/machine.h"
#include "drive/rom.h"
#include "drive/rotation.h"
#include "media/bus/attach.h"
#include "media/bus/machine_bus.h"
#include "media/vdrive/bam.h"

#include <algorithm>

namespace
{

constexpr unsigned led_full = 1000;

// Where the DOS of a 1541 or 1571 keeps what it knows of the last block it read.
constexpr uint16_t dos_master_id = 0x12;
constexpr uint16_t dos_header_id = 0x16;
constexpr uint16_t dos_header_track = 0x18;
constexpr uint16_t dos_header_sector = 0x19;
constexpr uint16_t dos_head_track = 0x22;
constexpr uint16_t dos_load_buffer = 0x0400;

std::array<drive_context, drive_count> drives;
bool initialised = false;
log_source drive_log = log_default;

bool true_emulation_is_on()
{
    return resources_get_int("DriveTrueEmulation").value_or(0) != 0;
}

bool runs_1541_dos(const drive_context &drive)
{
    return drive.state.model->board == drive_board::d1541 || drive.state.model->board == drive_board::d1571;
}

void show_enabled_drives()
{
    unsigned bits = 0;
    for (drive_context &drive : drives) {
        bits |= unsigned{drive.state.enabled} << drive.state.index;
        // No real status or half-track equals -1, so the next show_status draws both again. In the
        // mask, drives 0 and 2 alone give binary 101.
        drive.state.led.status_shown = drive.state.half_track_shown = -1;
    }
    ui_enable_drive_status(bits);
}

void show_led(drive_state &state, cpu_clock now)
{
    drive_led &led = state.led;
    drive_led_set(led, led.status, now);
    // No time since the last update means nothing to average, and the division below would be by
    // 0.
    const cpu_clock elapsed = now - led.last_update_clock;
    if (elapsed == 0)
        return;

    // The brightness is the share of time that the LED was lit, in thousandths: 5000 active cycles
    // out of 20000 give 250. The product needs 64 bits, as 4294968 active cycles would already
    // overflow 32.
    const unsigned level = std::min<uint64_t>(uint64_t{led.active_cycles} * led_full / elapsed, led_full);
    const int status = state.idle_method == drive_idle_skip_cycles ? 0 : led.status;
    drive_led_restart(led, now);
    if (level == led.level_shown && status == led.status_shown)
        return;
    ui_display_drive_led(state.index, level, (status & 2) ? led_full : 0);
    led.level_shown = level;
    led.status_shown = status;
}

void show_status(drive_state &state, cpu_clock now)
{
    show_led(state, now);
    if (state.half_track != state.half_track_shown) {
        state.half_track_shown = state.half_track;
        ui_display_drive_track(state.index, state.half_track);
    }
}

// The virtual drive's copy of the BAM knows nothing of what a true drive has written.
void hand_disk_to_virtual_drive(int index)
{
    const vdrive *unit = attach_get_vdrive(drive_first_unit + index);
    if (unit && unit->image)
        vdrive_bam_reread(drive_first_unit + index);
}

// Called by the clock guard when it pulls the drive's clock back, to move the stored clocks by the
// same amount and keep their distances. A new field that holds a drive clock across slices has to
// be added here.
void drive_clock_overflow(cpu_clock amount, void *data)
{
    drive_context &drive = *static_cast<drive_context *>(data);
    drive_state &state = drive.state;
    for (cpu_clock *clock : {&state.attach_clock, &state.detach_clock, &state.reattach_clock}) {
        // Zero means that no such event is under way, and it has to stay zero.
        if (*clock != 0)
            *clock -= amount;
    }
    state.rotation.last_clock -= amount;
    state.led.last_change_clock -= amount;
    state.led.last_update_clock -= amount;
    alarm_context_shift_clocks(drive.cpu.alarms, amount, -1);
    interrupt_status_shift_clocks(drive.cpu.interrupts, amount, -1);
}

// Only now is it known which ROMs there are and whether the IEEE-488 cartridge is attached.
void start_drive(drive_context &drive)
{
    // A type that the available buses don't support becomes a 1541. If that or the configured type
    // isn't allowed for this unit, the unit is left without a drive.
    drive_state &state = drive.state;
    int type = drive_bus_supports_type(state.type, iecbus_available_buses()) ? state.type : 1541;
    if (!drive_type_allowed(type, state.index))
        type = drive_type_none;
    drive_set_type(*drive_find_model(type), drive);
}

} // namespace

std::span<drive_context, drive_count> drive_contexts()
{
    return drives;
}

drive_context *drive_find_unit(int unit)
{
    // Unit 9 gives index 1, while unit 7 gives -1 and unit 12 gives 4, both of which return null.
    const int index = unit - drive_first_unit;
    return index >= 0 && index < drive_count ? &drives[index] : nullptr;
}

drive_context &drive_get_context(int index)
{
    return drives[index];
}

void drive_create_contexts()
{
    for (int index = 0; index < drive_count; index++) {
        drive_context &drive = drives[index];
        // The index comes first, because drivecpu_create_context names the alarms after it.
        drive.state.index = index;
        drive.state.gcr = std::make_unique<gcr_image>();
        drivecpu_create_context(drive);
        drive_machine_setup_chips(drive);
        drivemem_init(drive);
    }
    shortcuts_add_listener([] {
        // The direct page pointers depend on the shortcuts, so a change there has to reach each
        // drive's memory.
        for (drive_context &drive : drives)
            fast_path_find_drive_pages(drive.memory);
    });
}

void drive_init()
{
    if (initialised)
        return;

    drive_image_log_init();
    drive_log = log_open("Drive");
    if (drive_rom_init() == 0)
        log_message(drive_log, "Finished loading ROM images.");

    for (drive_context &drive : drives) {
        drive_state &state = drive.state;
        state.log = log_open("Drive " + std::to_string(drive_first_unit + state.index));
        clock_guard_add_callback(drive.cpu.guard, drive_clock_overflow, &drive);
        drive_gcr_set_zones_1541(state);
        drive_set_half_track(drive_model_home_half_track(*state.model), state);
    }
    // Set between the two loops: each drive needs its log and guard callback first, and
    // drive_set_type would return early for start_drive without this.
    initialised = true;
    for (drive_context &drive : drives)
        start_drive(drive);
    drive_fall_back_to_virtual_drives();
}

void drive_fall_back_to_virtual_drives()
{
    const auto has_no_drive = [](const drive_context &drive) { return drive.state.type == drive_type_none; };
    if (initialised && true_emulation_is_on() && std::ranges::all_of(drives, has_no_drive)) {
        log_message(drive_log, "No unit has a true drive; switching true drive emulation off.");
        resources_set_int("DriveTrueEmulation", 0);
    }
}

bool drive_is_initialised()
{
    return initialised;
}

void drive_reset()
{
    for (drive_context &drive : drives)
        drivecpu_reset(drive);
}

void drive_frame_update()
{
    drive_update_ui_status();
    for (drive_context &drive : drives) {
        // A drive that skips its idle cycles isn't run from here and catches up when something
        // else asks it to.
        if (drive.state.enabled && drive.state.idle_method != drive_idle_skip_cycles)
            drivecpu_run_to_clock(drive, maincpu_clock);
        if (drive.state.model->board == drive_board::d1581)
            wd1770_frame(drive);
    }
}

void drive_update_ui_status()
{
    for (drive_context &drive : drives) {
        if (!drive.state.enabled)
            continue;
        // The LED's times are in the drive's own cycles, so its own clock is passed and not the
        // computer's.
        show_status(drive.state, drive.state.clock);

        // The second mechanism of a dual drive stands in for unit 9.
        if (drive.state.index == 0 && drive.state.model->dual)
            show_status(drives[1].state, drive.state.clock);
    }
}

bool drive_unit_is_enabled(int unit)
{
    const drive_context *drive = drive_find_unit(unit);
    return drive && drive->state.enabled;
}

int drive_unit_type(int unit)
{
    const drive_context *drive = drive_find_unit(unit);
    return drive ? drive->state.type : drive_type_none;
}

bool drive_type_allowed(int type, int index)
{
    if (!drive_bus_supports_type(type, iecbus_available_buses()))
        return false;
    const drive_model &model = *drive_find_model(type);
    // A dual drive has to be unit 8 and needs unit 9 empty, as its second mechanism takes that
    // place. The next test is the other side of this: while unit 8 is dual, units 9 to 11 can't
    // have a drive.
    if (model.dual && (index != 0 || drives[1].state.type != drive_type_none))
        return false;
    if (index != 0 && drives[0].state.model->dual)
        return false;
    return !drive_rom_missing(model);
}

void drive_enable(drive_context &drive)
{
    drive_state &state = drive.state;
    if (!initialised || !true_emulation_is_on() || state.type == drive_type_none)
        return;
    state.enabled = true;
    drive_reload_image(state);
    // A short lag since the drive last ran is left for the next run to catch up with; an excessive
    // one is dropped.
    drivecpu_wake_up(drive);
    show_enabled_drives();
}

void drive_disable(drive_context &drive)
{
    drive_state &state = drive.state;
    if (!state.enabled)
        return;
    state.enabled = false;
    drive_machine_release_lines(drive);
    // What the drive has written must be in the image before the virtual drive reads the BAM
    // again, or it would read the old one.
    drive_gcr_data_writeback(state);
    hand_disk_to_virtual_drive(state.index);
    if (state.index == 0 && state.model->dual)
        hand_disk_to_virtual_drive(1);
    show_enabled_drives();
}

void drive_set_type(const drive_model &model, drive_context &drive)
{
    drive_state &state = drive.state;
    // The disk is turned and the drive disabled while the old model is still in place, since
    // drive_disable asks that model whether a second disk has to be handed over.
    drive_rotate_disk(state);
    drive_disable(drive);

    const bool changed = &model != state.model;
    state.model = &model;
    state.type = model.type;
    if (!initialised)
        return;
    if (changed) {
        // The new drive takes the unit's image afresh. A disk from a snapshot has none to come back from.
        if (state.image || !drive_model_reads_gcr(model))
            drive_eject_disk(state);
        drive_set_half_track(drive_model_home_half_track(model), state);
    }

    // The multiplier, ROM and memory of the new model have to be in place before the reset and
    // before drive_enable lets the drive run. The comparison above affects the disk and the head
    // alone, so setting the same model again still resets the drive.
    state.clock_multiplier = model.clock_multiplier;
    drive_rotation_set_frequency(false, state);
    drive_rom_setup_drive(state);
    drive_rom_patch(state);
    drivemem_init(drive);
    drivecpu_reset(drive);
    drive_enable(drive);
    machine_bus_set_drive_enabled(drive_first_unit + state.index, model.bus == drive_bus_serial);
}

void drive_set_ram_disk_id(std::array<uint8_t, 2> id, int track, int sector, drive_context &drive)
{
    if (!runs_1541_dos(drive))
        return;
    auto &ram = drive.memory.ram;
    // With the same ID in both places, the last header read matches the disk that the DOS knows.
    // The two bytes at 0x16 end just before the track at 0x18.
    std::ranges::copy(id, &ram[dos_master_id]);
    std::ranges::copy(id, &ram[dos_header_id]);
    ram[dos_header_track] = ram[dos_head_track] = track;
    ram[dos_header_sector] = sector;
}

void drive_set_head_and_sector(int track, std::span<const uint8_t, 256> sector_data, drive_context &drive)
{
    // The head counts in half-tracks, so track 18 is 36. It moves for each model, while the sector
    // goes to 0x0400 to 0x04ff for the 1541 and 1571 boards alone.
    drive_seek(2 * track, drive.state);
    if (runs_1541_dos(drive))
        std::ranges::copy(sector_data, &drive.memory.ram[dos_load_buffer]);
}
