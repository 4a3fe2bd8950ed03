// TAP images: the pulse lengths of a cassette recording. The pulses are held in memory, and what is recorded goes
// to the file as well.
#pragma once

#include "core/zfile.h"
#include "media/tape/tape_file_record.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

constexpr unsigned tap_header_size = 20;
constexpr uint8_t tap_system_half_waves = 2;

struct tap {
    zfile file;
    host_write_hold hold; // while this program may write the file
    bool read_only = false;
    bool held_elsewhere = false; // it could be written, but another program holds it
    std::string in_use_as;       // it could be written, but this program has it already for that use
    bool header_changed = false; // the data length must be written at the close
    int write_failure = 0;       // util_failure() of the first write that failed, which its caller has told

    std::string signature;
    uint8_t version = 0;
    uint8_t system = 0;
    std::vector<uint8_t> data; // everything after the header; changed only by `tap_write`

    // The position in `data`: where the datasette's head is, and where a seek leaves the current file's leader.
    uint32_t data_offset = 0;

    int current_file = -1;
    tape_file_record current_record;
    std::optional<std::vector<uint8_t>> decoded; // the current file, once it has been read from
    bool decode_failed = false;
    std::size_t read_position = 0;

    // The datasette's, in units of 8 cycles.
    uint32_t counter_position = 0;
    uint32_t total_length = 0;
    int counter = 0; // as displayed
    int mode = 0;
};

// A file that cannot be written, or that another program holds, is opened read-only; the second says so in
// `held_elsewhere`.
std::unique_ptr<tap> tap_open(const std::string &name, bool read_only);

// Of the bytes of a file that begins as a TAP file: what keeps it from opening as one, or the pulses that its header
// counts and it lacks, in words that follow its name.
std::optional<std::string> tap_fault(std::span<const uint8_t> bytes);
[[nodiscard]] int tap_close(tap &image, std::string *why = nullptr);
[[nodiscard]] int tap_create(const std::string &name);

// Records `bytes` at `data_offset` and moves it on; the tape grows as needed. 0, or the util_failure() of the write,
// which stays in `write_failure`, and nothing has moved.
[[nodiscard]] int tap_write(tap &image, std::span<const uint8_t> bytes);

// The whole image as a file, with a true data length.
std::vector<uint8_t> tap_file_bytes(const tap &image);

// In cycles: the least and the greatest short, medium and long pulse of the KERNAL's scheme.
void tap_set_pulse_thresholds(const std::array<int, 6> &bounds);

// These work as their namesakes in tape_image.h.
void tap_seek_start(tap &image);
[[nodiscard]] int tap_seek_next_file(tap &image, bool wrap);
[[nodiscard]] int tap_seek_to_file(tap &image, unsigned index);
[[nodiscard]] int tap_read(tap &image, std::span<uint8_t> buffer);
