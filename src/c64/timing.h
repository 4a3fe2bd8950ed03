// The clock rates and frame sizes of the three video standards.
#pragma once

#include "core/types.h"
#include "cpu/monitor_interface.h"

// The values of the setting "MachineVideoStandard".
constexpr int video_standard_pal = -1;
constexpr int video_standard_ntsc = -2;
constexpr int video_standard_ntsc_old = -3;

struct machine_timing {
    int video_standard;
    uint32_t cycles_per_line;
    uint32_t cycles_per_frame;
    uint32_t cycles_per_second;
    double frames_per_second;
    uint32_t lines_per_frame;
    uint32_t power_line_hertz; // of the countries that had the standard; the CIAs' clocks count it
};

const machine_timing &machine_get_timing();
uint32_t machine_get_cycles_per_second();
raster_position machine_get_raster_position();

// Tells every part of the machine the new timing and requests a hard reset. The border mode is "VICIIBorderMode"'s.
void machine_change_timing(int video_standard, int border_mode);

// Sets "MachineVideoStandard" from a snapshot that is being read, and so without the reset.
[[nodiscard]] int machine_restore_video_standard(int video_standard);

// Registers "MachineVideoStandard".
[[nodiscard]] int machine_timing_resources_init();
