// Places and draws the VIC-II's sprites. The pixels of a sprite's line, the graphics under them and the range being
// drawn are bit masks whose top bit is the sprite's first pixel.
#include "video/vicii/chip.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ranges>

namespace
{

constexpr int repeated_pixels = 7; // how long the last pixel lasts when a fetch interrupts the sprite
constexpr int longest_line = 520;
constexpr int register_x_count = 512;

// In pixels from the start of the graphics. From the first on, a sprite belongs to the next line; at the second, on
// PAL, the fetch of sprite 0 replaces its data, and that of each further sprite two cycles later.
constexpr int next_line_x = 332;
constexpr int first_fetch_x = 342;

constexpr uint64_t first_pixel_bit = uint64_t{1} << 63;

// The pixels of the line that each sprite has drawn, a bit for each, the first in the top bit of the first word.
// The row starts a word before the line, so that a sprite that begins left of it still fits.
constexpr int row_margin = 64;
constexpr int row_words = (row_margin + longest_line + 63) / 64 + 1;
using sprite_row = std::array<uint64_t, row_words>;
std::array<sprite_row, raster_sprite_count> drawn_rows;
uint8_t sprites_in_rows; // those whose rows are not all clear

// The 64 pixels of a row from `pixel` on, as the sprites' own masks hold them.
uint64_t row_window(const sprite_row &row, int pixel)
{
    const int word = pixel / 64;
    const int shift = pixel % 64;
    return shift ? row[word] << shift | row[word + 1] >> (64 - shift) : row[word];
}

void add_to_row(sprite_row &row, int pixel, uint64_t bits)
{
    const int word = pixel / 64;
    const int shift = pixel % 64;
    row[word] |= bits >> shift;
    if (shift)
        row[word + 1] |= bits << (64 - shift);
}

// A pixel's colour is a number of two bits; 0 is transparent and a hires sprite uses only 2.
struct sprite_pixels {
    uint64_t high = 0;
    uint64_t low = 0;
    uint64_t repeated = 0;
};

uint8_t active_sprites()
{
    return vicii.sprite_status.dma_mask | vicii.sprite_status.next_dma_mask;
}

int line_start_x()
{
    return vicii.left_border_width - pixels_before_graphics;
}

int vicii_sprite_default_x()
{
    return vicii.left_border_width - register_x_of_graphics;
}

// The NTSC chips fetch every sprite as many cycles later as their lines are longer.
int fetch_x(int number)
{
    const int extra_cycles = vicii.cycles_per_line - pal_cycles_per_line;
    return vicii.left_border_width + first_fetch_x + 8 * extra_cycles + 16 * number;
}

constexpr uint64_t first_pixels(int count)
{
    if (count <= 0)
        return 0;
    return count >= 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> count);
}

constexpr uint64_t double_bits(uint32_t value)
{
    uint64_t bits = value;
    bits = (bits | bits << 16) & 0x0000ffff0000ffff;
    bits = (bits | bits << 8) & 0x00ff00ff00ff00ff;
    bits = (bits | bits << 4) & 0x0f0f0f0f0f0f0f0f;
    bits = (bits | bits << 2) & 0x3333333333333333;
    bits = (bits | bits << 1) & 0x5555555555555555;
    return bits * 3;
}

// The X register counts on through the line's end; the two extra cycles of NTSC have no numbers of their own.
int unwrapped_x(int number)
{
    constexpr int last_x_before_gap = 391;
    int x = vicii_sprite_register_x(number);
    if (vicii.sprite_wrap_x > register_x_count && x > last_x_before_gap)
        x += vicii.sprite_wrap_x - register_x_count;
    return x + vicii_sprite_default_x();
}

// What was at the idle address when the chip passed over a sprite that had no DMA.
uint8_t idle_byte_at_fetch(int number)
{
    const int fetch_cycle = vicii_sprite_pointer_cycle(number);
    for (const auto *log : {&vicii.idle_write_log, &vicii.previous_idle_write_log})
        for (const vicii_store_record &store : std::views::reverse(*log))
            if (vicii_line_at(store.clock) <= vicii.raster.current_line && vicii_cycle_at(store.clock) <= fetch_cycle)
                return store.value;
    return vicii_read_idle_byte(idle_address);
}

