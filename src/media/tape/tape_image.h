// One handle for both kinds of tape image, and the operations on their files.
#pragma once

#include "media/tape/t64.h"
#include "media/tape/tap.h"

// Snapshots hold these numbers.
enum class tape_image_type { t64, tap };

struct tape_image {
    std::string name;
    bool read_only = false; // a T64 always is
    tape_image_type type = tape_image_type::t64;

    // The one that `type` names is set.
    std::unique_ptr<t64> archive;
    std::unique_ptr<tap> recording;
};

// What keeps a file that begins as a T64 or TAP file from being used as one, in words that follow its name: that it
// does not open, or that it lacks pulses that its header counts. Nothing for a file of another kind, or one that
// cannot be read.
std::optional<std::string> tape_image_fault(const std::string &name);

// Null if the file is neither a T64 nor a TAP. No file is current after the open.
std::unique_ptr<tape_image> tape_image_open(const std::string &name, bool read_only);

// Fails when a recording could not be written or packed back; `why` then says why, in words that follow the name.
[[nodiscard]] int tape_image_close(tape_image &image, std::string *why = nullptr);

// Steps to the next file; with `wrap`, from the last one to the first. Its index, or -1.
[[nodiscard]] int tape_image_seek_next_file(tape_image &image, bool wrap);

// 0 or -1. The index counts from 0.
[[nodiscard]] int tape_image_seek_to_file(tape_image &image, unsigned index);

// Selects entry 0 of a T64. Rewinds a TAP, which then has no current file.
void tape_image_seek_start(tape_image &image);

// Reads on in the current file: the count, or -1. At the end of the file a T64 gives -1 and a TAP 0.
[[nodiscard]] int tape_image_read(tape_image &image, std::span<uint8_t> buffer);

std::optional<tape_file_record> tape_image_get_current_file_record(const tape_image &image);

// The tape's name in a listing.
std::string tape_image_copy_name(const tape_image &image);
