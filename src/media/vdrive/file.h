// Whole files, for the copy command and the disk tool. Names are plain here: no character in them has a meaning.
// Results are DOS error codes, which the caller posts.
#pragma once

#include "media/vdrive/vdrive.h"

struct vdrive_file {
    std::string name;
    cbm_file_type type = cbm_file_type::prg;
    unsigned record_length = 0; // of a relative file
    byte_vector data{};
};

// After a failure `file` holds the data that could be read.
[[nodiscard]] int vdrive_file_load(const vdrive &drive, const dir_entry &entry, vdrive_file &file);

// 0 if the disk can be written and has no file of just that name.
[[nodiscard]] int vdrive_file_check_new(const vdrive &drive, std::string_view name);

// Adds a new file. If it cannot be stored whole, nothing of it stays on the disk.
[[nodiscard]] int vdrive_file_store(vdrive &drive, const vdrive_file &file);
