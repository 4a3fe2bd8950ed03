// The VIC-II's life cycle, its work at the end of each line and its choice of video mode.
#include "video/vicii/chip.h"

#include "c64/memory.h"
#include "core/control/vsync.h"
#include "core/resources.h"
#include "video/color.h"

#include <algorithm>

vicii_chip vicii;
// Refers to the chip object itself, so readers see each new clock and memory base at once.
const vicii_store_view &vicii_store_state = vicii;

namespace
{

constexpr int graphics_height = 200;
constexpr int text_rows = 25;
// Also serves as the mask that wraps the row counter from 7 to 0.
constexpr int last_pixel_row = 7;

void set_geometry()
{
    const int width = vicii.left_border_width + graphics_width + vicii.right_border_width;
    // The part of a line that lies left of the visible border. Together with the visible width and
    // the part on the right it adds up to sprite_wrap_x.
    const int offscreen_left = pixels_before_graphics - vicii.left_border_width;
    raster_set_geometry(vicii.raster, width, vicii.last_displayed_line - vicii.first_displayed_line + 1,
                        {
                            .screen_width = width,
                            .screen_height = vicii.screen_height,
                            .graphics_width = graphics_width,
                            .graphics_height = graphics_height,
                            .text_columns = raster_columns,
                            .text_rows = text_rows,
                            .graphics_x = vicii.left_border_width,
                            .graphics_y = row25_start_line,
                            .first_displayed_line = vicii.first_displayed_line,
                            .last_displayed_line = vicii.last_displayed_line,
                            .extra_offscreen_left = offscreen_left,
                            .extra_offscreen_right = vicii.sprite_wrap_x - offscreen_left - width,
                        });
}

int vicii_raster_setup()
{
    raster_init(vicii.raster, vicii_modes, vicii_sprite_hooks);
    // Runs the cache setter again, now on the raster that raster_init has just set up.
    resources_reapply_value("VICIIVideoCache");
    set_geometry();
    video_color_set_canvas(vicii.raster.canvas);
    // The machine starts all the same with a palette file that has gone; the user has been told why.
    if (vicii_color_update_palette() < 0)
        log_warning(vicii.log, "Cannot load palette; the internal palette is used.");
    raster_set_title(vicii.raster, machine_name);
    // Only this result decides success; a palette that fails to load is merely logged.
    return raster_realize(vicii.raster);
}

// When the CPU clock is set back, the chip's own clocks move by the same amount, so a fetch due at
// 1000 is due at 100 after a shift of 900. The value clock_never is a marker, and subtracting from
// it would turn it into a real time.
void vicii_clock_overflow(cpu_clock amount, void *)
{
    for (cpu_clock *clock : {&vicii.raster_irq_clock, &vicii.fetch_clock, &vicii.draw_clock, &vicii.sprite_fetch_clock})
        if (*clock != clock_never)
            *clock -= amount;
}

void advance_counters()
{
    raster &raster = vicii.raster;
    // The counter moves on only in the display state, by the number of columns that the finished
    // line counted.
    if (!vicii.idle_state)
        vicii.video_counter = (vicii.video_counter + vicii.video_counter_step) & video_counter_mask;
    // A shorter step holds for one line only, so the full row is restored after use.
    vicii.video_counter_step = raster_columns;

    // After the last pixel row of a text row the chip goes idle, and the next row will start from
    // the current counter.
    if (raster.row_counter == last_pixel_row) {
        vicii.idle_state = true;
        vicii.video_counter_base = vicii.video_counter;
    }
    // From row 3 the counter simply goes to 4. After row 7 the state has just become idle, so it
    // stays at 7 unless this was a bad line, which wraps it to 0 and returns to the display state.
    if (!vicii.idle_state || vicii.bad_line) {
        raster.row_counter = (raster.row_counter + 1) & last_pixel_row;
        vicii.idle_state = false;
    }
    // A request to leave the idle state is good for one line end.
    if (vicii.force_display_state) {
        vicii.idle_state = false;
        vicii.force_display_state = false;
    }
    raster.draw_idle_state = vicii.idle_state;
    // Cleared last, since the row counter step above still needs it.
    vicii.bad_line = false;
}

void start_frame()
{
    vicii.video_counter_base = 0;
    vicii.video_counter = 0;
    vicii.light_pen_triggered = false;
    vicii.raster.display_enable_latched = false;
}

void start_line()
{
    vicii.row_counter_reset_done = false;
    vicii.matrix_fetch_done = false;
    vicii.first_fetched_column = 0;
    // Whether bad lines can occur is decided here once per frame, from the display enable state at
    // this line. On other lines this function leaves the flag alone.
    if (vicii.raster.current_line == first_dma_line)
        vicii.bad_lines_enabled = !vicii.raster.display_disabled;

    // A value here means the line began in the idle state; vicii_select_video_mode relies on this
    // to know whether the idle byte has to be read again.
    vicii.idle_byte_source.reset();
    if (vicii.idle_state) {
        vicii.idle_byte_source = vicii_idle_offset();
        vicii.idle_byte = vicii_read_idle_byte(*vicii.idle_byte_source);
    }
}

// Only the first collision since its register was read interrupts.
void raise_collision_irqs(raster_collisions latched_before)
{
    const raster_collisions line = vicii.sprite_status.line_collisions;
    if (line.sprite_sprite && !latched_before.sprite_sprite && vicii_resources.sprite_sprite_collisions_enabled)
        vicii_irq_raise(irq_sprite_sprite);
    if (line.sprite_background && !latched_before.sprite_background &&
        vicii_resources.sprite_background_collisions_enabled)
        vicii_irq_raise(irq_sprite_background);
}

// Packs the three mode bits into a number from 0 to 7: extended colour counts 4, bitmap 2 and
// multicolour 1. Bitmap with multicolour is 0x30, which gives 3.
int register_video_mode()
{
    return ((vicii.registers[reg_control_1] & (control_1_extended_color | control_1_bitmap)) |
            (vicii.registers[reg_control_2] & control_2_multicolor)) >>
           4;
}

} // namespace

