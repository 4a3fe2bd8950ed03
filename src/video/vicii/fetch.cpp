// The VIC-II's DMA: bad lines and sprite fetches, and the cycles that they take from the CPU.
#include "video/vicii/chip.h"

#include "c64/maincpu.h"
#include "c64/memory.h"

#include <algorithm>
#include <utility>

namespace
{

// The chip claims the bus this much ahead, because the CPU can make up to three writes in a row before it stops.
constexpr int bus_request_cycles = 3;
// The CPU loses the three request cycles as well as one for each column: with the chip's 40
// columns, a bad line costs it 43.
constexpr int bad_line_cycles = bus_request_cycles + raster_columns;
constexpr int first_matrix_cycle = matrix_fetch_cycle + bus_request_cycles;
constexpr int last_matrix_cycle = first_matrix_cycle + raster_columns - 1;
constexpr int idle_decision_cycle = 57;
constexpr int sprite_size = 64;

// Sprites whose fetches follow so closely that the CPU does not get the bus back in between.
struct sprite_group {
    uint8_t first;
    uint8_t last;

    constexpr int cycle_offset() const { return 2 * first; }
    constexpr int cycles() const { return bus_request_cycles + 2 * (last - first + 1); }
};

struct sprite_groups {
    // Four places are enough. A new group begins at least three sprites after the last one ended,
    // so sprites 0, 3 and 6 give the highest count, three.
    std::array<sprite_group, 4> group{};
    int count = 0;
};

// Indexed by the mask of sprites to fetch and worked out at compile time. Mask $25, which is
// sprites 0, 2 and 5, gives the groups 0 to 2 and 5 to 5: nine cycles from offset 0, then five
// from offset 10.
constexpr auto sprite_fetch_table = [] {
    std::array<sprite_groups, 256> table{};
    for (unsigned mask = 0; mask < table.size(); mask++) {
        auto &[group, count] = table[mask];
        for (uint8_t number = 0; number < raster_sprite_count; number++) {
            if (!(mask >> number & 1))
                continue;
            // Sprite 0 alone holds the bus in cycles 0 to 4. Sprite 2 would claim it from cycle 4
            // and so joins the group; sprite 3 claims it from cycle 6 and leaves cycle 5 to the
            // CPU.
            if (count > 0 && number <= group[count - 1].last + 2)
                group[count - 1].last = number;
            else
                group[count++] = {number, number};
        }
    }
    return table;
}();

// Leaves the alarm alone. That is enough inside the fetch handler, which sets the alarm once at
// its end; elsewhere vicii_schedule_fetch is needed.
void set_next_fetch(vicii_fetch_state state, cpu_clock clock)
{
    vicii.fetch_state = state;
    vicii.fetch_clock = clock;
}

// Fills `count` columns of the character row. For the first `blind` of them the CPU still has the bus: the chip reads
// $FF, and a colour from the CPU's next opcode.
void vicii_matrix_fetch(int first, int count, int blind, int cycle)
{
    blind = std::min(blind, count);
    std::fill_n(&vicii.matrix_buffer[first], blind, 0xff);
    std::fill_n(&vicii.color_buffer[first], blind, vicii_ram(maincpu_pc) & color_mask);

    const int end = first + count;
    for (int column = first + blind; column < end;) {
        const int index = (vicii.video_counter + column) & video_counter_mask;
        // The counter can wrap within the row. With ten bits, a row at 1000 copies 24 columns up
        // to the end of the matrix, then 16 from its start.
        const int run = std::min(end - column, video_counter_mask + 1 - index);
        std::copy_n(vicii.screen_ptr + index, run, &vicii.matrix_buffer[column]);
        std::copy_n(&c64_color_ram[index], run, &vicii.color_buffer[column]);
        column += run;
    }
    vicii.background_source = blind == count ? 0xff : vicii.matrix_buffer.back();
    if (end >= raster_columns)
        vicii_update_scroll_fill_color(vicii_raster_x(cycle));
}

void leave_idle_state(int cycle)
{
    vicii_change_foreground(vicii_column(cycle), vicii.raster.draw_idle_state, false);
    vicii_change_background(vicii_raster_x(cycle), vicii.raster.draw_idle_state, false);
    // The flag drops at once, while the two changes above are queued for their position. With no
    // source set, follow_idle_store ignores later stores to the idle addresses.
    vicii.idle_state = false;
    vicii.idle_byte_source.reset();
}

void reset_row_counter()
{
    vicii.raster.row_counter = 0;
    vicii.row_counter_reset_done = true;
}

void check_bad_line()
{
    const int line = vicii.raster.current_line;
    // The counter is reloaded and the fetch marked as done before the test, so this holds for
    // ordinary lines as well as bad ones.
    vicii.video_counter = vicii.video_counter_base;
    vicii.matrix_fetch_done = true;
    if ((line & 7) != vicii.raster.vertical_scroll || !vicii.bad_lines_enabled || line < first_dma_line ||
        line > last_dma_line)
        return;

    vicii_matrix_fetch(0, raster_columns, 0, matrix_fetch_cycle);
    leave_idle_state(0);
    reset_row_counter();
    maincpu_take_bus(vicii.fetch_clock, bad_line_cycles);
    vicii.bad_line = true;
}

void fetch_matrix()
{
    if (!vicii.matrix_fetch_done)
        check_bad_line();

    if (vicii_has_sprites()) {
        set_next_fetch(vicii_fetch_state::sprite_check, vicii_line_start(vicii.fetch_clock) + vicii.sprite_fetch_cycle);
        return;
    }
    // Without sprites there is nothing to do before the next line that can be a bad one.
    const int line = vicii.raster.current_line;
    const int next_line =
        line < last_dma_line ? std::max(line + 1, first_dma_line) : first_dma_line + vicii.screen_height;
    vicii.fetch_clock += (next_line - line) * vicii.cycles_per_line;
}

// A line of sprite data is shown twice while the flip-flop is clear.
void set_expansion_flipflop(vicii_sprite &sprite, bool value)
{
    sprite.expansion_flipflop = value;
    sprite.data_pointer_step = value ? sprite_bytes_per_line : 0;
}

void update_sprite_dma()
{
    raster_sprite_status &status = vicii.sprite_status;
    status.next_dma_mask = status.dma_mask;
    for (int number = 0; number < raster_sprite_count; number++) {
        vicii_sprite &sprite = status.sprites[number];
        const uint8_t bit = 1 << number;
        if (sprite.dma) {
            // From 0, 21 steps of three bytes reach 63, which ends the DMA. A pointer that has
            // left the multiples of three misses that end: 7 goes on to 61, wraps to 0 and then
            // runs through the whole sprite.
            sprite.data_pointer = (sprite.data_pointer + sprite.data_pointer_step) & sprite_data_mask;
            set_expansion_flipflop(sprite, sprite.expansion_flipflop != sprite.y_expanded);
            if (sprite.data_pointer == sprite_data_mask) {
                sprite.dma = false;
                status.next_dma_mask &= ~bit;
            }
        }
        if (!sprite.dma && vicii.registers[reg_sprite_enable] & bit && sprite.y == (vicii.raster.current_line & 0xff)) {
            sprite.dma = true;
            status.next_dma_mask |= bit;
            sprite.data_pointer = 0;
            set_expansion_flipflop(sprite, !sprite.y_expanded);
        }
    }
}

// Moves on to the next group of sprites, or else to the first event of the next line.
void follow_sprite_fetch()
{
    const sprite_groups &groups = sprite_fetch_table[vicii.sprite_fetch_mask];
    // The same cycle of the next line. Near the DMA lines that line's matrix fetch comes first; it
    // is placed by going back from here to the start of the line.
    const cpu_clock next_check = vicii.sprite_fetch_clock + vicii.cycles_per_line;
    const int line = vicii.raster.current_line;

    if (vicii.sprite_fetch_group < groups.count)
        set_next_fetch(vicii_fetch_state::sprite_data,
                       vicii.sprite_fetch_clock + groups.group[vicii.sprite_fetch_group].cycle_offset());
    else if (line >= first_dma_line - 1 && line <= last_dma_line + 1)
        set_next_fetch(vicii_fetch_state::matrix, next_check - vicii.sprite_fetch_cycle + matrix_fetch_cycle);
    else
        set_next_fetch(vicii_fetch_state::sprite_check, next_check);
}

void check_sprites(cpu_clock lateness)
{
    raster_sprite_status &status = vicii.sprite_status;
    std::swap(status.drawn_data, status.fetched_data);
    if (vicii_has_sprites())
        update_sprite_dma();

    vicii.sprite_fetch_clock = vicii_line_start(vicii.fetch_clock) + vicii.sprite_fetch_cycle;
    vicii.sprite_fetch_mask = status.next_dma_mask;
    vicii.sprite_fetch_group = 0;
    // Has to come before the pending store is looked at, because the test there reads the fetch
    // clock that this sets.
    follow_sprite_fetch();

    // The CPU's write lands before the sprite data is read.
    if (const auto store = std::exchange(vicii.pending_store, {}))
        if (vicii.fetch_clock > lateness + store->clock - bus_request_cycles)
            vicii_ram(store->address) = store->value;

    std::swap(vicii.previous_idle_write_log, vicii.idle_write_log);
    vicii.idle_write_log.clear();
}

// The three bytes are read in alternate halves of two cycles.
uint32_t read_sprite_line(int number)
{
    const unsigned offset = vicii.sprite_pointer_base[sprite_pointers_offset + number] * sprite_size;
    const uint8_t *phi1 = vicii_memory_at(vicii_phase::phi1, offset);
    const uint8_t *phi2 = vicii_memory_at(vicii_phase::phi2, offset);
    const int index = vicii.sprite_status.sprites[number].data_pointer;
    // The first byte goes into the highest bits. The masks matter when the pointer is near the end
    // of the data: from 62 the bytes are 62, 63 and 0.
    return phi2[index] << 16 | phi1[(index + 1) & sprite_data_mask] << 8 | phi2[(index + 2) & sprite_data_mask];
}

void fetch_sprites()
{
    const sprite_group group = sprite_fetch_table[vicii.sprite_fetch_mask].group[vicii.sprite_fetch_group++];
    for (int number = group.first; number <= group.last; number++)
        if (vicii.sprite_fetch_mask >> number & 1)
            vicii.sprite_status.fetched_data[number] = read_sprite_line(number);
    // Has to come before follow_sprite_fetch, which overwrites the fetch clock. The cycles include
    // those of a sprite inside the group that has no DMA.
    maincpu_take_bus(vicii.fetch_clock, group.cycles());
    follow_sprite_fetch();
}

// The row's fetch starts at once and lasts to the usual cycle.
void start_late_bad_line(int cycle)
{
    // Negative during the request cycles. At matrix_fetch_cycle it is -3, which leaves 43 cycles,
    // those of a full bad line; ten cycles after first_matrix_cycle, 30 are left.
    const int column = cycle - first_matrix_cycle;
    const int remaining = raster_columns - column;
    const bool was_idle = vicii.idle_state;

    vicii.bad_line = true;
    // From the first column on, the row counter keeps its value. It counts as reset in both cases,
    // so that cancel_bad_line does not reset it later in the line.
    if (column < 0)
        vicii.raster.row_counter = 0;
    vicii.row_counter_reset_done = true;
    maincpu_take_bus(maincpu_clock, remaining);

    vicii.video_counter = vicii.video_counter_base;
    vicii.video_counter_step = raster_columns;
    leave_idle_state(cycle + 1);
    if (column < 0) {
        vicii_matrix_fetch(0, raster_columns, cycle - matrix_fetch_cycle, cycle);
    } else if (was_idle) {
        // The counter stood still until now, which moves the rest of the screen to the right.
        vicii.first_fetched_column = column;
        // At column 10, 30 columns are read into the start of the buffer and the counter is set to
        // advance by 30 instead of 40.
        vicii.video_counter_step = remaining;
        vicii_matrix_fetch(0, remaining, bus_request_cycles, cycle);
    } else {
        vicii_matrix_fetch(column, remaining, bus_request_cycles, cycle);
    }
    vicii.matrix_fetch_done = true;
    vicii.raster.display_enable_latched = true;
}

// The cycle decides between three cases. Within the fetch window the row is read from here on; at
// other times up to cycle 57 the chip only turns to display state; after that, a flag is all that
// is left behind.
void start_bad_line(int cycle)
{
    if (cycle >= matrix_fetch_cycle && cycle <= last_matrix_cycle) {
        start_late_bad_line(cycle);
    } else if (cycle <= idle_decision_cycle) {
        vicii.bad_line = true;
        if (vicii.idle_state)
            vicii.video_counter_step = 0;
        leave_idle_state(cycle + 1);
    } else {
        vicii.force_display_state = true;
    }
}

// The chip cannot return to idle state within the line.
void cancel_bad_line(int cycle)
{
    // Only before the fetch can the line stop being a bad one. Once the first column is due, the
    // row counter is reset as well, unless that has been done.
    if (cycle < matrix_fetch_cycle)
        vicii.bad_line = false;
    if (cycle > 0)
        leave_idle_state(cycle);
    if (cycle >= first_matrix_cycle && !vicii.row_counter_reset_done)
        reset_row_counter();
}

} // namespace