// The 24 bits that a sprite shows when it starts at x.
uint32_t data_at(int number, int x)
{
    const raster_sprite_status &status = vicii.sprite_status;
    const bool had_dma = status.dma_mask >> number & 1;
    if (x < vicii.left_border_width + next_line_x)
        return had_dma ? status.drawn_data[number] : 0;
    if (!(status.next_dma_mask >> number & 1))
        return 0;
    if (x > fetch_x(number))
        return status.fetched_data[number];
    return had_dma ? status.drawn_data[number] : 0xff00ff | idle_byte_at_fetch(number) << 8;
}

raster_sprite_image image_of(int number)
{
    const raster_sprite_status &status = vicii.sprite_status;
    const vicii_sprite &sprite = status.sprites[number];
    if (!(active_sprites() >> number & 1) || sprite.x >= vicii.sprite_wrap_x)
        return {};
    const int x = sprite.x + sprite.x_shift;
    return {
        .x = x,
        .data = data_at(number, x),
        .wrapped_data = data_at(number, x - vicii.sprite_wrap_x),
        .colors = {uint8_t(status.multicolors[0]), uint8_t(sprite.color), uint8_t(status.multicolors[1])},
        .x_expanded = sprite.x_expanded,
        .multicolor = sprite.multicolor,
        .in_background = sprite.in_background,
    };
}

sprite_pixels decode(const raster_sprite_image &image, uint32_t data)
{
    const auto widen = [&](uint32_t bits) { return image.x_expanded ? double_bits(bits) << 16 : uint64_t{bits} << 40; };
    if (!image.multicolor)
        return {.high = widen(data)};
    return {.high = widen((data >> 1 & 0x555555) * 3), .low = widen((data & 0x555555) * 3)};
}

// The fetch of a sprite's next line stops its shift register, so that its last pixel lasts a little longer.
void cut_at_fetch(int number, const raster_sprite_image &image, sprite_pixels &pixels)
{
    constexpr int frozen_pixels = 12;
    const int wrap = vicii.sprite_wrap_x;
    const int x = (vicii.sprite_status.sprites[number].x + wrap) % wrap;
    const int end = fetch_x(number) + 1;
    const int pixel_width = image.x_expanded ? 2 : 1;
    if (x >= end || end - frozen_pixels - x > sprite_width * pixel_width)
        return;

    const int shown = end - frozen_pixels - x;
    if (shown <= 0) {
        pixels = {};
        return;
    }
    const uint64_t kept = first_pixels(shown);
    const uint64_t last = first_pixel_bit >> (shown - 1);
    // A pair that has only just begun lacks its second bit.
    if (shown % (2 * pixel_width) == 1)
        pixels.low &= ~last;
    pixels.repeated = first_pixels(shown + repeated_pixels) & ~kept;
    for (uint64_t *plane : {&pixels.high, &pixels.low})
        *plane = (*plane & kept) | (*plane & last ? pixels.repeated : 0);
}

uint64_t foreground_at(const raster_mask &mask, int x)
{
    const int bit = x - vicii.left_border_width - vicii.raster.sprite_horizontal_scroll + 8 * raster_mask_first_column;
    uint64_t bits;
    std::memcpy(&bits, &mask[bit / 8], sizeof bits);
    return __builtin_bswap64(bits) << bit % 8;
}

void note_collisions(raster_collisions collisions)
{
    for (raster_collisions *sum : {&vicii.sprite_status.line_collisions, &vicii.collision_latches}) {
        sum->sprite_sprite |= collisions.sprite_sprite;
        sum->sprite_background |= collisions.sprite_background;
    }
}

struct line_segment {
    uint8_t *line;
    const raster_mask &mask;
    int first;
    int last;
};

// Eight pixels of a mask as a mask of bytes in memory order.
constexpr auto byte_masks = [] {
    std::array<uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < masks.size(); bits++)
        for (int pixel = 0; pixel < 8; pixel++)
            masks[bits] |= bits << pixel & 0x80 ? uint64_t{0xff} << 8 * pixel : 0;
    return masks;
}();

