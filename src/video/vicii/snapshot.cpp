// The snapshot module "VIC-II". It holds the registers and counters; the rest follows from them and the CPU's clock.
#include "video/vicii/chip.h"

#include "c64/memory.h"
#include "core/snapshot.h"

#include <algorithm>

namespace
{

// Writes the chip's state as one module and rebuilds the chip from it. Reading takes the fields in
// exactly the order in which vicii_snapshot_write puts them, then works out sprites, interrupt
// line and alarms from the registers and maincpu_clock. The clock must therefore hold the
// snapshot's time before vicii_snapshot_read runs. vicii_snapshot_prepare takes away the events
// still pending from the running line, and the reading schedules new ones.
constexpr const char *module_name = "VIC-II";
constexpr uint8_t major_version = 1;
// Minor version 1 ends with two more fields, a second ram_base_offset and the bank of phase 2.
// read_module goes by the module's own number and also takes modules without them.
constexpr uint8_t minor_version = 1;

// The module has room for the position of the chip's memory. Only a RAM expansion moves it, and keeps it there
// while a snapshot is read.
constexpr uint32_t ram_base_offset = 0;

// A byte in the module can hold more bits than a colour has; the surplus is dropped so that the
// rest of the code meets valid colour codes.
void read_colors(snapshot_module &module, std::span<uint8_t> colors)
{
    snapshot_module_read_byte_array(module, colors);
    for (uint8_t &color : colors)
        color &= color_mask;
}

// Rounds down to the start of a bank: with banks of 0x4000 bytes, 0x5123 gives 0x4000.
unsigned read_video_bank(snapshot_module &module)
{
    return snapshot_module_read_word(module) / video_bank_size * video_bank_size;
}

// Takes the fields up to the raster position. No read is checked here; position_matches_clock asks
// afterwards whether they succeeded.
void read_line_state(snapshot_module &module)
{
    vicii.bad_lines_enabled = snapshot_module_read_byte(module);
    vicii.bad_line = snapshot_module_read_byte(module);
    vicii.raster.blank = snapshot_module_read_byte(module);
    read_colors(module, vicii.color_buffer);
    read_colors(module, c64_color_ram);
    vicii.idle_state = snapshot_module_read_byte(module);
    vicii.light_pen_triggered = snapshot_module_read_byte(module);
    vicii.light_pen_x = snapshot_module_read_byte(module);
    vicii.light_pen_y = snapshot_module_read_byte(module);
    snapshot_module_read_byte_array(module, vicii.matrix_buffer);
    vicii.sprite_status.next_dma_mask = snapshot_module_read_byte(module);
    // Read just to move past its four bytes; the value is not used.
    snapshot_module_read_dword(module); // ram_base_offset
}

// The position is stored although it follows from the clock, and so serves as a check. Everything
// restored later is placed by the clock, so a chip saved at another point of the frame would not
// fit it.
bool position_matches_clock(snapshot_module &module)
{
    const int cycle = snapshot_module_read_byte(module);
    const int line = snapshot_module_read_word(module);
    // Asked before comparing, as values from a failed read would lead to a misleading message
    // about the position.
    if (!snapshot_module_ok(module))
        return false;
    if (const int expected = vicii_cycle_at(maincpu_clock); cycle != expected) {
        snapshot_module_fail(module, vicii.log, "Not matching raster cycle (%d) in snapshot; should be %d.", cycle,
                             expected);
        return false;
    }
    if (const int expected = vicii_line_at(maincpu_clock); line != expected) {
        snapshot_module_fail(module, vicii.log, "VIC-II: Not matching raster line (%d) in snapshot; should be %d.",
                             line, expected);
        return false;
    }
    return true;
}

void read_registers_and_counters(snapshot_module &module)
{
    const std::span registers{vicii.registers};
    // The registers were written as one array. Two reads split at reg_border_color take the same
    // bytes, because from there on they are colours and need the mask.
    snapshot_module_read_byte_array(module, registers.first(reg_border_color));
    read_colors(module, registers.subspan(reg_border_color));
    vicii.registers[reg_irq_mask] &= irq_all_sources;

    // In the module the DMA mask lies between the two collision latches, so these reads must not
    // be regrouped.
    vicii.collision_latches.sprite_background = snapshot_module_read_byte(module);
    vicii.sprite_status.dma_mask = snapshot_module_read_byte(module);
    vicii.collision_latches.sprite_sprite = snapshot_module_read_byte(module);
    // Both phases get this bank for now. If the module has a bank of its own for phase 2,
    // read_module puts that in later.
    vicii.video_bank_phi1 = vicii.video_bank_phi2 = read_video_bank(module);
    // The mask keeps the counter within its range whatever the module holds: with ten bits, 0x0405
    // becomes 0x005.
    vicii.video_counter = snapshot_module_read_word(module) & video_counter_mask;
    vicii.video_counter_step = snapshot_module_read_byte(module);
    vicii.video_counter_base = snapshot_module_read_word(module) & video_counter_mask;
    vicii.irq_flags = snapshot_module_read_byte(module);
    for (vicii_sprite &sprite : vicii.sprite_status.sprites) {
        sprite.data_pointer = snapshot_module_read_byte(module) & sprite_data_mask;
        sprite.data_pointer_step = snapshot_module_read_byte(module);
        sprite.expansion_flipflop = snapshot_module_read_byte(module);
    }
}

// Rebuilds what follows from the registers, so it must run after they and next_dma_mask have been
// read.
void restore_sprites()
{
    raster_sprite_status &status = vicii.sprite_status;
    const auto &registers = vicii.registers;
    status.multicolors = {registers[reg_multicolor_0], registers[reg_multicolor_1]};
    for (int number = 0; number < raster_sprite_count; number++) {
        vicii_sprite &sprite = status.sprites[number];
        const uint8_t bit = 1 << number;
        // Takes the position straight from the registers. vicii_sprite_set_x would weigh it
        // against the beam and the sprite's old position, which means nothing here.
        sprite.x = vicii_sprite_screen_x(number);
        // X and Y registers alternate, hence the step of two; the colour registers follow one
        // another.
        sprite.y = registers[reg_sprite_y + 2 * number];
        sprite.x_expanded = registers[reg_sprite_x_expand] & bit;
        sprite.y_expanded = registers[reg_sprite_y_expand] & bit;
        sprite.multicolor = registers[reg_sprite_multicolor] & bit;
        sprite.in_background = registers[reg_sprite_priority] & bit;
        sprite.color = registers[reg_sprite_color + number];
        // Comes from the mask for the next line, not from dma_mask: 0x05 sets it for sprites 0 and
        // 2.
        sprite.dma = status.next_dma_mask & bit;
    }
}

void restore_line()
{
    vicii.raster.current_line = vicii_line_at(maincpu_clock);
    vicii.matrix_fetch_done = false;
    // The line is drawn when it ends. On PAL, with 63 cycles, a line that began at clock 6300 is
    // due at 6363.
    vicii_schedule_draw(vicii_line_start(maincpu_clock) + vicii.cycles_per_line);
    vicii_follow_registers();
    raster_force_repaint(vicii.raster);

    vicii_set_raster_irq_line((vicii.registers[reg_control_1] & control_1_raster_msb) << 1 |
                              vicii.registers[reg_raster]);
    if (vicii.irq_flags & irq_asserted)
        interrupt_set_irq_without_clock(maincpu_interrupt_status, vicii.irq_source, true);
}

// The next fetch is at most a little overdue, and never more than a frame away.
bool restore_fetch(int32_t distance, uint8_t state)
{
    // Added in 64 bits so that a clock of 10 and a distance of -20 give -10, which the test below
    // refuses, instead of wrapping to a huge clock.
    const int64_t clock = int64_t{maincpu_clock} + distance;
    // On PAL the distance may run from -63 to 63 * 312 = 19656. The test of the state relies on
    // sprite_data being the last of the enumeration.
    if (distance < -vicii.cycles_per_line || distance > vicii.cycles_per_line * vicii.screen_height || clock < 0 ||
        clock >= clock_never || state > uint8_t(vicii_fetch_state::sprite_data))
        return false;
    // Reached only with a clock that has passed the range test, which makes the narrowing cast
    // exact. A negative result refuses the module.
    if (vicii_fetch_state{state} == vicii_fetch_state::sprite_data && vicii_resume_sprite_fetch(cpu_clock(clock)) < 0)
        return false;
    vicii_schedule_fetch(vicii_fetch_state{state}, cpu_clock(clock));
    return true;
}

bool read_module(snapshot_module &module)
{
    if (snapshot_module_check_version(module, vicii.log, major_version, minor_version) < 0)
        return false;
    read_line_state(module);
    if (!position_matches_clock(module))
        return false;
    read_registers_and_counters(module);
    // The cast brings back the sign: an overdue fetch is stored as a wrapped difference, and
    // 0xfffffffe means two cycles ago.
    const auto fetch_distance = int32_t(snapshot_module_read_dword(module));
    const uint8_t fetch_state = snapshot_module_read_byte(module);
    if (module.minor_version > 0) {
        snapshot_module_read_dword(module); // ram_base_offset
        vicii.video_bank_phi2 = read_video_bank(module);
    }

    restore_sprites();
    restore_line();
    // The order matters: no fetch is scheduled from values whose reading failed.
    return snapshot_module_ok(module) && restore_fetch(fetch_distance, fetch_state);
}

} // namespace

