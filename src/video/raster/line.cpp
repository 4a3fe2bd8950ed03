// The four ways of drawing a line: as border, from the cache, afresh, or in segments between register changes.
#include "video/raster/raster.h"

#include "core/shortcuts.h"

#include <algorithm>

namespace
{

constexpr int cell_width = 8;
constexpr raster_mask empty_mask{};

struct column_range {
    int first;
    int last;
};

constexpr column_range all_columns{0, raster_columns - 1};

const raster_mode &raster_current_mode(const raster &raster)
{
    return raster.draw_idle_state ? raster.modes.idle : raster.modes.by_video_mode[raster.video_mode];
}

int last_pixel(const raster &raster)
{
    return raster.canvas.geometry.screen_width - 1;
}

// A picture that runs on into the next frame continues below the last line of this one.
int buffer_line(const raster &raster)
{
    const video_geometry &geometry = raster.canvas.geometry;
    return raster.current_line + (raster.current_line < geometry.first_displayed_line ? geometry.screen_height : 0);
}

void report_pixels(raster &raster, int first, int last)
{
    const int y = buffer_line(raster);
    if (!raster.update_area) {
        raster.update_area = {first, y, last, y};
        return;
    }
    raster_update_area &area = *raster.update_area;
    area = {std::min(area.first_x, first), std::min(area.first_y, y), std::max(area.last_x, last),
            std::max(area.last_y, y)};
}

void report_whole_line(raster &raster)
{
    report_pixels(raster, 0, last_pixel(raster));
}

// Notes the layout in the line's cache entry, and tells whether the draw buffer has it already.
bool keep_layout(raster &raster, const raster_line_layout &layout)
{
    raster_cache_entry &entry = raster.cache[raster.current_line];
    if (shortcuts_enabled() && !entry.is_dirty && !raster.redraw_all && entry.layout == layout)
        return true;
    entry.is_dirty = false;
    entry.layout = layout;
    return false;
}

raster_line_layout graphics_layout(const raster &raster)
{
    return {
        .has_open_border = raster.open_left_border || raster.open_right_border,
        .border_color = raster.border_color,
        .scroll_fill_color = raster.scroll_fill_color,
        .horizontal_scroll = raster.horizontal_scroll,
        .display_xstart = raster.display_xstart,
        .display_xstop = raster.display_xstop,
    };
}

void raster_draw_scroll_fill(raster &raster)
{
    const int x = raster.canvas.geometry.graphics_x;
    raster_fill(raster, x, x + raster.horizontal_scroll - 1, raster.scroll_fill_color);
}

void raster_draw_borders(raster &raster)
{
    if (!raster.open_left_border)
        raster_fill(raster, 0, raster.display_xstart - 1, raster.border_color);
    if (!raster.open_right_border)
        raster_fill(raster, raster.display_xstop, last_pixel(raster), raster.border_color);
}

void draw_open_borders(raster &raster)
{
    const video_geometry &geometry = raster.canvas.geometry;
    const int graphics_start = geometry.graphics_x + raster.horizontal_scroll;
    const int color = raster.draw_idle_state ? raster.idle_background_color : raster.scroll_fill_color;
    if (raster.open_left_border)
        raster_fill(raster, 0, graphics_start - 1, color);
    if (raster.open_right_border)
        raster_fill(raster, graphics_start + geometry.graphics_width, last_pixel(raster), color);
}

void draw_sprites(const raster &raster, uint8_t *line, const raster_mask &mask)
{
    raster.sprite_hooks.draw(line, mask, raster.changes.sprites.first, raster.changes.sprites.end - 1);
}

// Sprites collide with each other where nobody sees them, too.
void collide_hidden_sprites(raster &raster)
{
    draw_sprites(raster, raster.fake_draw_buffer_line.data() + raster.canvas.geometry.extra_offscreen_left, empty_mask);
}

// Draws from `first` to the end of the list's range in segments, applying each change where its segment begins.
void draw_segments(raster_change_list &list, int first, auto draw)
{
    for (const raster_change &change : list.entries) {
        if (first < change.where) {
            draw(first, change.where - 1);
            first = change.where;
        }
        change.apply();
    }
    draw(first, list.end - 1);
    list.entries.clear();
}

// Without paint, a line goes through the same changes in the same order, and leaves the same state behind.
void raster_draw_blank_line(raster &raster, bool paint)
{
    raster_changes &changes = raster.changes;
    collide_hidden_sprites(raster);

    if (!changes.border.entries.empty()) {
        // On such a line, a change at the last pixel comes too late for it.
        const int last = last_pixel(raster);
        draw_segments(changes.border, 0, [&](int first, int end) {
            if (paint && first < last)
                raster_fill(raster, first, std::min(end + 1, last), raster.border_color);
        });
        raster.cache[raster.current_line].is_dirty = true;
        report_whole_line(raster);
    } else if (paint && !keep_layout(raster, {.is_border = true, .border_color = raster.border_color})) {
        raster_fill(raster, 0, last_pixel(raster), raster.border_color);
        report_whole_line(raster);
    }
    if (changes.have_changes)
        changes.apply_this_line();
}

void raster_draw_line_uncached(raster &raster)
{
    const raster_mode &mode = raster_current_mode(raster);
    raster_cells cells;
    mode.fetch_cells(cells);

    raster_draw_scroll_fill(raster);
    draw_open_borders(raster);
    mode.draw_cells(cells, all_columns.first, all_columns.last, raster.foreground_mask);
    draw_sprites(raster, raster.draw_buffer_ptr, raster.foreground_mask);
    raster_draw_borders(raster);

    const video_geometry &geometry = raster.canvas.geometry;
    const raster_line_layout layout = graphics_layout(raster);
    if (keep_layout(raster, layout) && !layout.has_open_border)
        report_pixels(raster, geometry.graphics_x, geometry.graphics_x + geometry.graphics_width - 1);
    else
        report_whole_line(raster);
}

// The two lines must differ.
column_range changed_columns(const raster_cells &old, const raster_cells &now)
{
    if (old.mode != now.mode || old.backgrounds != now.backgrounds)
        return all_columns;

    const auto unchanged = [&](int column) {
        return old.graphics[column] == now.graphics[column] && old.codes[column] == now.codes[column] &&
               old.colors[column] == now.colors[column];
    };
    column_range columns = all_columns;
    while (unchanged(columns.first))
        columns.first++;
    while (unchanged(columns.last))
        columns.last--;
    return columns;
}

void raster_draw_line_cached(raster &raster)
{
    raster_cache_entry &entry = raster.cache[raster.current_line];
    const raster_mode &mode = raster_current_mode(raster);
    raster_cells cells;
    mode.fetch_cells(cells);

    const bool same_layout = keep_layout(raster, graphics_layout(raster));
    const bool same_sprites = !raster.sprite_hooks.fill_sprite_cache(entry);
    if (same_layout && same_sprites && cells == entry.cells) {
        raster.sprite_hooks.merge_cached_collisions(entry);
        return;
    }

    const column_range columns = same_layout && same_sprites ? changed_columns(entry.cells, cells) : all_columns;
    entry.cells = cells;
    raster_draw_scroll_fill(raster);
    mode.draw_cells(cells, columns.first, columns.last, entry.foreground_mask);
    raster.sprite_hooks.draw_sprites_cached(raster.draw_buffer_ptr, entry);
    raster_draw_borders(raster);

    const int graphics_start = raster.canvas.geometry.graphics_x + raster.horizontal_scroll;
    if (!same_layout)
        report_whole_line(raster);
    else if (!same_sprites)
        report_pixels(raster, raster.display_xstart, raster.display_xstop - 1);
    else
        report_pixels(raster, graphics_start + cell_width * columns.first,
                      graphics_start + cell_width * (columns.last + 1) - 1);
}

void draw_borders_with_changes(raster &raster)
{
    draw_segments(raster.changes.border, 0, [&](int first, int last) {
        if (!raster.open_left_border)
            raster_fill(raster, first, std::min(last, raster.display_xstart - 1), raster.border_color);
        if (!raster.open_right_border)
            raster_fill(raster, std::max(first, raster.display_xstop), last, raster.border_color);
    });
}

void raster_draw_line_with_changes(raster &raster, bool paint)
{
    raster_changes &changes = raster.changes;

    // Both passes start from the state at the beginning of the line.
    const bool was_idle = raster.draw_idle_state;
    const int first_mode = raster.video_mode;
    draw_segments(changes.background, 0, [&](int first, int last) {
        if (paint)
            raster_current_mode(raster).draw_background(first, last);
        // The gap that scrolling right opens is filled once, by the first segment that shows graphics.
        if (!raster.draw_idle_state)
            raster.scroll_shift_right = 0;
    });
    raster.draw_idle_state = was_idle;
    raster.video_mode = first_mode;

    draw_segments(changes.foreground, 0, [&](int first, int last) {
        if (paint)
            raster_current_mode(raster).draw_foreground(first, last);
        raster.scroll_shift_left = 0;
    });
    draw_segments(changes.sprites, changes.sprites.first, [&](int first, int last) {
        const raster_mask &mask = raster.sprites_ignore_foreground ? empty_mask : raster.foreground_mask;
        if (paint)
            raster.sprite_hooks.draw(raster.draw_buffer_ptr, mask, first, last);
        raster.sprites_ignore_foreground = false;
    });
    if (paint)
        draw_borders_with_changes(raster);
    else
        changes.border.apply_all();

    changes.have_changes = false;
    raster.cache[raster.current_line].is_dirty = true;
    report_whole_line(raster);
}

void draw_displayed_line(raster &raster)
{
    const video_geometry &geometry = raster.canvas.geometry;
    const video_draw_buffer &buffer = raster.canvas.draw_buffer;
    // A frame that is not shown leaves the last one in the draw buffer. Only its collisions count: a line with sprites
    // is drawn aside, and then afresh in the next frame that is shown. The cache still tells what the others hold.
    const bool unseen = raster.skip_frame;
    const bool paint = !unseen || raster.sprite_hooks.any_on_line();
    raster.draw_buffer_ptr =
        (unseen ? raster.fake_draw_buffer_line.data() : buffer.buffer + buffer_line(raster) * buffer.width) +
        geometry.extra_offscreen_left;

    if ((raster.blank || raster.blank_this_line) && !raster.open_left_border) {
        raster_draw_blank_line(raster, paint);
    } else {
        if (raster.changes.have_changes)
            raster_draw_line_with_changes(raster, paint);
        else if (paint && raster.cache_enabled && shortcuts_enabled() && !raster.open_left_border &&
                 !raster.open_right_border)
            raster_draw_line_cached(raster);
        else if (paint)
            raster_draw_line_uncached(raster);
        if (raster.draw_idle_state)
            raster.scroll_fill_color = raster.idle_background_color;
    }
    if (unseen && (paint || raster.redraw_all))
        raster.cache[raster.current_line].is_dirty = true;

    if (++raster.redrawn_lines > geometry.last_displayed_line - geometry.first_displayed_line) {
        raster.redraw_all = false;
        raster.redrawn_lines = 0;
    }
}

} // namespace

