/*
 * Gathers the fuzz targets, keeps their files in one folder, runs lists of steps inside the
 * emulated machine and turns raw fuzz input into damaged copies of good data. fuzz_start_machine
 * must come before fuzz_run_machine, which needs the alarm made there. In a run, a posted request
 * takes one step and sets the alarm, whose handler posts the next request, until an exception
 * leaves the CPU's loop. The seed functions write the byte layouts that fuzz_damage and
 * fuzz_resize read.
 */
#include "fuzz/fuzz.h"

#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "arch/os2/ui.h"
#include "c64/maincpu.h"
#include "core/byte_reader.h"
#include "core/resources.h"
#include "core/startup/startup.h"
#include "fuzz/random_io.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace
{

// The only way out of the CPU's loop.
struct run_is_over {
};

// A view of the caller's vector, not a copy, so the steps must stay alive until fuzz_run_machine
// returns.
std::span<const std::function<void()>> steps_left;
alarm_entry *step_taken;

void take_step()
{
    if (steps_left.empty())
        throw run_is_over{};
    steps_left.front()();
    steps_left = steps_left.subspan(1);
    alarm_set(step_taken, 0);
}

// A request that was posted by a request would run in the same frame.
void post_next_step(cpu_clock, void *)
{
    // Only take_step sets the alarm again, after a further step, so a run whose steps are used up
    // leaves none pending for the next.
    alarm_unset(step_taken);
    emulation_request_post(take_step);
}

// The original, repeated as often as it takes.
void fill_from(byte_vector &bytes, size_t from, const byte_vector &original)
{
    for (size_t position = from; position < bytes.size() && !original.empty();) {
        // Each byte depends on its position alone: with 3 original bytes, position 4 gets byte 1,
        // so growth carries on the pattern instead of restarting it.
        const size_t start = position % original.size();
        const size_t count = std::min(original.size() - start, bytes.size() - position);
        std::copy_n(original.begin() + ptrdiff_t(start), count, bytes.begin() + ptrdiff_t(position));
        position += count;
    }
}

} // namespace

std::vector<fuzz_target> fuzz_targets()
{
    std::vector<fuzz_target> all;
    for (const auto &targets : {fuzz_media_targets(), fuzz_state_targets(), fuzz_text_targets()})
        all.insert(all.end(), targets.begin(), targets.end());
    return all;
}

const test_folder &fuzz_folder()
{
    static const test_folder folder;
    // Done on every call, not just the first, so any call also leaves the scratch folder.
    std::filesystem::current_path(folder.path());
    return folder;
}

void fuzz_enter_scratch()
{
    // fuzz_folder moves out of the old scratch tree before it is removed.
    std::filesystem::path path = fuzz_folder().path("scratch");
    std::filesystem::remove_all(path);
    for (int level = 0; level < fuzz_scratch_depth; level++)
        path /= "in";
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
}

// Each ".." may climb a level, and a slash that follows no part of a name starts a path of its own.
bool fuzz_stays_in_scratch(byte_view input)
{
    const std::string_view text = text_of(input);
    int climbs = 0;
    for (size_t position = 0; position < text.size(); position++) {
        const char next = position + 1 < text.size() ? text[position + 1] : 0;
        const bool after_name = position > 0 && (std::isalnum(uint8_t(text[position - 1])) ||
                                                 std::string_view{"._-"}.find(text[position - 1]) != text.npos);
        // Counts pairs of neighbouring dots over the whole text, so "..." counts as two; this may
        // overestimate the climb but does not miss a "..".
        climbs += text[position] == '.' && next == '.';
        if ((text[position] == '/' && !after_name) || climbs > fuzz_scratch_depth)
            return false;
    }
    return true;
}

void fuzz_start_machine(const argument_list &options)
{
    fuzz_folder();
    setenv("SDL_AUDIODRIVER", "none", true);

    // After a JAM, the last button lets the machine go on.
    frontend.show_message_box = [](const message_box &box) { return box.buttons.back().id; };
    frontend.monitor_read_line = [](const std::string &) { return std::optional<std::string>{"x"}; };

    // The SID player has no option for warp mode, only the setting.
    if (startup_prepare(zyn_test_arguments(options)) < 0 || resources_set_int("WarpMode", 1) < 0)
        std::abort();
    // As the window would: the reports of files that cannot be used are shown, not kept for it, run after run.
    ui_show_early_reports();
    step_taken = alarm_new(maincpu_alarm_context, "Fuzz", post_next_step);
}

