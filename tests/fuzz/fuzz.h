// The drivers that feed hostile bytes to whatever reads them. scripts/fuzz runs them under libFuzzer; the tests run
// each on its seeds. A process serves one target, on one machine that it builds in a scratch folder.
#pragma once

#include "support/programs.h"

#include <functional>

using fuzz_inputs = std::vector<byte_vector>;

struct fuzz_target {
    const char *name;
    fuzz_inputs (*prepare)(); // starts the machine and makes the seeds
    void (*run)(byte_view input);
};

// In media.cpp, state.cpp and text.cpp.
std::vector<fuzz_target> fuzz_media_targets();
std::vector<fuzz_target> fuzz_state_targets();
std::vector<fuzz_target> fuzz_text_targets();
std::vector<fuzz_target> fuzz_targets();

// The scratch folder, which is also the current one.
const test_folder &fuzz_folder();

void fuzz_start_machine(const argument_list &options = {});

// Options for a KERNAL and for drive firmware that keep all chips busy.
argument_list fuzz_busy_roms();

// Resets the machine and runs it. Each step is taken at the end of a frame, and the last is followed by one more.
void fuzz_run_machine(const std::vector<std::function<void()>> &steps);

// A sound file that is too large to be mutated blindly, and the places in it that deserve damage.
struct fuzz_original {
    byte_vector bytes;
    std::vector<std::pair<size_t, size_t>> regions; // start and size
};

// The input's first byte chooses the file. Each four after it name a region, an offset in that, and the byte to store.
byte_vector fuzz_damage(const std::vector<fuzz_original> &originals, byte_view input);
fuzz_inputs fuzz_damage_seeds(const std::vector<fuzz_original> &originals);

fuzz_inputs fuzz_inputs_of(const std::vector<std::string> &texts);
