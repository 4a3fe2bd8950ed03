/*
 * Builds a list of video modes from the desktop's own, picks one that is large enough for the
 * canvas, and has the frontend show it or go back to the desktop. One record is shared by all
 * calls: `selected' is the user's choice and `active' tells whether a mode is shown now, so the
 * two differ while another window has the keyboard. Entering full screen and changing its size or
 * rate both search through choose_mode() with the wanted refresh rate. fullscreen_init() must have
 * found a desktop mode before the calls that switch do anything.
 */
#include "arch/os2/fullscreen.h"

#include "arch/os2/frontend.h"
#include "core/heap.h"
#include "core/log.h"

#include <atomic>

namespace
{

// Every mode has the canvas's own pixel format.
constexpr const char *pixel_format = "RGB4";
// Of the 32 bits 24 carry colour, which gives 16777216 colours. Both numbers only appear in the
// log and the list; no choice depends on them.
constexpr int bits_per_pixel = 32;
constexpr int color_count = 1 << 24;

// Smallest first.
constexpr window_size common_sizes[] = {
    {320, 200},   {320, 240},   {400, 300},   {512, 384},   {640, 400},   {640, 480},   {800, 600},
    {1024, 768},  {1280, 720},  {1152, 864},  {1280, 800},  {1280, 960},  {1280, 1024}, {1600, 900},
    {1680, 1050}, {1600, 1200}, {1920, 1080}, {1920, 1200}, {2048, 1536}, {2560, 1440}, {3840, 2160},
};

struct fullscreen_state {
    std::atomic<bool> available = false;
    std::vector<video_mode> modes;
    bool active = false;
    bool selected = false;
    int wanted_rate = 50;
    log_source log = log_default;
} state;

// For example "Id=   6,  640x 480/32 ( 60 Hz)  FourCC: RGB4 (16777216)".
std::string mode_line(const video_mode &mode)
{
    return heap_format_string("Id=%4d, %4dx%4d/%2d (%3d Hz)  FourCC: %s (%d)", mode.id, mode.width, mode.height,
                              bits_per_pixel, mode.refresh_rate, pixel_format, color_count);
}

// The desktop's own size is skipped in the loop and added last, so it is listed once and
// fullscreen_init() finds it at the back. On a 1280x800 desktop nine common sizes remain, 1152x864
// being too high, and the desktop gets id 10.
std::vector<video_mode> modes_of(const video_mode &desktop)
{
    std::vector<video_mode> modes;
    const auto add = [&](int width, int height) {
        modes.push_back({int(modes.size()) + 1, width, height, desktop.refresh_rate});
    };
    for (const auto [width, height] : common_sizes) {
        if (width <= desktop.width && height <= desktop.height && (width < desktop.width || height < desktop.height))
            add(width, height);
    }
    add(desktop.width, desktop.height);
    return modes;
}

std::optional<video_mode> choose_mode(window_size size)
{
    const std::optional<video_mode> mode = fullscreen_find_best_mode(state.modes, size, state.wanted_rate);
    if (mode)
        log_message(state.log, "%s", mode_line(*mode).c_str());
    else
        log_error(state.log, "No matching video mode found!");
    return mode;
}

void set_mode(const video_mode &mode)
{
    log_message(state.log, "Switching to Mode #%d", mode.id);
    frontend.show_video_mode(mode);
}

// When no mode fits, `active' stays false and the desktop stays on the screen; the callers then
// copy that into `selected'.
void fullscreen_enter(window_size size)
{
    log_message(state.log, "Search for best fullscreen mode %dx%dx%d (>=%dHz, %s):", size.width, size.height, 16,
                state.wanted_rate, pixel_format);
    if (const std::optional<video_mode> mode = choose_mode(size)) {
        log_message(state.log, "Switching to fullscreen.");
        state.active = true;
        set_mode(*mode);
    }
}

// Leaves `selected' alone, so that fullscreen_window_activated() can return to full screen later.
void fullscreen_switch_to_desktop()
{
    log_message(state.log, "Switching back to desktop...");
    state.active = false;
    frontend.show_video_mode(std::nullopt);
}

} // namespace

