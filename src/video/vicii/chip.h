// The VIC-II's state, and what the files of the chip call in each other.
#pragma once

#include "core/alarm.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "video/raster/raster.h"
#include "video/vicii.h"

#include <array>
#include <optional>
#include <vector>

enum vicii_register {
    reg_sprite_x = 0x00, // X and Y alternate for the eight sprites
    reg_sprite_y = 0x01,
    reg_sprite_x_msb = 0x10,
    reg_control_1 = 0x11,
    reg_raster = 0x12,
    reg_light_pen_x = 0x13,
    reg_light_pen_y = 0x14,
    reg_sprite_enable = 0x15,
    reg_control_2 = 0x16,
    reg_sprite_y_expand = 0x17,
    reg_memory = 0x18,
    reg_irq_flags = 0x19,
    reg_irq_mask = 0x1a,
    reg_sprite_priority = 0x1b,
    reg_sprite_multicolor = 0x1c,
    reg_sprite_x_expand = 0x1d,
    reg_sprite_sprite = 0x1e,
    reg_sprite_background = 0x1f,
    reg_border_color = 0x20,
    reg_background_0 = 0x21,
    reg_background_3 = 0x24,
    reg_multicolor_0 = 0x25,
    reg_multicolor_1 = 0x26,
    reg_sprite_color = 0x27,
    reg_first_unused = 0x2f,
    vicii_register_count = 0x40,
};

constexpr uint8_t control_scroll = 0x07; // both control registers
constexpr uint8_t control_1_25_rows = 0x08;
constexpr uint8_t control_1_display_enable = 0x10;
constexpr uint8_t control_1_bitmap = 0x20;
constexpr uint8_t control_1_extended_color = 0x40;
constexpr uint8_t control_1_raster_msb = 0x80;
constexpr uint8_t control_2_40_columns = 0x08;
constexpr uint8_t control_2_multicolor = 0x10;
constexpr uint8_t color_mask = 0x0f;

constexpr uint8_t irq_raster = 0x01;
constexpr uint8_t irq_sprite_background = 0x02;
constexpr uint8_t irq_sprite_sprite = 0x04;
constexpr uint8_t irq_light_pen = 0x08;
constexpr uint8_t irq_all_sources = 0x0f;
constexpr uint8_t irq_asserted = 0x80;

// A mode's number is made of its three bits. Extended colour is valid only with plain text; the rest shows black.
enum vicii_video_mode {
    mode_text,
    mode_multicolor_text,
    mode_bitmap,
    mode_multicolor_bitmap,
    mode_extended_text,
    mode_invalid_text,
    mode_invalid_bitmap,
    mode_invalid_multicolor_bitmap,
};

constexpr int mode_bit_bitmap = 2;
constexpr int mode_bit_extended = 4;

constexpr bool vicii_mode_is_invalid(int mode)
{
    return mode >= mode_invalid_text;
}

// Offsets in the video bank and the video matrix.
constexpr unsigned video_bank_size = 0x4000;
constexpr unsigned idle_address = 0x3fff;
constexpr unsigned extended_idle_address = 0x39ff;
constexpr unsigned sprite_pointers_offset = 0x3f8;
constexpr int video_counter_mask = 0x3ff;
constexpr int sprite_data_mask = 0x3f;

// The same in every video standard.
constexpr int pal_cycles_per_line = 63; // the NTSC chips have one or two more
constexpr int first_dma_line = 48;
constexpr int last_dma_line = 247;
constexpr int row25_start_line = 51;
constexpr int row25_stop_line = 251;
constexpr int row24_start_line = 55;
constexpr int row24_stop_line = 247;
constexpr int graphics_width = 320;
constexpr int matrix_fetch_cycle = 11;   // the chip claims the bus, three cycles before it fetches
constexpr int first_graphics_cycle = 15; // it fetches the graphics of column 0
constexpr int first_pixel_cycle = 17;    // and shows them
constexpr int pixels_before_graphics = 8 * first_pixel_cycle;
constexpr int sprite_0_pointer_cycle = 57; // on PAL; each further sprite follows two cycles later
constexpr int sprite_width = 24;
constexpr int sprite_bytes_per_line = 3;
constexpr int register_x_of_graphics = 24; // a sprite with this X starts where the graphics do

struct vicii_timing {
    int screen_height;
    int cycles_per_line;
    int sprite_fetch_cycle;
    int sprite_wrap_x; // pixels per line
    int left_border_width;
    int right_border_width;
    int first_displayed_line;
    int last_displayed_line;
};