int vicii_init()
{
    vicii.log = log_open("VIC-II");
    vicii_irq_init();
    vicii_fetch_init();
    vicii.draw_alarm =
        alarm_new(maincpu_alarm_context, "VicIIRasterDraw", [](cpu_clock, void *) { vicii_raster_draw_alarm(); });

    // Must come before vicii_reset, which schedules from the cycles per line and computes the
    // display edges from the border widths.
    vicii_timing_set(vicii_resources.border_mode);
    vicii_set_ram_base(c64_ram);
    raster_sprite_status_reset();
    vicii_reset();
    clock_guard_add_callback(maincpu_clock_guard, vicii_clock_overflow);

    // The SID player goes on after a failure here, so the chip is made able to run first.
    const int result = vicii_raster_setup();
    // Set even if the raster setup failed. Until then vicii_change_timing changes only the timing
    // and leaves the raster's geometry alone.
    vicii.initialized = true;
    return result;
}

void vicii_reset()
{
    raster_reset(vicii.raster);
    // These clocks are absolute, so a reset presumes that the CPU clock starts again from 0.
    vicii_schedule_draw(vicii.cycles_per_line);
    vicii_schedule_fetch(vicii_fetch_state::matrix, matrix_fetch_cycle);
    vicii.sprite_fetch_group = 0;
    vicii.sprite_fetch_mask = 0;
    vicii.pending_store.reset();
    vicii.force_display_state = false;

    vicii.raster_irq_line = 0;
    vicii_schedule_raster_irq(1);
    vicii.light_pen_triggered = false;
    vicii.light_pen_x = 0;
    vicii.light_pen_y = 0;

    // Only the registers listed here and the colours from the border to background 3 are cleared;
    // the others keep their values, unlike with vicii_reset_registers.
    for (int index : {reg_control_1, reg_raster, reg_irq_mask})
        vicii.registers[index] = 0;
    std::fill(&vicii.registers[reg_border_color], &vicii.registers[reg_background_3 + 1], 0);
    // The registers were written directly, past the store handlers, so the state derived from them
    // has to be rebuilt.
    vicii_follow_registers();
}