void vicii_fetch_init()
{
    vicii.fetch_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterFetch",
                                  [](cpu_clock lateness, void *) { vicii_raster_fetch_alarm(lateness); });
}

void vicii_schedule_fetch(vicii_fetch_state state, cpu_clock clock)
{
    set_next_fetch(state, clock);
    alarm_set(vicii.fetch_alarm, clock);
}

// Called on time, it handles one event. Called late, it goes on through the events that are due by
// now, in their order, and sets the alarm only for the first one still to come.
void vicii_raster_fetch_alarm(cpu_clock lateness)
{
    const auto next_is_due = [&] { return lateness > 0 && maincpu_clock >= vicii.fetch_clock; };

    for (bool go_on = true; go_on;) {
        switch (vicii.fetch_state) {
        case vicii_fetch_state::matrix:
            fetch_matrix();
            go_on = vicii.fetch_state != vicii_fetch_state::matrix && next_is_due();
            break;
        case vicii_fetch_state::sprite_check:
            check_sprites(lateness);
            go_on = next_is_due();
            break;
        case vicii_fetch_state::sprite_data:
            fetch_sprites();
            // A line that is due is drawn before the loop goes on, since the next sprite check
            // swaps the data buffers.
            if (maincpu_clock >= vicii.draw_clock)
                vicii_raster_draw_alarm();
            go_on = next_is_due();
            if (go_on && maincpu_clock >= vicii.raster_irq_clock)
                vicii_raster_irq_alarm();
            break;
        }
    }
    alarm_set(vicii.fetch_alarm, vicii.fetch_clock);
}