// Writes the pixels of a mask in their colours, eight at a time where all eight lie within the segment. The three
// planes never share a pixel and together make up the mask, so each group of eight takes all its colours at once.
void put_pixels(const raster_sprite_image &image, const sprite_pixels &pixels, uint64_t shown, int x,
                const line_segment &segment)
{
    const std::array<uint64_t, 3> planes{~pixels.high & pixels.low & shown, pixels.high & ~pixels.low & shown,
                                         pixels.high & pixels.low & shown};
    constexpr uint64_t every_byte = 0x0101'0101'0101'0101;
    const std::array<uint64_t, 3> solids{image.colors[0] * every_byte, image.colors[1] * every_byte,
                                         image.colors[2] * every_byte};
    for (uint64_t rest = shown; rest;) {
        const int group = std::countl_zero(rest) / 8;
        const int shift = 56 - 8 * group;
        const int first = x + 8 * group;
        rest &= ~(uint64_t{0xff} << shift);
        if (first < segment.first || first + 7 > segment.last) {
            for (int pixel = 0; pixel < 8; pixel++)
                for (int color = 0; color < 3; color++)
                    if (planes[color] >> (shift + 7 - pixel) & 1)
                        segment.line[first + pixel] = image.colors[color];
            continue;
        }
        const uint64_t covered = byte_masks[uint8_t(shown >> shift)];
        const uint64_t colored = (solids[0] & byte_masks[uint8_t(planes[0] >> shift)]) |
                                 (solids[1] & byte_masks[uint8_t(planes[1] >> shift)]) |
                                 (solids[2] & byte_masks[uint8_t(planes[2] >> shift)]);
        uint64_t bytes;
        std::memcpy(&bytes, segment.line + first, sizeof bytes);
        bytes = (bytes & ~covered) | colored;
        std::memcpy(segment.line + first, &bytes, sizeof bytes);
    }
}

void paint(int number, const raster_sprite_image &image, const sprite_pixels &pixels, int x,
           const line_segment &segment)
{
    uint64_t opaque =
        (pixels.high | pixels.low) & first_pixels(segment.last + 1 - x) & ~first_pixels(segment.first - x);
    if (!opaque)
        return;

    const uint8_t bit = 1 << number;
    const uint64_t on_foreground = opaque & ~pixels.repeated & foreground_at(segment.mask, x);
    const uint64_t hidden = image.in_background ? on_foreground : 0;
    const int row_pixel = x - line_start_x() + row_margin;

    // A sprite with a lower number keeps its pixel even where it lies behind the graphics.
    uint64_t taken = 0;
    uint8_t others = 0;
    for (uint8_t rest = sprites_in_rows; rest; rest &= rest - 1) {
        const int other = std::countr_zero(rest);
        const uint64_t drawn = row_window(drawn_rows[other], row_pixel);
        taken |= drawn;
        others |= drawn & opaque ? 1 << other : 0;
    }
    add_to_row(drawn_rows[number], row_pixel, opaque);
    sprites_in_rows |= bit;

    put_pixels(image, pixels, opaque & ~taken & ~hidden, x, segment);
    note_collisions({uint8_t(others ? others | bit : 0), uint8_t(on_foreground ? bit : 0)});
}

void draw_sprite(int number, const raster_sprite_image &image, int x, uint32_t data, const line_segment &segment)
{
    const int pixel_width = image.x_expanded ? 2 : 1;
    if (!data || x > segment.last || segment.first - x >= sprite_width * pixel_width + repeated_pixels)
        return;

    const int phase = image.multicolor ? vicii.sprite_status.sprites[number].mc_phase : 0;
    const int late = phase & mc_phase_late_pairs ? 1 : 0;
    data <<= late;
    if (image.x_expanded && phase & mc_phase_odd_start)
        data &= ~(1u << ((22 + late - ((segment.first - x) >> 1)) & 31));

    sprite_pixels pixels = decode(image, data);
    cut_at_fetch(number, image, pixels);
    paint(number, image, pixels, x + late * pixel_width, segment);
}

// Draws the sprites in the order of their numbers; `image` gives the line's image of an active one.
void draw_active_sprites(uint8_t *line, const raster_mask &mask, int first, int last, auto image)
{
    const uint8_t active = active_sprites();
    if (!active)
        return;
    const line_segment segment{line, mask, first, last};
    for (uint8_t rest = active; rest; rest &= rest - 1) {
        const int number = std::countr_zero(rest);
        const raster_sprite_image &shown = image(number);
        draw_sprite(number, shown, shown.x, shown.data, segment);
        draw_sprite(number, shown, shown.x - vicii.sprite_wrap_x, shown.wrapped_data, segment);
    }
    for (vicii_sprite &sprite : vicii.sprite_status.sprites)
        sprite.mc_phase = 0;
}