void vicii_shutdown()
{
    raster_shutdown(vicii.raster);
}

void vicii_change_timing(int border_mode)
{
    // The positions of queued changes mean nothing in another frame.
    vicii.raster.changes.apply_all();
    vicii_timing_set(border_mode);
    if (!vicii.initialized)
        return;
    set_geometry();
    // The left and right display edges depend on the border widths, so they are computed again for
    // the new frame.
    vicii_follow_registers();
    raster_update_canvas(vicii.raster);
}

// The field and the alarm must always name the same clock: vicii_catch_up and the CPU's fast
// stores look at the field, not the alarm.
void vicii_schedule_draw(cpu_clock clock)
{
    vicii.draw_clock = clock;
    alarm_set(vicii.draw_alarm, clock);
}

void vicii_raster_draw_alarm()
{
    raster &raster = vicii.raster;
    // Both values belong to the line that is ending, so they are taken before it is emulated.
    // After that the current line is the next one, which is why start_frame tests for 0.
    const raster_collisions latched_before = vicii.collision_latches;
    const bool displayed = raster_line_is_displayed(raster);

    raster.scroll_shift_left = 0;
    vicii_sprites_line_start();
    const bool picture_complete = raster_line_emulate(raster);
    vicii.sprite_status.dma_mask = vicii.sprite_status.next_dma_mask;

    if (raster.current_line == 0)
        start_frame();
    if (displayed)
        advance_counters();
    start_line();
    raise_collision_irqs(latched_before);
    // Counting from the previous due time instead of the CPU clock keeps lines evenly spaced even
    // when this runs late.
    vicii_schedule_draw(vicii.draw_clock + vicii.cycles_per_line);

    // This comes last because the work at the end of a frame may itself store into the chip or its memory.
    if (picture_complete)
        raster.skip_frame = vsync_frame_end(raster.skip_frame);
}

void vicii_catch_up(int write_cycles)
{
    if (maincpu_clock < vicii.fetch_clock && maincpu_clock < vicii.draw_clock)
        return;

    // Limits the step back so that the clock can't pass below 0: at clock 1, two write cycles take
    // back only one.
    const cpu_clock held_back = std::min(cpu_clock(write_cycles), maincpu_clock);
    maincpu_clock -= held_back;
    // Fetches and line ends can make each other due, so both are tried until neither runs. With a
    // fetch due at 100 and the clock at 102, two write cycles put the clock back to 100 and the
    // fetch waits; without write cycles, a clock of 100 runs it.
    for (bool ran = true; ran;) {
        // The CPU gives up the bus only while it reads, so a fetch that is due in the cycle of a write has to wait.
        ran = write_cycles > 0 ? maincpu_clock > vicii.fetch_clock : maincpu_clock >= vicii.fetch_clock;
        if (ran)
            vicii_raster_fetch_alarm(0);
        if (maincpu_clock >= vicii.draw_clock) {
            vicii_raster_draw_alarm();
            ran = true;
        }
    }
    // Adds the cycles back instead of restoring a saved clock, so that cycles a fetch adds to the
    // clock aren't lost.
    maincpu_clock += held_back;
}

void vicii_catch_up_for_store()
{
    // An ordinary store has one write cycle, while a read-modify-write instruction has two.
    vicii_catch_up(maincpu_rmw_flag + 1);
}

void vicii_reach_store_cycle()
{
    vicii_catch_up_for_store();
    // A line can end within the write cycles that were held back. With a line end and the clock
    // both at 500 and one write cycle, catching up stops at 499; the line is finished here, so the
    // store acts on the new one.
    if (maincpu_clock >= vicii.draw_clock)
        vicii_raster_draw_alarm();
}

void vicii_set_display_rows(bool all_25)
{
    vicii.raster.display_ystart = all_25 ? row25_start_line : row24_start_line;
    vicii.raster.display_ystop = all_25 ? row25_stop_line : row24_stop_line;
}

// With 38 columns the border covers seven more pixels on the left and nine on the right.
int vicii_display_xstart(bool all_40)
{
    return vicii.left_border_width + (all_40 ? 0 : 7);
}