void vicii_check_bad_line_change(uint8_t value, int cycle, int line, bool was_enabled)
{
    const bool was_bad = was_enabled && (line & 7) == vicii.raster.vertical_scroll;
    const bool is_bad = vicii.bad_lines_enabled && (line & 7) == (value & control_scroll);
    if (was_bad && !is_bad)
        cancel_bad_line(cycle);
    else if (is_bad && !was_bad)
        start_bad_line(cycle);
}

// Finds the group that a fetch at this clock belongs to: for a group that begins with sprite 5,
// the clock less ten must fall on the check's cycle. Returns -1 if no group fits, with only the
// fetch mask changed.
int vicii_resume_sprite_fetch(cpu_clock clock)
{
    vicii.sprite_fetch_mask = vicii.sprite_status.next_dma_mask;
    const sprite_groups &groups = sprite_fetch_table[vicii.sprite_fetch_mask];

    // Snapshots of NTSC machines from before the sprite fetch moved to its place have it one cycle early.
    const cpu_clock earlier_schedule = vicii.cycles_per_line > pal_cycles_per_line ? 1 : 0;
    for (cpu_clock early = 0; early <= earlier_schedule; early++) {
        for (int index = 0; index < groups.count; index++) {
            const cpu_clock check_clock = clock + early - groups.group[index].cycle_offset();
            if (vicii_cycle_at(check_clock) == vicii.sprite_fetch_cycle) {
                vicii.sprite_fetch_clock = check_clock;
                vicii.sprite_fetch_group = index;
                return 0;
            }
        }
    }
    return -1;
}
