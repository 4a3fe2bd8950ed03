// The registry of graphics output drivers, which write pictures to files: BMP, IFF, PCX, PNG and PPM.
#pragma once

#include "video/screenshot.h"

#include <span>
#include <string>

// Every operation gives 0 or -1.
struct gfxoutput_driver {
    const char *name;
    const char *display_name;
    const char *default_extension;
    int (*open)(screenshot_info &info, const std::string &file_name);
    int (*close)(screenshot_info &info);
    int (*write_line)(screenshot_info &info); // the next one, from the top
    int (*save)(screenshot_info &info, const std::string &file_name);
    int (*record)(screenshot_info &info); // null for a driver that only saves
};

// Registers the built-in drivers.
void gfxoutput_init();
void gfxoutput_open_log();

void gfxoutput_register_driver(const gfxoutput_driver &driver);
std::span<const gfxoutput_driver *const> gfxoutput_drivers();

// By its exact name or display name; logs an error when there is none.
const gfxoutput_driver *gfxoutput_find_driver(const std::string &name);