// The order and width of these writes are the module's format. Any change here needs the same
// change in the reading functions, and a new field also needs a new version.
int vicii_snapshot_write(snapshot &file)
{
    snapshot_module module = snapshot_module_create(file, module_name, major_version, minor_version);
    snapshot_module_write_byte(module, vicii.bad_lines_enabled);
    snapshot_module_write_byte(module, vicii.bad_line);
    snapshot_module_write_byte(module, vicii.raster.blank);
    snapshot_module_write_byte_array(module, vicii.color_buffer);
    snapshot_module_write_byte_array(module, c64_color_ram);
    snapshot_module_write_byte(module, vicii.idle_state);
    snapshot_module_write_byte(module, vicii.light_pen_triggered);
    snapshot_module_write_byte(module, uint8_t(vicii.light_pen_x));
    snapshot_module_write_byte(module, uint8_t(vicii.light_pen_y));
    snapshot_module_write_byte_array(module, vicii.matrix_buffer);
    snapshot_module_write_byte(module, vicii.sprite_status.next_dma_mask);
    snapshot_module_write_dword(module, ram_base_offset);
    snapshot_module_write_byte(module, uint8_t(vicii_cycle_at(maincpu_clock)));
    snapshot_module_write_word(module, uint16_t(vicii_line_at(maincpu_clock)));

    snapshot_module_write_byte_array(module, vicii.registers);
    snapshot_module_write_byte(module, vicii.collision_latches.sprite_background);
    snapshot_module_write_byte(module, vicii.sprite_status.dma_mask);
    snapshot_module_write_byte(module, vicii.collision_latches.sprite_sprite);
    snapshot_module_write_word(module, uint16_t(vicii.video_bank_phi1));
    snapshot_module_write_word(module, uint16_t(vicii.video_counter));
    snapshot_module_write_byte(module, uint8_t(vicii.video_counter_step));
    snapshot_module_write_word(module, uint16_t(vicii.video_counter_base));
    snapshot_module_write_byte(module, vicii.irq_flags);
    for (const vicii_sprite &sprite : vicii.sprite_status.sprites) {
        snapshot_module_write_byte(module, uint8_t(sprite.data_pointer));
        snapshot_module_write_byte(module, uint8_t(sprite.data_pointer_step));
        snapshot_module_write_byte(module, sprite.expansion_flipflop);
    }

    // Stored relative to the clock. A fetch due at 1000 when the clock is at 1002 wraps to
    // 0xfffffffe.
    snapshot_module_write_dword(module, vicii.fetch_clock - maincpu_clock);
    snapshot_module_write_byte(module, uint8_t(vicii.fetch_state));
    snapshot_module_write_dword(module, ram_base_offset);
    snapshot_module_write_word(module, uint16_t(vicii.video_bank_phi2));
    return snapshot_module_close(module);
}

void vicii_snapshot_prepare()
{
    // Nothing of the line under way may reach into the restored one.
    vicii.raster.changes.apply_all();
    // Both the fields and the alarms are cleared, since each event is kept in both. restore_line
    // and restore_fetch schedule the two again.
    vicii.fetch_clock = clock_never;
    vicii.draw_clock = clock_never;
    alarm_unset(vicii.fetch_alarm);
    alarm_unset(vicii.draw_alarm);
    vicii_schedule_raster_irq(clock_never);
}

int vicii_snapshot_read(snapshot &file)
{
    std::optional<snapshot_module> module = snapshot_module_open(file, module_name);
    if (!module)
        return snapshot_module_missing(file, module_name);
    // A refused module is still closed, and the result of closing it is what the caller gets.
    if (!read_module(*module))
        snapshot_module_refuse(*module);
    return snapshot_module_close(*module);
}