argument_list fuzz_busy_roms()
{
    argument_list options{"-kernal", fuzz_folder().write("busy-kernal", random_io_rom(computer_io, 1))};
    for (const random_io_drive &drive : random_io_drives())
        options.insert(options.end(),
                       {drive.rom_option, fuzz_folder().write(drive.type, random_io_firmware(drive, 1))});
    return options;
}

void fuzz_run_machine(const std::vector<std::function<void()>> &steps)
{
    steps_left = steps;
    emulation_request_post(take_step);
    try {
        maincpu_run();
    } catch (const run_is_over &) {
    }
}

byte_vector fuzz_damage(const std::vector<fuzz_original> &originals, byte_view input)
{
    byte_reader in{input};
    const fuzz_original &original = originals[in.u8() % originals.size()];
    byte_vector bytes = original.bytes;
    // After the byte that picks the original come records of four: region, two bytes of offset,
    // new value. Two or three bytes left over change the length.
    while (in.remaining() >= 4) {
        const auto [start, size] = original.regions[in.u8() % original.regions.size()];
        const size_t offset = in.le16() % size;
        bytes[start + offset] = in.u8();
    }
    if (in.remaining() >= 2) {
        constexpr unsigned grow = 0x8000;
        const unsigned change = in.le16();
        const size_t size = bytes.size();
        // 0x4000 halves the data, 0x8000 keeps its length and 0x8100 adds 256 bytes.
        bytes.resize(change < grow ? size * change / grow : size + change - grow);
        fill_from(bytes, size, original.bytes);
    }
    return bytes;
}

fuzz_inputs fuzz_damage_seeds(const std::vector<fuzz_original> &originals)
{
    fuzz_inputs seeds;
    // The counter is also the seed's first byte, so there must be fewer than 256 originals.
    for (uint8_t number = 0; number < originals.size(); number++) {
        byte_vector seed = test_pattern(1 + 4 * 8, number);
        seed[0] = number;
        const size_t growth = 0x8000 + originals[number].bytes.size() / 256;
        // In turn: the original untouched, eight damage records, half the length, and growth by a
        // 256th.
        seeds.insert(seeds.end(),
                     {{number}, seed, {number, 0x00, 0x40}, {number, uint8_t(growth), uint8_t(growth >> 8)}});
    }
    return seeds;
}

byte_vector fuzz_resize(const byte_vector &original, byte_view input, size_t most_bytes)
{
    byte_reader in{input};
    // Read in its own statement, because the operands of | have no fixed order of evaluation.
    const size_t low = in.le16();
    const size_t length = (low | size_t(in.u8()) << 16) % (most_bytes + 1);
    byte_vector bytes(length);
    fill_from(bytes, 0, original);
    while (in.remaining() >= 3 && length > 0) {
        constexpr unsigned from_end = 0x8000;
        const unsigned offset = in.le16();
        // With the top bit set the offset counts back from the end: 0x8000 is the last byte,
        // 0x8001 the one before.
        const size_t position = offset & from_end ? length - 1 - (offset - from_end) % length : offset % length;
        bytes[position] = in.u8();
    }
    return bytes;
}

byte_vector fuzz_resize_seed(size_t length)
{
    byte_vector seed = test_pattern(3 + 3 * 4, unsigned(length));
    // Lowest byte first, as fuzz_resize reads it; the length comes out unchanged if it is no more
    // than most_bytes there.
    std::ranges::copy(std::array{uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)}, seed.begin());
    return seed;
}

fuzz_inputs fuzz_inputs_of(const std::vector<std::string> &texts)
{
    fuzz_inputs inputs;
    for (const std::string &text : texts)
        inputs.emplace_back(text.begin(), text.end());
    return inputs;
}