void vicii_sprites_draw(uint8_t *line, const raster_mask &mask, int first, int last)
{
    raster_sprite_image shown;
    draw_active_sprites(line, mask, first, last, [&](int number) -> const raster_sprite_image & {
        shown = image_of(number);
        return shown;
    });
}

bool vicii_sprites_fill_cache(raster_cache_entry &entry)
{
    if (!active_sprites() && !entry.has_sprites)
        return false;
    entry.has_sprites = active_sprites();

    bool changed = false;
    for (int number = 0; number < raster_sprite_count; number++) {
        const raster_sprite_image image = image_of(number);
        changed |= image != entry.sprites[number];
        entry.sprites[number] = image;
    }
    return changed;
}

// The entry holds the images that were just taken of the sprites.
void vicii_sprites_draw_cached(uint8_t *line, raster_cache_entry &entry)
{
    draw_active_sprites(line, entry.foreground_mask, line_start_x(), line_start_x() + vicii.sprite_wrap_x - 1,
                        [&](int number) -> const raster_sprite_image & { return entry.sprites[number]; });
    entry.collisions = vicii.sprite_status.line_collisions;
}

void vicii_sprites_merge_cached_collisions(const raster_cache_entry &entry)
{
    note_collisions(entry.collisions);
}

} // namespace

constinit const raster_sprite_hooks vicii_sprite_hooks{
    .any_on_line = [] { return active_sprites() != 0; },
    .draw = vicii_sprites_draw,
    .fill_sprite_cache = vicii_sprites_fill_cache,
    .draw_sprites_cached = vicii_sprites_draw_cached,
    .merge_cached_collisions = vicii_sprites_merge_cached_collisions,
};

void raster_sprite_status_reset()
{
    vicii.sprite_status = {};
    for (vicii_sprite &sprite : vicii.sprite_status.sprites)
        sprite.x = vicii_sprite_default_x();
}

void vicii_sprites_line_start()
{
    vicii.sprite_status.line_collisions = {};
    if (active_sprites()) {
        for (; sprites_in_rows; sprites_in_rows &= sprites_in_rows - 1)
            drawn_rows[std::countr_zero(sprites_in_rows)] = {};
    }
    for (vicii_sprite &sprite : vicii.sprite_status.sprites) {
        sprite.x_shift = 0;
        sprite.x_shift_sum = 0;
        sprite.mc_phase = 0;
    }
}

int vicii_sprite_register_x(int number)
{
    return vicii.registers[reg_sprite_x + 2 * number] | (vicii.registers[reg_sprite_x_msb] >> number & 1) << 8;
}

int vicii_sprite_screen_x(int number)
{
    const int wrap = vicii.sprite_wrap_x;
    const int x = unwrapped_x(number);
    if (x < line_start_x() + wrap)
        return x;
    // A PAL line is too short for the counter to reach the last eight values.
    return x < vicii_sprite_default_x() + wrap ? x - wrap : wrap;
}

void vicii_sprite_set_x(int number, int raster_x)
{
    int &x = vicii.sprite_status.sprites[number].x;
    const int wrap = vicii.sprite_wrap_x;
    const int new_x = vicii_sprite_screen_x(number);
    const int beam_x = raster_x + 8;

    // A sprite is shown once between two of its fetches, when the beam first meets its position.
    const auto since_fetch = [&](int position) { return (position + 2 * wrap - fetch_x(number)) % wrap; };
    const int beam = since_fetch(beam_x);
    const bool passed_new = beam > since_fetch(unwrapped_x(number));
    const bool reached_new = beam >= since_fetch(unwrapped_x(number));
    const bool passed_old = x != wrap && beam > since_fetch(x);

    if (passed_old) {
        // It has been shown. A position still ahead in this line belongs to the next fetch.
        if (reached_new && x > beam_x && new_x > beam_x)
            x = new_x;
    } else if (passed_new) {
        x = wrap;
    } else if (new_x >= beam_x) {
        x = new_x;
    }
    vicii_change_sprites(fetch_x(number), x, new_x);
}