void fullscreen_init()
{
    state.log = log_open("Fullscreen");
    const std::optional<video_mode> desktop = frontend.desktop_mode();
    if (!desktop)
        return;
    // The list is complete before `available' is set, because the window thread may read it as
    // soon as it sees the flag.
    state.modes = modes_of(*desktop);
    state.available = true;
    log_message(state.log, "Fullscreen Initialized.");
    log_message(state.log, "Desktop Video Mode:");
    log_message(state.log, "%s", mode_line(state.modes.back()).c_str());
}

void fullscreen_shutdown()
{
    state.available = false;
}

void fullscreen_toggle(window_size size)
{
    if (!state.available)
        return;
    if (state.selected)
        fullscreen_switch_to_desktop();
    else
        fullscreen_enter(size);
    state.selected = state.active;
}

void fullscreen_change_refresh_rate(window_size size, int direction)
{
    if (!state.available || !state.selected)
        return;

    std::optional<int> nearest;
    for (const video_mode &mode : state.modes) {
        // True when the mode's rate is further in the given direction than `rate'. With 50 wanted,
        // a mode of 60 Hz and direction 1, (60 - 50) * 1 is positive, so 60 qualifies; with
        // direction -1 it does not.
        const auto lies_beyond = [&](int rate) { return (mode.refresh_rate - rate) * direction > 0; };
        if (lies_beyond(state.wanted_rate) && !(nearest && lies_beyond(*nearest)))
            nearest = mode.refresh_rate;
    }
    if (!nearest) {
        log_message(state.log, direction < 0 ? "Coudn't find lower refresh rate" : "Coudn't find higher refresh rate");
        return;
    }
    // The rate is kept even while the desktop is back: the next call returns at once then, and the
    // next entry uses the new rate.
    state.wanted_rate = *nearest;
    fullscreen_switch_mode(size);
}

void fullscreen_switch_mode(window_size size)
{
    if (!state.available || !state.active)
        return;
    log_message(state.log, "Search for best fullscreen mode %dx%d (>=%dHz, %s):", size.width, size.height,
                state.wanted_rate, pixel_format);
    if (const std::optional<video_mode> mode = choose_mode(size))
        set_mode(*mode);
}

void fullscreen_window_activated(window_size size)
{
    if (state.available && state.selected && !state.active) {
        fullscreen_enter(size);
        // If no mode fits any more, the selection is dropped and later activations do not try
        // again.
        state.selected = state.active;
    }
}

void fullscreen_window_deactivated()
{
    if (state.available && state.active)
        fullscreen_switch_to_desktop();
}

std::vector<std::string> fullscreen_list_modes()
{
    log_message(state.log, "Available GRADD Video Modes: %d", int(state.modes.size()));
    std::vector<std::string> lines;
    for (const video_mode &mode : state.modes)
        lines.push_back(mode_line(mode));
    return lines;
}

// A later mode replaces an earlier one only if it is smaller both ways and its rate suits better.
// Among modes of one rate the first that fits therefore wins, which is why the list runs from
// small to large: a canvas of 700x500 gets 800x600.
std::optional<video_mode> fullscreen_find_best_mode(std::span<const video_mode> modes, window_size size, int rate)
{
    // The slowest of the modes that are fast enough, or else the fastest of the others.
    std::optional<video_mode> fast, slow;
    for (const video_mode &mode : modes) {
        if (mode.width < size.width || mode.height < size.height)
            continue;
        const auto is_smaller = [&](const video_mode &other) {
            return mode.width < other.width && mode.height < other.height;
        };
        if (mode.refresh_rate >= rate) {
            if (!fast || (is_smaller(*fast) && mode.refresh_rate < fast->refresh_rate))
                fast = mode;
        } else if (!slow || (is_smaller(*slow) && mode.refresh_rate > slow->refresh_rate)) {
            slow = mode;
        }
    }

    if (fast)
        return fast;
    if (slow)
        log_message(state.log, "Found %dx%d / %dHz", slow->width, slow->height, slow->refresh_rate);
    else
        log_message(state.log, "Requested Video Mode not found (%dx%d, %s)", size.width, size.height, pixel_format);
    return slow;
}
