/*
 * Keeps the timing of the video standard in force and passes it to the parts of the machine that
 * depend on it. A change of the setting goes through set_video_standard() to apply_timing(),
 * followed by a hard reset unless a snapshot is being restored. The getters read the row that
 * `timing` points to, so they follow a change at once.
 */
#include "c64/timing.h"

#include "c64/c64.h"
#include "c64/cias.h"
#include "core/control/machine.h"
#include "core/control/vsync.h"
#include "core/resources.h"
#include "drive/cpu.h"
#include "media/bus/iec_device.h"
#include "sound/sound.h"
#include "video/vicii.h"

#include <algorithm>

namespace
{

// Derives the frame's length and rate from the other figures. For PAL, 63 * 312 gives 19656 cycles
// per frame, and 985248 / 19656 gives about 50.12 frames per second, not the 50 Hz of the power
// line.
constexpr machine_timing make_timing(int standard, uint32_t cycles_per_line, uint32_t lines, uint32_t cycles_per_second,
                                     uint32_t power_line_hertz)
{
    const uint32_t cycles_per_frame = cycles_per_line * lines;
    return {.video_standard = standard,
            .cycles_per_line = cycles_per_line,
            .cycles_per_frame = cycles_per_frame,
            .cycles_per_second = cycles_per_second,
            .frames_per_second = double(cycles_per_second) / cycles_per_frame,
            .lines_per_frame = lines,
            .power_line_hertz = power_line_hertz};
}

constexpr machine_timing timings[] = {
    make_timing(video_standard_pal, 63, 312, 985248, 50),
    make_timing(video_standard_ntsc, 65, 263, 1022730, 60),
    make_timing(video_standard_ntsc_old, 64, 262, 1022730, 60),
};

// Never null: it starts at PAL and moves only to a row that has been found.
const machine_timing *timing = &timings[0];
int video_standard_setting = 0; // none until the factory value is set

const machine_timing *find_timing(int video_standard)
{
    const auto found = std::ranges::find(timings, video_standard, &machine_timing::video_standard);
    return found == std::end(timings) ? nullptr : found;
}

void apply_timing(int video_standard, int border_mode)
{
    // An unknown standard keeps the row in force, and the calls below then pass that one on again.
    const machine_timing *found = find_timing(video_standard);
    if (found)
        timing = found;
    if (!found || !vicii_border_mode_is_known(border_mode))
        log_error(c64_log, "Unknown machine timing.");

    vsync_set_machine_timing(timing->frames_per_second, timing->cycles_per_second);
    sound_set_machine_timing(timing->cycles_per_second, timing->cycles_per_frame);
    drive_set_machine_clock_rate(timing->cycles_per_second);
    c64_cias_set_power_line(timing->power_line_hertz, timing->cycles_per_second);
    iec_device_set_cycles_per_second(timing->cycles_per_second);
    clock_guard_set_base(maincpu_clock_guard, timing->cycles_per_frame);
    vicii_change_timing(border_mode);
}

// The template argument decides whether a change also resets the machine. An unknown standard is
// refused with nothing changed, and storing the present value succeeds without calling `change`,
// so it causes no reset.
template <void (*change)(int video_standard, int border_mode)>
int set_video_standard(int video_standard)
{
    if (!find_timing(video_standard))
        return -1;
    if (video_standard != video_standard_setting) {
        video_standard_setting = video_standard;
        change(video_standard, vicii_resources.border_mode);
    }
    return 0;
}

} // namespace

// The reference is to one row of the table, so one that is kept across a change still describes
// the old standard.
const machine_timing &machine_get_timing()
{
    return *timing;
}

uint32_t machine_get_cycles_per_second()
{
    return timing->cycles_per_second;
}

raster_position machine_get_raster_position()
{
    return {.line = maincpu_clock / timing->cycles_per_line % timing->lines_per_frame,
            .cycle = maincpu_clock % timing->cycles_per_line};
}

void machine_change_timing(int video_standard, int border_mode)
{
    apply_timing(video_standard, border_mode);
    machine_request_reset(reset_mode::hard);
}

int machine_restore_video_standard(int video_standard)
{
    return set_video_standard<apply_timing>(video_standard);
}

int machine_timing_resources_init()
{
    return resources_register_int_table({
        {"MachineVideoStandard", video_standard_pal, &video_standard_setting,
         resource_one_of("-1 (PAL), -2 (NTSC) or -3 (old NTSC)",
                         {video_standard_pal, video_standard_ntsc, video_standard_ntsc_old}),
         set_video_standard<machine_change_timing>},
    });
}
