/*
 * Describes the chip's current picture to a graphics output driver, which then asks for its lines
 * through a converter. A single save does this once; a driver that can record is also remembered,
 * and from then on every finished frame is described afresh and handed to it. One shared state
 * holds that recording, so there is at most one at a time. To interrupt a recording, call
 * screenshot_prepare_reopen first, then stop it, then call screenshot_try_reopen, which starts it
 * again from the names that stopping leaves in place.
 */
#include "video/screenshot.h"

#include "core/log.h"
#include "core/ui.h"
#include "video/canvas.h"
#include "video/color.h"
#include "video/gfxoutput.h"
#include "video/vicii.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace
{

log_source screenshot_log = log_default;

struct recording_state {
    const gfxoutput_driver *driver = nullptr; // while it is active
    std::string driver_name;
    std::string file_name;
    video_canvas *canvas = nullptr;
    bool reopen = false;
};

recording_state recording;

std::optional<screenshot_info> describe_picture(const video_canvas *canvas)
{
    // The geometry comes from the VIC-II, so no other canvas can be described, nor one that has no
    // draw buffer yet.
    if (canvas != vicii_get_canvas() || !canvas->draw_buffer.buffer) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        return std::nullopt;
    }
    screenshot_info info;
    vicii_get_screenshot_info(info);
    // Rounds the width down to a multiple of four: 383 becomes 380.
    info.width = info.screen_width & ~3u;
    info.height = info.last_displayed_line - info.first_displayed_line;
    info.y_offset = info.first_displayed_line;
    info.convert_line = screenshot_convert_line;

    // The palette of the PAL emulation is a square of mixtures, with the pure colours on its diagonal.
    const size_t colors = canvas->render_config.chip_colors->entries.size();
    // With 16 colours and a palette of 256 mixtures the step is 17, so colour 3 maps to entry 51,
    // which is row 3, column 3. A plain palette has a step of 1.
    const size_t step = info.palette->entries.size() > colors ? colors + 1 : 1;
    for (size_t color = 0; color < colors; color++)
        info.color_map[color] = uint8_t(color * step);
    return info;
}

} // namespace

void screenshot_init()
{
    screenshot_log = log_open("Screenshot");
}

void screenshot_convert_line(const screenshot_info &info, std::span<uint8_t> destination, unsigned line,
                             screenshot_line_mode mode)
{
    if (line > info.height) {
        log_error(screenshot_log, "Invalild line `%i' request.", line);
        return;
    }
    const size_t pixel_size = screenshot_pixel_size(mode);
    if (pixel_size == 0) {
        log_error(screenshot_log, "Invalid mode %i.", int(mode));
        return;
    }

    const uint8_t *source = info.draw_buffer + (line + info.y_offset) * info.line_pitch + info.x_offset;
    for (size_t x = 0; x < info.width; x++) {
        const uint8_t index = info.color_map[source[x]];
        if (mode == screenshot_line_mode::indices) {
            destination[x] = index;
            continue;
        }
        const palette_entry &color = info.palette->entries[index];
        const std::array<uint8_t, 4> pixel{color.red, color.green, color.blue, 0};
        // The destination must hold the width times the pixel size in bytes. For three-byte pixels
        // the trailing 0 isn't copied.
        std::copy_n(pixel.begin(), pixel_size, &destination[x * pixel_size]);
    }
}

int screenshot_save(const std::string &driver_name, const std::string &file_name, video_canvas *canvas)
{
    const gfxoutput_driver *driver = gfxoutput_find_driver(driver_name);
    if (!driver)
        return -1;
    // Only the driver that is recording is refused; a still picture can be saved through another
    // one meanwhile. A null driver has returned above, so it can't match the null that stands for
    // no recording.
    if (driver == recording.driver) {
        ui_error("Sorry. Multiple recording is not supported.");
        return -1;
    }
    std::optional<screenshot_info> info = describe_picture(canvas);
    if (!info)
        return -1;

    // From here on screenshot_record feeds this driver. The assignment also clears the reopen
    // flag.
    if (driver->record)
        recording = {driver, driver_name, file_name, canvas};
    if (driver->save(*info, file_name) < 0) {
        log_error(screenshot_log, "Saving failed...");
        return -1;
    }
    return 0;
}

int screenshot_record()
{
    if (!recording.driver)
        return 0;
    std::optional<screenshot_info> info = describe_picture(recording.canvas);
    if (!info)
        return -1;
    if (recording.driver->record(*info) < 0) {
        log_error(screenshot_log, "Recording failed...");
        return -1;
    }
    return 0;
}

bool screenshot_is_recording()
{
    return recording.driver != nullptr;
}

void screenshot_stop_recording()
{
    // The driver is cleared before it is closed, so the recording counts as over even if closing
    // fails. The names and the canvas stay for screenshot_try_reopen.
    const gfxoutput_driver *driver = std::exchange(recording.driver, nullptr);
    screenshot_info none;
    if (driver && driver->close && driver->close(none) < 0)
        log_error(screenshot_log, "Recording failed...");
}

bool screenshot_prepare_reopen()
{
    return recording.reopen = screenshot_is_recording();
}

void screenshot_try_reopen()
{
    // A copy is needed because screenshot_save takes the names by reference and overwrites the
    // shared state.
    const recording_state interrupted = recording;
    recording.reopen = false;
    if (interrupted.reopen)
        (void)screenshot_save(interrupted.driver_name, interrupted.file_name, interrupted.canvas); // it logs a failure
}
