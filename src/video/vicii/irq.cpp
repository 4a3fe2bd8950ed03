// The VIC-II's interrupt line, the raster comparison and the light pen.
#include "video/vicii/chip.h"

namespace
{

constexpr int light_pen_first_pixel = 104; // of the line, where the pen's X is 0
constexpr int light_pen_delay = 2;

// The comparison matches in cycle 0 of a line, but in cycle 1 of line 0.
cpu_clock compare_delay(int line)
{
    return line == 0 ? 1 : 0;
}

void vicii_raster_irq_reschedule()
{
    vicii_schedule_raster_irq(vicii.raster_irq_clock + vicii.cycles_per_line * vicii.screen_height);
}

// Serves a raster interrupt that fell due during the instruction, before one of its writes acknowledges the flag.
// One that falls in the very cycle of the write is lost.
void serve_raster_irq_before(cpu_clock write_clock)
{
    if (vicii.raster_irq_clock >= write_clock)
        return;
    if (vicii.raster_irq_clock == write_clock - 1)
        vicii_raster_irq_reschedule();
    else
        vicii_raster_irq_alarm();
}

// A read-modify-write instruction first writes back what it read, which is a part of the raster position. That
// matches when the other part of the old comparison line does.
bool first_write_matches(int old_line, bool from_control_1)
{
    int line = vicii_line_at(maincpu_clock);
    if (vicii_cycle_at(maincpu_clock) == 0 && (!from_control_1 || (line & 0xff) == 0))
        line = vicii_previous_line(line);
    const int other_part = from_control_1 ? 0xff : 0x100;
    return old_line != line && (old_line & other_part) == (line & other_part);
}

} // namespace

void vicii_irq_init()
{
    vicii.irq_source = interrupt_register_source(maincpu_interrupt_status, "VICII");
    vicii.raster_irq_alarm =
        alarm_new(maincpu_alarm_context, "VicIIRasterIrq", [](cpu_clock, void *) { vicii_raster_irq_alarm(); });
}

void vicii_irq_update_line(cpu_clock clock)
{
    const bool asserted = vicii.irq_flags & vicii.registers[reg_irq_mask];
    vicii.irq_flags = (vicii.irq_flags & irq_all_sources) | (asserted ? irq_asserted : 0);
    interrupt_set_irq(maincpu_interrupt_status, vicii.irq_source, asserted, clock);
}

void vicii_irq_raise(uint8_t flag, cpu_clock clock)
{
    vicii.irq_flags |= flag;
    vicii_irq_update_line(clock);
}

void vicii_irq_clear(uint8_t flags)
{
    vicii.irq_flags &= ~flags;
    vicii_irq_update_line();
}

void vicii_schedule_raster_irq(cpu_clock clock)
{
    vicii.raster_irq_clock = clock;
    if (clock == clock_never)
        alarm_unset(vicii.raster_irq_alarm);
    else
        alarm_set(vicii.raster_irq_alarm, clock);
}

void vicii_raster_irq_alarm()
{
    vicii_irq_raise(irq_raster, vicii.raster_irq_clock);
    vicii_raster_irq_reschedule();
}

void vicii_set_raster_irq_line(int line)
{
    vicii.raster_irq_line = line;
    if (line >= vicii.screen_height) {
        vicii_schedule_raster_irq(clock_never);
        return;
    }
    int lines_ahead = line - vicii_line_at(maincpu_clock);
    if (lines_ahead <= 0)
        lines_ahead += vicii.screen_height;
    vicii_schedule_raster_irq(vicii_line_start(maincpu_clock) + lines_ahead * vicii.cycles_per_line +
                              compare_delay(line));
}

void vicii_store_raster_compare(int line, bool from_control_1)
{
    const int old_line = vicii.raster_irq_line;
    const cpu_clock old_clock = vicii.raster_irq_clock;
    if (line == old_line)
        return;
    vicii_set_raster_irq_line(line);
    if (!(vicii.registers[reg_irq_mask] & irq_raster))
        return;

    const int current_line = vicii_line_at(maincpu_clock);
    if (line == current_line || (maincpu_rmw_flag && first_write_matches(old_line, from_control_1)))
        vicii_irq_raise(irq_raster);
    else if (old_clock == vicii_line_start(maincpu_clock) + compare_delay(current_line))
        vicii_irq_raise(irq_raster, old_clock); // it matched earlier in this instruction
}

void vicii_store_irq_flags(uint8_t value)
{
    if (maincpu_rmw_flag) {
        vicii.irq_flags &= ~(vicii.last_read_value | irq_asserted);
        serve_raster_irq_before(maincpu_clock - 1);
    }
    if (value & irq_raster)
        serve_raster_irq_before(maincpu_clock);
    vicii_irq_clear(value);
}

void vicii_latch_light_pen(cpu_clock clock)
{
    if (vicii.light_pen_triggered || !vicii.initialized)
        return;
    vicii.light_pen_triggered = true;

    int x = vicii_cycle_at(clock) * 8 - light_pen_first_pixel;
    if (x < 0)
        x += vicii.sprite_wrap_x;
    vicii.light_pen_x = x / 2 + light_pen_delay;
    vicii.light_pen_y = vicii_line_at(clock);
    vicii_irq_raise(irq_light_pen, clock);
}
