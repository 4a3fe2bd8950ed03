// The display settings and options of the video core, and those that each video chip gets under its own name.
#pragma once

#include <string>

struct raster;

struct video_chip_capability {
    bool double_size_allowed;
    bool double_size_default;
    bool double_scan_allowed;
    bool scale2x_allowed;
    bool external_palette_allowed;
    const char *default_palette_name;
};

// The colour settings, then the platform's.
[[nodiscard]] int video_resources_init();

[[nodiscard]] int video_chip_resources_init(const std::string &chip, raster &raster,
                                            const video_chip_capability &capability);
[[nodiscard]] int video_chip_cmdline_options_init(const std::string &chip, const video_chip_capability &capability);