struct vicii_sprite {
    int x = 0; // in screen pixels; sprite_wrap_x hides the sprite
    int y = 0;
    bool x_expanded = false;
    bool y_expanded = false;
    bool multicolor = false;
    bool in_background = false;
    int color = 0;

    // Left over from changes of expansion and colour mode in the middle of the sprite, until the line ends.
    int x_shift = 0;
    int x_shift_sum = 0;
    int mc_phase = 0;

    bool dma = false;
    bool expansion_flipflop = false;
    int data_pointer = 0;
    int data_pointer_step = 0;
};

constexpr int mc_phase_odd_start = 1;
constexpr int mc_phase_late_pairs = 2;

struct raster_sprite_status {
    std::array<vicii_sprite, raster_sprite_count> sprites;
    uint8_t dma_mask = 0;
    uint8_t next_dma_mask = 0;
    std::array<int, 2> multicolors{};
    // 24 bits for each sprite: those fetched in the line before, and those being fetched in this one.
    std::array<uint32_t, raster_sprite_count> drawn_data{};
    std::array<uint32_t, raster_sprite_count> fetched_data{};
    raster_collisions line_collisions;
};

// Where the graphics come from. The halves of a bitmap are apart where the character ROM or a cartridge shows through.
struct vicii_graphics_pointers {
    const uint8_t *char_ptr = nullptr;
    const uint8_t *bitmap_low_ptr = nullptr;
    const uint8_t *bitmap_high_ptr = nullptr;
};

enum class vicii_fetch_state : uint8_t { matrix, sprite_check, sprite_data };

struct vicii_store_record {
    cpu_clock clock;
    uint16_t address;
    uint8_t value;
};

struct vicii_chip : vicii_timing, vicii_store_view {
    bool initialized = false;
    log_source log = log_default;
    ::raster raster;
    std::array<uint8_t, vicii_register_count> registers{};
    uint8_t last_read_value = 0; // what a read-modify-write instruction writes back first

    // Interrupts.
    unsigned irq_source = 0;
    uint8_t irq_flags = 0;
    int raster_irq_line = 0;
    raster_collisions collision_latches;
    bool light_pen_triggered = false;
    int light_pen_x = 0;
    int light_pen_y = 0;

    // Memory, as seen in the first and the second half of a cycle.
    uint16_t chargen_mask = 0;
    uint16_t chargen_value = 0xffff;
    unsigned video_bank_phi1 = 0;
    unsigned video_bank_phi2 = 0;
    const uint8_t *screen_ptr = nullptr;
    const uint8_t *sprite_pointer_base = nullptr;
    vicii_graphics_pointers graphics;        // where the drawing has got to
    vicii_graphics_pointers latest_graphics; // once the queued changes are applied
    unsigned latest_video_bank = 0;

    // The character row.
    raster_cells::row matrix_buffer{};
    raster_cells::row color_buffer{};
    int first_fetched_column = 0;  // of a bad line that began late in idle state
    uint8_t background_source = 0; // the last code fetched, which colours the scroll gap in two modes
    int video_counter = 0;
    int video_counter_base = 0;
    int video_counter_step = 0;
    bool bad_lines_enabled = false;
    bool bad_line = false;
    bool matrix_fetch_done = false;
    bool row_counter_reset_done = false;

    // The display.
    int video_mode = -1;
    std::array<int, 3> ext_background_colors{};
    bool idle_state = false;
    bool force_display_state = false;
    int idle_byte = 0;
    std::optional<unsigned> idle_byte_source; // its offset in the bank, while it is being displayed

    // Sprites.
    raster_sprite_status sprite_status;
    int sprite_fetch_group = 0;
    uint8_t sprite_fetch_mask = 0;
    cpu_clock sprite_fetch_clock = 0;
    std::optional<vicii_store_record> pending_store; // the store that made a sprite check run
    std::vector<vicii_store_record> idle_write_log;  // stores to the idle address since the last sprite check
    std::vector<vicii_store_record> previous_idle_write_log;

    // Events.
    alarm_entry *fetch_alarm = nullptr;
    alarm_entry *draw_alarm = nullptr;
    alarm_entry *raster_irq_alarm = nullptr;
    vicii_fetch_state fetch_state = vicii_fetch_state::matrix;
    cpu_clock raster_irq_clock = clock_never;
};

extern vicii_chip vicii;

inline int vicii_cycle_at(cpu_clock clock)
{
    return int(clock % unsigned(vicii.cycles_per_line));
}

inline int vicii_line_at(cpu_clock clock)
{
    return int(clock / unsigned(vicii.cycles_per_line) % unsigned(vicii.screen_height));
}

inline cpu_clock vicii_line_start(cpu_clock clock)
{
    return clock - vicii_cycle_at(clock);
}