int vicii_display_xstop(bool all_40)
{
    return vicii.left_border_width + graphics_width - (all_40 ? 0 : 9);
}

// Rebuilds the drawing state from the register values alone, for use after they were set without
// the store handlers or after the border widths changed.
void vicii_follow_registers()
{
    raster &raster = vicii.raster;
    const auto &registers = vicii.registers;

    raster.vertical_scroll = registers[reg_control_1] & control_scroll;
    raster.display_disabled = !(registers[reg_control_1] & control_1_display_enable);
    vicii_set_display_rows(registers[reg_control_1] & control_1_25_rows);

    raster.horizontal_scroll = registers[reg_control_2] & control_scroll;
    raster.sprite_horizontal_scroll = raster.horizontal_scroll;
    raster.display_xstart = vicii_display_xstart(registers[reg_control_2] & control_2_40_columns);
    raster.display_xstop = vicii_display_xstop(registers[reg_control_2] & control_2_40_columns);

    raster.border_color = registers[reg_border_color];
    raster.background_color = registers[reg_background_0];
    std::copy_n(&registers[reg_background_0 + 1], vicii.ext_background_colors.size(),
                vicii.ext_background_colors.begin());

    // No real mode is -1, so the call below can't return early. Otherwise an unchanged mode would
    // leave the background colours of the old registers in place.
    vicii.video_mode = -1;
    vicii_select_video_mode(0);
    vicii_update_fetch_pointers(0);
}

// In bitmap mode the colour comes from the background source itself. In extended text its top two
// bits choose one of four registers, so 0xC0 picks background 3. The other modes keep the colour
// that vicii_select_video_mode has set.
void vicii_update_scroll_fill_color(int x)
{
    int &color = vicii.raster.scroll_fill_color;
    if (vicii.video_mode == mode_bitmap)
        vicii_change_background(x, color, vicii.background_source & color_mask);
    else if (vicii.video_mode == mode_extended_text)
        vicii_change_background(x, color, vicii.registers[reg_background_0 + (vicii.background_source >> 6)]);
}

void vicii_select_video_mode(int cycle)
{
    const int mode = register_video_mode();
    const int old_mode = vicii.video_mode;
    if (mode == old_mode)
        return;
    vicii.video_mode = mode;

    raster &raster = vicii.raster;
    const int x = vicii_raster_x(cycle);
    // Plain bitmap and the invalid modes show colour 0 here; the others use the background
    // register.
    const int background = mode == mode_bitmap || vicii_mode_is_invalid(mode) ? 0 : vicii.registers[reg_background_0];
    vicii_change_background(x, raster.idle_background_color, background);
    vicii_change_background(x, raster.scroll_fill_color, background);
    // Has to follow the line that sets the plain background, as it replaces that value in the two
    // modes with colours per cell.
    vicii_update_scroll_fill_color(x);
    vicii_change_background(x, raster.video_mode, mode);

    // The chip decodes in the new mode two cells before it fetches in it.
    const int column = vicii_column(cycle);
    // For two cells, from column - 1 up to column + 1, the old mode is kept beside the new one;
    // the -1 set below ends this.
    vicii_change_foreground(column - 1, raster.previous_video_mode, old_mode);
    vicii_change_foreground(column - 1, raster.video_mode, mode);
    // The address of the idle byte depends on the mode, so an idle line needs it read again from
    // this column on.
    if (vicii.idle_byte_source)
        vicii_change_foreground(column, vicii.idle_byte, vicii_read_idle_byte(vicii_idle_offset()));
    vicii_change_foreground(column + 1, raster.previous_video_mode, -1);
}

video_canvas *vicii_get_canvas()
{
    return &vicii.raster.canvas;
}

video_canvas *video_canvas_by_number(int number)
{
    // There is a single canvas, numbered 0; callers get null for any other number.
    return number == 0 ? vicii_get_canvas() : nullptr;
}

void vicii_get_screenshot_info(screenshot_info &info)
{
    raster_get_screenshot_info(vicii.raster, info);
}
