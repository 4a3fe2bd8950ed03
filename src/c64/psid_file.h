// PSID and RSID files: C64 music with the addresses of its routines, and what it needs of the machine.
#pragma once

#include "core/log.h"
#include "core/types.h"

#include <optional>

// The two-bit fields of the flags. Their other values leave the choice open.
constexpr unsigned psid_video_pal = 1;
constexpr unsigned psid_video_ntsc = 2;
constexpr unsigned psid_model_6581 = 1;
constexpr unsigned psid_model_8580 = 2;

struct psid_tune {
    uint16_t load_address = 0;
    uint16_t init_address = 0;
    uint16_t play_address = 0; // 0 when the tune installs its own interrupt handler
    uint16_t tune_count = 0;
    uint16_t start_tune = 0; // counts from 1
    uint32_t speed_bits = 0; // a bit for each tune: timed by the CIA instead of the raster
    std::string name;
    std::string author;
    std::string released;
    bool playsid_specific = false;
    unsigned video_standard = 0;
    unsigned sid_model = 0;
    uint8_t driver_page = 0; // the first of at least two that the tune leaves alone
    byte_vector data;
};

// No file that is longer can be valid.
constexpr size_t psid_max_file_size = 126 + 0xffff;

// Logs why a file is refused, unless it is no such file at all, and gives the reason in words that follow its name.
std::optional<psid_tune> psid_parse(byte_view file, log_source log, std::string *why = nullptr);
