// Tells the type of an image file from its size or its header.
#pragma once

#include "media/disk/disk_image.h"

constexpr std::size_t zyn_tracks_offset = 7;

void fsimage_probe_init();

// Sets the image's type, tracks and error info. -1 if the file is no disk image.
[[nodiscard]] int fsimage_probe(disk_image &image);

// The header of a new ZYN image.
byte_vector zyn_blank_header();
