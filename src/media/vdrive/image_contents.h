// What a disk or tape image holds, in a form that is the same for all of them. Names are PETSCII.
#pragma once

#include "core/types.h"

#include <optional>
#include <string>
#include <vector>

struct vdrive;

struct image_contents_file {
    std::string name; // as stored, padding included
    std::string type; // "*PRG<": a mark, the type and a lock
    int size = 0;     // in blocks
};

struct image_contents {
    std::string disk_name; // as stored, padding included
    std::string disk_id;   // ID, separator and DOS type
    int blocks_free = -1;  // -1 for tapes
    std::vector<image_contents_file> file_list;
};

enum class image_contents_kind { any, disk, tape };

// With unit 0, or a unit that we emulate, the named file is read; any other unit is asked for its own disk.
std::optional<image_contents> image_contents_read(image_contents_kind kind, const std::string &file_name,
                                                  unsigned unit);

// The name of the n-th file, counting from 1.
std::optional<std::string> image_contents_filename_by_number(image_contents_kind kind, const std::string &file_name,
                                                             unsigned unit, unsigned number);

// The contents of the image that is in a drive.
std::optional<image_contents> disk_contents_read_image(const vdrive &drive);

enum class image_contents_charset { petscii, ascii };

std::string image_contents_to_string(const image_contents &contents, image_contents_charset charset);

// The listing in screen codes, line by line.
std::vector<std::vector<uint8_t>> image_contents_to_lines(const image_contents &contents);
