// The VIC-II's registers. A store takes effect in its exact cycle: what it changes in the picture is queued at the
// position that the beam has reached.
#include "video/vicii/chip.h"

#include <utility>

namespace
{

// Carries out the CPU's reads and stores of the chip's registers. A store first brings the chip up
// to its cycle, then puts the value into the register array, and only then calls the handler,
// which finds the new value there and gets the old one if it needs it. Handlers change state at
// once, queue a change at a pixel or column, leave it for the next line, or move the fetch alarm.
// Control register 1 and the interrupt flags act on every store, the others only on a new value.
// Reads catch up as well and may clear latches, while vicii_peek changes nothing.
constexpr int left_border_cycle = 17; // the last in which the width of the display decides each border
constexpr int right_border_cycle = 56;
constexpr int sprite_crunch_cycle = 15;
constexpr int sprite_pipeline_delay = 6; // pixels

// The beam's position when a store arrives.
struct beam_position {
    int cycle;
    int line;
    int x;
};

bool has_bit(unsigned value, int number)
{
    return value >> number & 1;
}

// The counter wraps one cycle late.
int readable_line()
{
    const int line = vicii_line_at(maincpu_clock);
    return line == 0 && vicii_cycle_at(maincpu_clock) == 0 ? vicii.screen_height - 1 : line;
}

// A raster interrupt that fell due during this instruction shows, although its alarm has yet to run.
uint8_t readable_irq_flags()
{
    uint8_t flags = vicii.irq_flags;
    // Only the returned copy changes; the alarm still raises the flag itself. The top bit shows
    // only if the raster interrupt is enabled.
    if (maincpu_clock >= vicii.raster_irq_clock && readable_line() == vicii.raster_irq_line)
        flags |= vicii.registers[reg_irq_mask] & irq_raster ? irq_raster | irq_asserted : irq_raster;
    return flags;
}

// The latch and the interrupt flag are cleared even when this kind of collision is switched off
// and the read gives 0.
uint8_t read_collisions(int index, uint8_t &latch, uint8_t irq_flag, bool enabled)
{
    vicii_irq_clear(irq_flag);
    const uint8_t collisions = std::exchange(latch, 0);
    if (!enabled)
        return 0;
    vicii.registers[index] = collisions;
    return collisions;
}

// The chip looks for sprites to start in two cycles; a store between them counts.
void repeat_sprite_check(const beam_position &beam)
{
    // Only schedules the check, so the caller can still put its new value in place before the
    // handler reads it.
    if (beam.cycle == vicii.sprite_fetch_cycle + 1)
        vicii_schedule_fetch(vicii_fetch_state::sprite_check, maincpu_clock);
}

void store_sprite_position(int index, uint8_t value, const beam_position &beam)
{
    const int number = index / 2;
    // X and Y registers alternate: register 5 is the Y of sprite 2. For X no value is passed on,
    // since the register array already holds it.
    if (index % 2 == reg_sprite_x) {
        vicii_sprite_set_x(number, beam.x);
        return;
    }
    if (value == (beam.line & 0xff))
        repeat_sprite_check(beam);
    vicii.sprite_status.sprites[number].y = value;
}

// Without sprites the fetch alarm sleeps from one possible bad line to the next.
void wake_for_sprite_check(const beam_position &beam)
{
    // The matrix event of this line has passed and the alarm is set for a later line, but this
    // line's sprite check is still to come. In other cases inside the DMA lines the next event is
    // near enough to find the sprites by itself.
    const bool after_matrix_fetch = vicii.fetch_state == vicii_fetch_state::matrix &&
                                    maincpu_clock < vicii.fetch_clock && beam.cycle > matrix_fetch_cycle &&
                                    beam.cycle <= vicii.sprite_fetch_cycle;
    const int line = vicii.raster.current_line;
    if (!after_matrix_fetch && line >= first_dma_line && line < last_dma_line)
        return;

    cpu_clock check = vicii_line_start(maincpu_clock) + vicii.sprite_fetch_cycle;
    if (beam.cycle > vicii.sprite_fetch_cycle)
        check += vicii.cycles_per_line;
    // The alarm is only ever moved forward to an earlier clock here, so a matrix fetch that comes
    // first keeps its turn.
    if (check < vicii.fetch_clock)
        vicii_schedule_fetch(vicii_fetch_state::sprite_check, check);
}

void store_sprite_enable(uint8_t value, uint8_t old, const beam_position &beam)
{
    if (value & ~old)
        repeat_sprite_check(beam);
    // With a sprite already enabled or still in DMA, the alarm stops at each line anyway.
    if (!old && !vicii.sprite_status.dma_mask)
        wake_for_sprite_check(beam);
}

// The border flip-flop compares the line all along, so the old edge still counts when the switch comes within its line.
void switch_rows(bool all_25, const beam_position &beam)
{
    raster &raster = vicii.raster;
    vicii_set_display_rows(all_25);
    // In cycle 0 the new edges are in place before the line is compared, and nothing is left to
    // correct.
    if (beam.cycle == 0)
        return;
    if (beam.line == (all_25 ? row24_stop_line : row25_stop_line))
        raster.blank = true;
    else if (!raster.display_disabled && (beam.line == row25_start_line || (all_25 && beam.line == row24_start_line)))
        raster.blank = false;
}

void store_control_1(uint8_t value, uint8_t old, const beam_position &beam)
{
    raster &raster = vicii.raster;
    // Bit 7 of the value becomes bit 8 of the line: $80 gives $100. The low eight bits stay.
    vicii_store_raster_compare((vicii.raster_irq_line & 0xff) | (value & control_1_raster_msb) << 1, true);

    // The display has to be enabled at some time in the first DMA line for the frame to have bad lines.
    const bool enable = value & control_1_display_enable;
    const bool was_enabled = vicii.bad_lines_enabled;
    if (beam.line == first_dma_line && beam.cycle == 0)
        vicii.bad_lines_enabled = enable;
    // Looks at the cycle before the store, so this covers cycle 1 of the first DMA line up to
    // cycle 0 of the next one. In cycle 0 of the first line the assignment above decides, and
    // there the bit can also switch bad lines off.
    if (enable && vicii_line_at(maincpu_clock - 1) == first_dma_line)
        vicii.bad_lines_enabled = true;

    // Has to come before the new scroll value is set, because the old one tells whether the line
    // was a bad one until now.
    if (beam.line >= first_dma_line && beam.line <= last_dma_line)
        vicii_check_bad_line_change(value, beam.cycle, beam.line, was_enabled);
    raster.vertical_scroll = value & control_scroll;

    if ((value ^ old) & control_1_25_rows)
        switch_rows(value & control_1_25_rows, beam);
    // Tests the old state of the display bit, which is replaced only below: a display that was on
    // when the line began still counts after being switched off in it.
    if (beam.line == raster.display_ystart && beam.cycle > 0 && !raster.display_disabled)
        raster.display_enable_latched = true;
    raster.display_disabled = !enable;
    vicii_select_video_mode(beam.cycle);
}

void change_horizontal_scroll(int scroll, int old, const beam_position &beam)
{
    raster &raster = vicii.raster;
    const int column = vicii_column(beam.cycle);
    // Going from 5 to 2 queues a left shift of 3, one column ahead of the new scroll value; going
    // from 2 to 5 queues a right shift of 3 at the beam.
    if (scroll < old && beam.cycle < right_border_cycle)
        vicii_change_foreground(column - 2, raster.scroll_shift_left, old - scroll);
    if (scroll > old) {
        vicii_change_background(beam.x, raster.scroll_shift_right, scroll - old);
        // Sprite changes are placed with the scroll added. At x 100, going from 2 to 5 sets this
        // flag at 110, and the new scroll value follows at 113.
        vicii_change_sprites(beam.x + 8 + old, raster.sprites_ignore_foreground, true);
    }
    vicii_change_foreground(column - 1, raster.horizontal_scroll, scroll);
    vicii_change_sprites(beam.x + 8 + scroll, raster.sprite_horizontal_scroll, scroll);
}

void switch_columns(bool all_40, const beam_position &beam)
{
    raster &raster = vicii.raster;
    // Each edge has a last cycle in which it can still change for this line. A later store waits
    // for the next line, so the two edges can change in different lines.
    const auto set_edge = [&](int last_cycle, int &edge, int x) {
        if (beam.cycle <= last_cycle)
            edge = x;
        else
            raster.changes.set_next_line(edge, x);
    };
    set_edge(left_border_cycle, raster.display_xstart, vicii_display_xstart(all_40));
    set_edge(right_border_cycle, raster.display_xstop, vicii_display_xstop(all_40));

    // A switch while the beam is between the two edges makes it miss both: the border stays as it is.
    if (all_40 && beam.cycle == left_border_cycle)
        raster.blank_this_line = true;
    if (!all_40 && beam.cycle == right_border_cycle && (!raster.blank || raster.open_left_border)) {
        raster.open_right_border = true;
        vicii_update_scroll_fill_color(vicii_raster_x(right_border_cycle));
    }
}

void store_control_2(uint8_t value, uint8_t old, const beam_position &beam)
{
    if ((value ^ old) & control_scroll)
        change_horizontal_scroll(value & control_scroll, old & control_scroll, beam);
    if ((value ^ old) & control_2_40_columns)
        switch_columns(value & control_2_40_columns, beam);
    vicii_select_video_mode(beam.cycle);
}

// Ending the expansion in just this cycle mixes the data pointer with the one three bytes on, bit by bit.
constexpr int crunched_step(int pointer)
{
    const int next = (pointer + sprite_bytes_per_line) & sprite_data_mask;
    // From pointer 3 the next is 6. Bits 1, 3 and 5 need both and give 2, bits 0, 2 and 4 need
    // either and give 5; the pointer becomes 7, a step of 4. The step can be negative: from 6 it
    // is -1.
    return ((pointer & next & 0b101010) | ((pointer | next) & 0b010101)) - pointer;
}

void store_sprite_y_expand(uint8_t value, const beam_position &beam)
{
    for (int number = 0; number < raster_sprite_count; number++) {
        vicii_sprite &sprite = vicii.sprite_status.sprites[number];
        sprite.y_expanded = has_bit(value, number);
        if (sprite.y_expanded || sprite.expansion_flipflop)
            continue;
        // In the cycles between the crunch and the sprite check the step stays as it is, normally
        // 0, so the data line is shown once more. The flip-flop is set in any case, and without
        // expansion it then stays set.
        if (beam.cycle == sprite_crunch_cycle)
            sprite.data_pointer_step = crunched_step(sprite.data_pointer);
        else if (beam.cycle < sprite_crunch_cycle || beam.cycle >= vicii.sprite_fetch_cycle)
            sprite.data_pointer_step = sprite_bytes_per_line;
        sprite.expansion_flipflop = true;
    }
}

void store_sprite_priority(uint8_t value, const beam_position &beam)
{
    for (int number = 0; number < raster_sprite_count; number++) {
        vicii_sprite &sprite = vicii.sprite_status.sprites[number];
        // Once the beam is past the sprite's left edge, the new priority waits for the next line.
        if (beam.x <= sprite.x)
            sprite.in_background = has_bit(value, number);
        else
            vicii.raster.changes.set_next_line(sprite.in_background, has_bit(value, number));
    }
}

// In the middle of a sprite, the moment of the switch and the pairing of its bits depend on where it began.
void switch_sprite_multicolor(int number, bool multicolor, const beam_position &beam)
{
    vicii_sprite &sprite = vicii.sprite_status.sprites[number];
    const bool expanded = has_bit(vicii.registers[reg_sprite_x_expand], number);
    // The chip starts to shift a sprite out one cycle before its first pixel shows.
    const int start = vicii_sprite_register_x(number) + vicii.left_border_width - register_x_of_graphics - 8;
    int delay = sprite_pipeline_delay;

    // Only a sprite that is being shifted out needs its pairing corrected; it takes 24 pixels, or
    // 48 when expanded. Elsewhere the plain delay of six pixels holds.
    if (start < beam.x && beam.x <= start + (expanded ? 2 : 1) * sprite_width) {
        const bool odd_pixel = start & 1;
        const bool odd_pair = start & 2;
        int phase = 0;
        if (!multicolor) {
            // An odd start delays the switch to seven pixels. An expanded sprite whose start is a
            // multiple of four gets eight, and the others keep six.
            delay += odd_pixel ? 1 : expanded && !odd_pair ? 2 : 0;
        } else if (expanded) {
            delay -= odd_pixel;
            // By the lowest two bits of an expanded sprite's start: 0 gives late pairs, 1 an odd
            // start, 2 neither and 3 both.
            phase = (odd_pixel ? mc_phase_odd_start : 0) | (odd_pair == odd_pixel ? mc_phase_late_pairs : 0);
        } else if (odd_pixel) {
            phase = mc_phase_late_pairs;
        }
        vicii_change_sprites(beam.x + delay, sprite.mc_phase, phase);
    }
    vicii_change_sprites(beam.x + delay, sprite.multicolor, multicolor);
}

// A sprite that has begun goes on with the bit it has reached, as if it had started somewhere else.
void switch_sprite_x_expand(int number, bool expanded, const beam_position &beam)
{
    vicii_sprite &sprite = vicii.sprite_status.sprites[number];
    const int x = beam.x + sprite_pipeline_delay;
    vicii_change_sprites(x, sprite.x_expanded, expanded);
    if (sprite.x < x) {
        // A sprite at 100 that is expanded at 110 has shown ten bits. A shift of -10 puts its
        // start at 90, from where ten double-width bits also end at 110. When expansion ends at
        // 120, ten bits are out as well, and a shift of +10 gives the same bit.
        sprite.x_shift_sum += expanded ? sprite.x - x : (x - sprite.x) / 2;
        vicii_change_sprites(x, sprite.x_shift, sprite.x_shift_sum);
    }
}

void switch_sprites(uint8_t value, uint8_t old, const beam_position &beam,
                    void (*switch_one)(int number, bool on, const beam_position &))
{
    for (int number = 0; number < raster_sprite_count; number++)
        if (has_bit(value ^ old, number))
            switch_one(number, has_bit(value, number), beam);
}

void store_color(int index, int color, const beam_position &beam)
{
    raster &raster = vicii.raster;
    if (index == reg_border_color) {
        raster.changes.set_at(raster.changes.border, beam.x, raster.border_color, color);
    } else if (index == reg_background_0) {
        // Background 0 takes no part in the idle and fill colours of hires bitmap and invalid
        // modes, so there only the plain background changes.
        if (vicii.video_mode != mode_bitmap && !vicii_mode_is_invalid(vicii.video_mode)) {
            vicii_change_background(beam.x, raster.idle_background_color, color);
            vicii_change_background(beam.x, raster.scroll_fill_color, color);
        }
        vicii_change_background(beam.x, raster.background_color, color);
    } else if (index <= reg_background_3) {
        if (vicii.video_mode == mode_extended_text)
            vicii_update_scroll_fill_color(beam.x);
        vicii_change_foreground(vicii_column(beam.cycle) - 1, vicii.ext_background_colors[index - reg_background_0 - 1],
                                color);
    } else if (index <= reg_multicolor_1) {
        vicii_change_sprites(beam.x + 1, vicii.sprite_status.multicolors[index - reg_multicolor_0], color);
    } else {
        vicii_change_sprites(beam.x + 1, vicii.sprite_status.sprites[index - reg_sprite_color].color, color);
    }
}

// The register already holds the value, which differs from the old one.
void follow_change(int index, uint8_t value, uint8_t old, const beam_position &beam)
{
    switch (index) {
    case reg_sprite_x_msb:
        // One register holds the ninth bit of every sprite's X, so all eight positions are worked
        // out again.
        for (int number = 0; number < raster_sprite_count; number++)
            vicii_sprite_set_x(number, beam.x);
        break;
    case reg_raster: vicii_store_raster_compare((vicii.raster_irq_line & 0x100) | value, false); break;
    case reg_sprite_enable: store_sprite_enable(value, old, beam); break;
    case reg_control_2: store_control_2(value, old, beam); break;
    case reg_sprite_y_expand: store_sprite_y_expand(value, beam); break;
    case reg_memory: vicii_update_fetch_pointers(beam.cycle); break;
    case reg_irq_mask: vicii_irq_update_line(); break;
    case reg_sprite_priority: store_sprite_priority(value, beam); break;
    case reg_sprite_multicolor: switch_sprites(value, old, beam, switch_sprite_multicolor); break;
    case reg_sprite_x_expand: switch_sprites(value, old, beam, switch_sprite_x_expand); break;
    default:
        // Position registers lie below the X high bits and colours above them. Read-only and
        // unused registers do not get here, as vicii_store returns before.
        if (index < reg_sprite_x_msb)
            store_sprite_position(index, value, beam);
        else
            store_color(index, value, beam);
    }
}

// The bits that a store sets. Those that no latch backs read as 1.
constexpr uint8_t writable_bits(int index)
{
    switch (index) {
    case reg_light_pen_x:
    case reg_light_pen_y:
    case reg_irq_flags:
    case reg_sprite_sprite:
    case reg_sprite_background: return 0;
    case reg_irq_mask: return irq_all_sources;
    // Relies on the order of the registers: full bytes up to the border colour, then four-bit
    // colours, then nothing.
    default: return index < reg_border_color ? 0xff : index < reg_first_unused ? color_mask : 0;
    }
}

} // namespace

