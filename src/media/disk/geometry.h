// The layout of every kind of disk image: tracks, sectors per track, block numbers and speed zones.
#pragma once

#include "core/types.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// Snapshots hold these numbers.
enum class disk_image_type {
    zyn = 0,
    g64 = 100,
    d64 = 1541,
    d71 = 1571,
    d81 = 1581,
    d67 = 2040,
    d80 = 8050,
    d82 = 8250
};

constexpr std::size_t disk_sector_size = 256;
constexpr unsigned disk_max_blocks = 4166;

using disk_sector = std::array<uint8_t, disk_sector_size>;

// Tracks count from 1 and sectors from 0. In a link, track 0 means that no block follows.
struct block_address {
    unsigned track = 0;
    unsigned sector = 0;

    bool operator==(const block_address &) const = default;
};

// A run of tracks that hold the same number of sectors.
struct disk_zone {
    unsigned last_track;
    unsigned sectors;
};

struct disk_geometry {
    disk_image_type type;
    const char *name;      // "D64"
    const char *extension; // "d64"
    unsigned tracks;       // of a blank image
    unsigned max_tracks;
    unsigned side_tracks; // higher tracks lie on the second side and repeat the zones
    std::span<const disk_zone> zones;
    bool may_have_error_info;
    unsigned header_size; // bytes in the file before the first block
};

// Every type, in the order in which files are probed.
std::span<const disk_geometry> disk_geometries();
const disk_geometry &disk_geometry_of(disk_image_type type);

// 0 for a track that the type does not have.
unsigned disk_geometry_sectors(const disk_geometry &geometry, unsigned track);

// The blocks on tracks 1 to `tracks`.
unsigned disk_geometry_blocks(const disk_geometry &geometry, unsigned tracks);

// The speed zone, 0 (slowest) to 3, of a track index (the track number minus 1).
unsigned disk_image_speed_map_1541(unsigned index);
unsigned disk_image_speed_map_1571(unsigned index);
