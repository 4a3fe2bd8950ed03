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

// The folder of the machine's own files, which is also the current one.
const test_folder &fuzz_folder();

// Empties the scratch tree, a few folders below the machine's own, and makes its deepest folder the current one. An
// input that a name in it may climb out of, or that names an absolute path, is refused: a target that runs typed
// names and paths is given only those inputs that stay in the tree.
constexpr int fuzz_scratch_depth = 3;
void fuzz_enter_scratch();
bool fuzz_stays_in_scratch(byte_view input);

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
// When two bytes are left over, they cut the file short (up to $7FFF, in 32768ths of its length) or grow it (from
// $8000, by that many bytes less $8000, which repeat its start).
byte_vector fuzz_damage(const std::vector<fuzz_original> &originals, byte_view input);
// Besides damage, each file is cut to half and grown by a byte for every 256, which for a disk is its error
// information.
fuzz_inputs fuzz_damage_seeds(const std::vector<fuzz_original> &originals);

// A file of any length up to the most, made from a sound one that repeats as often as it takes. The input's first three
// bytes give the length; each three after them name an offset (from the end when its top bit is set) and the byte to
// store there.
byte_vector fuzz_resize(const byte_vector &original, byte_view input, size_t most_bytes);
byte_vector fuzz_resize_seed(size_t length); // with a few bytes changed

fuzz_inputs fuzz_inputs_of(const std::vector<std::string> &texts);