uint8_t vicii_peek(uint16_t address)
{
    const int index = address % vicii_register_count;
    const uint8_t stored = vicii.registers[index];
    switch (index) {
    case reg_control_1: return (stored & ~control_1_raster_msb) | (readable_line() >> 1 & control_1_raster_msb);
    case reg_raster: return uint8_t(readable_line());
    case reg_light_pen_x: return uint8_t(vicii.light_pen_x);
    case reg_light_pen_y: return uint8_t(vicii.light_pen_y);
    case reg_control_2: return stored | 0xc0;
    case reg_memory: return stored | 0x01;
    case reg_irq_flags: return readable_irq_flags() | 0x70;
    case reg_sprite_sprite: return vicii.collision_latches.sprite_sprite;
    case reg_sprite_background: return vicii.collision_latches.sprite_background;
    default: return uint8_t(stored | ~writable_bits(index));
    }
}

uint8_t vicii_read(uint16_t address)
{
    vicii_catch_up(0);
    switch (const int index = address % vicii_register_count) {
    case reg_control_1:
    case reg_raster:
    // The value is kept because a read-modify-write instruction writes it back first, which
    // vicii_store_irq_flags takes into account.
    case reg_irq_flags: return vicii.last_read_value = vicii_peek(address);
    case reg_sprite_sprite:
        return read_collisions(index, vicii.collision_latches.sprite_sprite, irq_sprite_sprite,
                               vicii_resources.sprite_sprite_collisions_enabled);
    case reg_sprite_background:
        return read_collisions(index, vicii.collision_latches.sprite_background, irq_sprite_background,
                               vicii_resources.sprite_background_collisions_enabled);
    default: return vicii_peek(address);
    }
}

