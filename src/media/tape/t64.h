// T64 archives: whole program files with their load addresses, behind a directory. They are only ever read.
#pragma once

#include "core/zfile.h"
#include "media/tape/tape_file_record.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

struct t64_entry {
    tape_file_record record;
    bool is_normal_file = false;
    uint32_t offset = 0; // of the data in the archive
};

struct t64 {
    zfile file;
    std::string tape_name;
    std::vector<t64_entry> entries;
    int current_file = -1;
    unsigned read_position = 0;
};

std::unique_ptr<t64> t64_open(const std::string &name);

// Of the bytes of a file that begins as a T64 file: what keeps it from opening as one, in words that follow its name.
std::optional<std::string> t64_fault(std::span<const uint8_t> bytes);

// These work as their namesakes in tape_image.h.
[[nodiscard]] int t64_seek_next_file(t64 &archive, bool wrap);
[[nodiscard]] int t64_seek_to_file(t64 &archive, unsigned index);
[[nodiscard]] int t64_read(t64 &archive, std::span<uint8_t> buffer);
std::optional<tape_file_record> t64_get_current_file_record(const t64 &archive);
