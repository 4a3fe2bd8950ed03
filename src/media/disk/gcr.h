// Group code recording, in which a Commodore drive stores every four bits as five, and the framing of sectors on a
// track. A track is circular: positions are byte indices, and wrap at its end.
#pragma once

#include "media/disk/geometry.h"

#include <optional>

constexpr unsigned gcr_max_tracks = 70;
constexpr std::size_t gcr_max_track_size = 7928;
constexpr std::size_t gcr_sector_size = 360; // syncs, header, data block and gaps

// Bytes on a track, by speed zone.
constexpr std::array<uint32_t, 4> gcr_raw_track_sizes{6250, 6666, 7142, 7692};

// A data block before encoding: the mark, the 256 bytes of the sector, their checksum and two zeros.
using gcr_data_block = std::array<uint8_t, disk_sector_size + 4>;
constexpr uint8_t gcr_data_mark = 0x07;

using gcr_track_bytes = std::array<uint8_t, gcr_max_track_size>;

// A whole disk as it passes under the head. Index 0 is track 1. More than a megabyte: keep it on the heap.
struct gcr_image {
    std::array<gcr_track_bytes, gcr_max_tracks> track_data{};
    std::array<gcr_track_bytes, gcr_max_tracks> speed_zones{}; // of each byte
    std::array<uint32_t, gcr_max_tracks> track_sizes{};
};

// The used bytes of a track, 1 to 70.
std::span<uint8_t> gcr_image_track(gcr_image &image, unsigned track);

void gcr_encode_4_to_5(std::span<const uint8_t, 4> plain, std::span<uint8_t, 5> coded);
void gcr_decode_5_to_4(std::span<const uint8_t, 5> coded, std::span<uint8_t, 4> plain);

// Lays one sector down in the first 360 bytes of `out`. The DOS errors 20, 22, 23, 27 and 29 damage it in the way
// that makes a drive report them.
void gcr_convert_sector_to_gcr(std::span<const uint8_t, disk_sector_size> data, std::span<uint8_t> out, unsigned track,
                               unsigned sector, uint8_t id1, uint8_t id2, int error_code);

// The position after the first five bytes of the sector's header. Its checksum and ID are not compared.
std::optional<std::size_t> gcr_find_sector_header(unsigned track, unsigned sector, std::span<const uint8_t> data);

// The position after the next sync mark, which must begin within 500 bytes.
std::optional<std::size_t> gcr_find_sync(std::size_t position, std::span<const uint8_t> data);

gcr_data_block gcr_decode_data_block(std::size_t position, std::span<const uint8_t> data);

// 0, or -1 if the track has no such sector.
[[nodiscard]] int gcr_read_sector(std::span<const uint8_t> data, std::span<uint8_t, disk_sector_size> buffer,
                                  unsigned track, unsigned sector);
[[nodiscard]] int gcr_write_sector(std::span<uint8_t> data, std::span<const uint8_t, disk_sector_size> buffer,
                                   unsigned track, unsigned sector);