bool raster_line_is_displayed(const raster &raster)
{
    return buffer_line(raster) <= raster.canvas.geometry.last_displayed_line;
}

bool raster_line_emulate(raster &raster)
{
    // The long way draws every line in full and keeps no cache, which starts afresh when the shortcuts are back.
    if (raster.shortcuts_taken != shortcuts_enabled()) {
        raster.shortcuts_taken = shortcuts_enabled();
        raster_enable_cache(raster, raster.cache_enabled);
    }
    if (raster.current_line == raster.display_ystart && (!raster.display_disabled || raster.display_enable_latched))
        raster.blank = false;
    if (raster.current_line == raster.display_ystop)
        raster.blank = true;

    if (raster_line_is_displayed(raster)) {
        draw_displayed_line(raster);
    } else {
        collide_hidden_sprites(raster);
        if (raster.changes.have_changes)
            raster.changes.apply_this_line();
    }

    const video_geometry &geometry = raster.canvas.geometry;
    if (++raster.current_line == geometry.screen_height)
        raster.current_line = 0;
    const bool complete = raster.current_line == std::max(geometry.last_displayed_line + 1 - geometry.screen_height, 0);
    if (complete)
        raster_flush_update_area(raster);

    raster.changes.next_line.apply_all();
    // A side border that was opened at the end of a line stays open at the start of the next.
    raster.open_left_border = raster.open_right_border;
    raster.open_right_border = false;
    raster.blank_this_line = false;
    return complete;
}