inline int vicii_previous_line(int line)
{
    return (line == 0 ? vicii.screen_height : line) - 1;
}

// The cycle in which a sprite's pointer is read. The extra cycles of the NTSC chips come before that of sprite 0, so
// from sprite 3 on, in the next line, the pointers keep their cycles.
inline int vicii_sprite_pointer_cycle(int number)
{
    const int extra_cycles = vicii.cycles_per_line - pal_cycles_per_line;
    return (sprite_0_pointer_cycle + extra_cycles + 2 * number) % vicii.cycles_per_line;
}

// The pixel that the beam reaches in a cycle.
inline int vicii_raster_x(int cycle)
{
    return (cycle - first_pixel_cycle) * 8 + vicii.left_border_width;
}

// The character column whose graphics are fetched in a cycle.
constexpr int vicii_column(int cycle)
{
    return cycle - first_graphics_cycle;
}

inline uint8_t &vicii_ram(unsigned address)
{
    return vicii.ram_base[address & vicii.ram_mask];
}

inline unsigned vicii_matrix_offset()
{
    return (vicii.registers[reg_memory] & 0xf0) << 6;
}

inline bool vicii_has_sprites()
{
    return vicii.registers[reg_sprite_enable] || vicii.sprite_status.dma_mask;
}

// Changes that take effect at a position in the line.
inline void vicii_change_background(int x, auto &target, auto value)
{
    vicii.raster.changes.set_at(vicii.raster.changes.background, x, target, value);
}

inline void vicii_change_foreground(int column, auto &target, auto value)
{
    vicii.raster.changes.set_at(vicii.raster.changes.foreground, column, target, value);
}

inline void vicii_change_sprites(int x, auto &target, auto value)
{
    vicii.raster.changes.set_at(vicii.raster.changes.sprites, x, target, value);
}

// chip.cpp
void vicii_raster_draw_alarm();
void vicii_schedule_draw(cpu_clock clock);
// Catches up for a store, and finishes the previous line if the store falls at the start of a new one.
void vicii_reach_store_cycle();
// Rebuilds, with effect on the whole line, the drawing state that follows from the registers alone.
void vicii_follow_registers();
void vicii_select_video_mode(int cycle);
// In hires bitmap and extended text mode, the last code fetched colours the scroll gap.
void vicii_update_scroll_fill_color(int x);
void vicii_set_display_rows(bool all_25);
int vicii_display_xstart(bool all_40);
int vicii_display_xstop(bool all_40);

// memory.cpp
enum class vicii_phase { phi1, phi2 };
// What the chip finds at an offset in its bank: RAM, character ROM or cartridge, up to the next 4 KB boundary.
const uint8_t *vicii_memory_at(vicii_phase phase, unsigned offset);
void vicii_update_fetch_pointers(int cycle);
// The address that the idle chip displays in its present mode.
unsigned vicii_idle_offset();
uint8_t vicii_read_idle_byte(unsigned offset);

// irq.cpp
void vicii_irq_init();
void vicii_irq_raise(uint8_t flag, cpu_clock clock = maincpu_clock);
void vicii_irq_clear(uint8_t flags);
void vicii_irq_update_line(cpu_clock clock = maincpu_clock);
void vicii_schedule_raster_irq(cpu_clock clock);
void vicii_set_raster_irq_line(int line);
void vicii_store_raster_compare(int line, bool from_control_1);
void vicii_store_irq_flags(uint8_t value);
void vicii_raster_irq_alarm();

// fetch.cpp
void vicii_fetch_init();
void vicii_schedule_fetch(vicii_fetch_state state, cpu_clock clock);
void vicii_raster_fetch_alarm(cpu_clock lateness);
void vicii_check_bad_line_change(uint8_t value, int cycle, int line, bool was_enabled);
// Finds the sprites whose fetch is due at that clock; fails when there are none.
[[nodiscard]] int vicii_resume_sprite_fetch(cpu_clock clock);

// sprites.cpp
extern const raster_sprite_hooks vicii_sprite_hooks;
void raster_sprite_status_reset();
void vicii_sprites_line_start();
int vicii_sprite_register_x(int number);
// The screen pixel at which the registers put the sprite.
int vicii_sprite_screen_x(int number);
// Moves the sprite there while the beam is at raster_x.
void vicii_sprite_set_x(int number, int raster_x);

// draw.cpp
extern const raster_mode_table vicii_modes;
// The byte that a mode fetches for a column of the current line.
uint8_t vicii_graphics_byte(int mode, int column);

// settings.cpp
void vicii_timing_set(int border_mode);
[[nodiscard]] int vicii_color_update_palette();