void vicii_store(uint16_t address, uint8_t value)
{
    vicii_reach_store_cycle();
    const int index = address % vicii_register_count;
    if (index == reg_irq_flags)
        vicii_store_irq_flags(value);
    // Stores to the interrupt flags end here too, after their work is done, since none of those
    // bits is kept in the array.
    if (!writable_bits(index))
        return;

    value &= writable_bits(index);
    const uint8_t old = std::exchange(vicii.registers[index], value);
    const int cycle = vicii_cycle_at(maincpu_clock);
    const beam_position beam{cycle, vicii_line_at(maincpu_clock), vicii_raster_x(cycle)};
    // Called even for an unchanged value, because the moment matters as well: storing the same
    // enable bit again during the first DMA line can still turn bad lines on.
    if (index == reg_control_1)
        store_control_1(value, old, beam);
    else if (value != old)
        follow_change(index, value, old, beam);
}

void vicii_reset_registers()
{
    if (!vicii.initialized)
        return;
    // Goes through the normal store, with all its effects on interrupts, borders and sprites. What
    // that queues is applied at once, and the sprite state is reset last, after the stores have
    // touched it.
    for (uint16_t index = 0; index < vicii_register_count; index++)
        vicii_store(index, 0);
    vicii.raster.changes.apply_all();
    raster_sprite_status_reset();
}
