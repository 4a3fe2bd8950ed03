// The half of the video emulation that knows no chip. The chip keeps a raster's colours, scrolling and border state up
// to date and has it draw one line at a time. The raster skips what is unchanged since the last frame, unless the
// shortcuts are off, and shows the changed rectangle when the frame is complete. Of a frame that is not shown, it draws
// only what finds collisions.
#pragma once

#include "video/canvas.h"
#include "video/raster/changes.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct screenshot_info;

constexpr int raster_columns = 40;
constexpr int raster_sprite_count = 8;

// One bit for each pixel of the graphics that sprites collide with and can hide behind.
using raster_mask = std::array<uint8_t, 128>;
constexpr int raster_mask_first_column = 25; // the byte of character column 0

// All that decides the graphics of one line. What a mode does not use stays 0.
struct raster_cells {
    using row = std::array<uint8_t, raster_columns>;

    int mode = 0; // how the cells are decoded
    std::array<uint8_t, 4> backgrounds{};
    row graphics{};
    row codes{};
    row colors{};

    bool operator==(const raster_cells &) const = default;
};

// Ranges include both ends.
struct raster_mode {
    void (*fetch_cells)(raster_cells &cells);
    void (*draw_cells)(const raster_cells &cells, int first_column, int last_column, raster_mask &mask);
    // The two passes over a line that has changes in it.
    void (*draw_background)(int first_pixel, int last_pixel);
    void (*draw_foreground)(int first_column, int last_column);
};

struct raster_mode_table {
    std::span<const raster_mode> by_video_mode;
    raster_mode idle{};
};

// One line of a sprite as it is drawn.
struct raster_sprite_image {
    int x = 0;
    uint32_t data = 0;
    uint32_t wrapped_data = 0;       // for the part that runs over the end of the line into its start
    std::array<uint8_t, 3> colors{}; // of the pixel pairs 01, 10 and 11
    bool x_expanded = false;
    bool multicolor = false;
    bool in_background = false;

    bool operator==(const raster_sprite_image &) const = default;
};

// A bit for each sprite.
struct raster_collisions {
    uint8_t sprite_sprite = 0;
    uint8_t sprite_background = 0;
};

// What surrounds and places the graphics of a line.
struct raster_line_layout {
    bool is_border = false;
    bool has_open_border = false;
    int border_color = 0;
    int scroll_fill_color = 0;
    int horizontal_scroll = 0;
    int display_xstart = 0;
    int display_xstop = 0;

    bool operator==(const raster_line_layout &) const = default;
};

// What the draw buffer holds on one line.
struct raster_cache_entry {
    bool is_dirty = true;
    bool has_sprites = false;
    raster_collisions collisions;
    raster_line_layout layout;
    raster_cells cells;
    std::array<raster_sprite_image, raster_sprite_count> sprites{};
    raster_mask foreground_mask{};
};

struct raster_sprite_hooks {
    // Tells whether the line has sprites. Without them the hooks below draw nothing and find no collision.
    bool (*any_on_line)();
    // Draws the sprites within a range of pixels and notes their collisions.
    void (*draw)(uint8_t *line, const raster_mask &mask, int first_pixel, int last_pixel);
    // Stores the line's sprites in the entry and tells whether they differ from what it held.
    bool (*fill_sprite_cache)(raster_cache_entry &entry);
    // Draws them against the entry's mask, and keeps their collisions there for the frames that draw nothing.
    void (*draw_sprites_cached)(uint8_t *line, raster_cache_entry &entry);
    void (*merge_cached_collisions)(const raster_cache_entry &entry);
};

struct raster_update_area {
    int first_x;
    int first_y;
    int last_x;
    int last_y;
};

struct raster {
    video_canvas canvas;
    raster_mode_table modes;
    raster_sprite_hooks sprite_hooks{};
    raster_changes changes;

    int current_line = 0;               // the next to be drawn
    uint8_t *draw_buffer_ptr = nullptr; // its first pixel on the screen
    bool skip_frame = false;

    int horizontal_scroll = 0;
    int vertical_scroll = 0;
    int sprite_horizontal_scroll = 0; // as the sprites see it, a few pixels later
    // What a change of the horizontal scroll does to the segment that follows it.
    int scroll_shift_left = 0;
    int scroll_shift_right = 0;
    bool sprites_ignore_foreground = false;

    int border_color = 0;
    int background_color = 0;
    int idle_background_color = 0;
    int scroll_fill_color = 0; // of the pixels that scrolling uncovers

    bool blank = false; // the vertical border is on
    bool blank_this_line = false;
    bool open_left_border = false;
    bool open_right_border = false;
    bool display_disabled = false;
    bool display_enable_latched = false; // the display was seen enabled in this frame
    int display_ystart = 0;              // the line that opens the vertical border, and the one that closes it
    int display_ystop = 0;
    int display_xstart = 0; // the first pixel after the left border, and the first of the right border
    int display_xstop = 0;

    bool draw_idle_state = false;
    int row_counter = 0;
    int video_mode = 0;
    int previous_video_mode = -1; // for the two cells after a change of mode

    int cache_setting = 0;
    bool cache_enabled = false;
    bool shortcuts_taken = true; // when the last line was drawn
    std::vector<raster_cache_entry> cache;
    bool redraw_all = true; // until a frame's worth of lines has been drawn
    int redrawn_lines = 0;
    std::optional<raster_update_area> update_area;

    raster_mask foreground_mask{};
    std::vector<uint8_t> fake_draw_buffer_line; // takes the lines and sprites that are drawn unseen, for collisions
};

void raster_init(raster &raster, const raster_mode_table &modes, const raster_sprite_hooks &sprite_hooks);
void raster_reset(raster &raster);
void raster_set_geometry(raster &raster, int canvas_width, int canvas_height, const video_geometry &geometry);
void raster_set_title(raster &raster, const std::string &name);
// Opens the window, except in the SID player.
[[nodiscard]] int raster_realize(raster &raster);
void raster_shutdown(raster &raster);

// Draws the current line and moves on to the next. Returns whether that completed the picture.
bool raster_line_emulate(raster &raster);
bool raster_line_is_displayed(const raster &raster);

void raster_force_repaint(raster &raster);
void raster_enable_cache(raster &raster, bool enabled);
// Brings the window up to date after a change of geometry.
void raster_update_canvas(raster &raster);
void raster_flush_update_area(raster &raster);

void raster_get_screenshot_info(const raster &raster, screenshot_info &info);

// Paints the pixels first to last of the current line, if there are any.
inline void raster_fill(raster &raster, int first, int last, int color)
{
    if (first <= last)
        std::fill(raster.draw_buffer_ptr + first, raster.draw_buffer_ptr + last + 1, uint8_t(color));
}
