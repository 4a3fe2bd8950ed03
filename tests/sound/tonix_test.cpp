/*
 * Tests an emulated SID chip through its registers, its snapshots and its sound. Register tests
 * build a chip from a list of writes, clock it and read voice 3 back. Filter and sampling tests
 * record about a quarter of a second and compare the amplitudes of single frequencies in it.
 * Faster ways of computing, such as many cycles at once, idle shortcuts, vector kernels and tables
 * designed on several threads, run beside a plain reference and must match it exactly. The random
 * generators have fixed seeds, so a failing round can be repeated.
 */
#include "sound/signal.h"
#include "sound/tonix/chip.h"
#include "sound/tonix/fir.h"
#include "sound/tonix/sampler.h"
#include "support/vector_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

namespace
{

// Chip cycles in a second, which turn register values into hertz: a voice's pitch is its 16-bit
// frequency times this clock over 2^24.
constexpr int pal_clock = 985248;
// Offset of the third voice's block of registers. The tests favour this voice because OSC3 and
// ENV3 let them read its oscillator and envelope directly, without going through the sound.
constexpr int voice3 = 2 * sid_registers_per_voice;

struct register_write {
    int reg;
    uint8_t value;
};

// The writes are made in the order of the list and without a cycle between them, so a register may
// be listed twice to pass through one setting on the way to another. The model is set before them.
tonix_sid chip_with(std::initializer_list<register_write> writes, tonix_chip_model model = tonix_chip_model::mos6581)
{
    tonix_sid sid;
    tonix_sid_set_chip_model(sid, model);
    for (const auto [reg, value] : writes)
        tonix_sid_write_register(sid, reg, value);
    return sid;
}

// Clocks the caller's chip one cycle at a time until ENV3 shows the level, and leaves it there, so
// that successive calls measure successive stretches. The result is 0 if the level is already
// reached. The limit of a million cycles turns a level that never comes into a failed comparison
// instead of an endless loop.
int cycles_until_env3(tonix_sid &sid, uint8_t level)
{
    int cycles = 0;
    for (; tonix_sid_read_register(sid, sid_env3) != level && cycles < 1'000'000; ++cycles)
        tonix_sid_clock(sid, 1);
    return cycles;
}

// The chip is taken by value, so one chip can be recorded several times from the same state. Half
// a second is made and the first quarter of a second dropped, which keeps the onset of the sound
// out of the measurements: at 44100 Hz about 22050 samples are made and the last 11025 or so
// returned.
sample_list record(tonix_sid sid, tonix_sampling method, int rate)
{
    tonix_sampler sampler;
    EXPECT_TRUE(tonix_sid_set_sampling_parameters(sampler, pal_clock, method, rate, -1, 0.97));
    sample_list samples(rate);
    // The buffer has room for a whole second, so it is this budget of cycles that ends the
    // recording and fixes the number of samples.
    int budget = pal_clock / 2;
    samples.resize(tonix_sid_clock_samples(sid, sampler, {samples.data(), rate, 1}, budget));
    EXPECT_NEAR(samples.size(), rate / 2, 1);
    return {samples.begin() + rate / 4, samples.end()};
}

TEST(tonix, attack_steps_follow_the_rate_table)
{
    // Cycles between two steps of the envelope for each attack setting. Three steps are timed,
    // from 27 cycles at setting 0 to 93753 at setting 15, which stays well below the limit of
    // cycles_until_env3.
    constexpr int periods[] = {9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251};
    for (int rate = 0; rate < 16; ++rate) {
        tonix_sid sid = chip_with({{voice3 + sid_attack_decay, uint8_t(rate << 4)}, {voice3 + sid_control, sid_gate}});
        EXPECT_EQ(cycles_until_env3(sid, 3), 3 * periods[rate]) << rate;
    }
}

TEST(tonix, the_envelope_falls_ever_more_slowly_and_holds_at_sustain_and_zero)
{
    tonix_sid sid = chip_with({{voice3 + sid_sustain_release, 0xa0}, {voice3 + sid_control, sid_gate}});
    // Attack setting 0 climbs one level in 9 cycles, so the peak comes after 2295.
    EXPECT_EQ(cycles_until_env3(sid, 0xff), 255 * 9);
    tonix_sid_clock(sid, 9000);
    // The sustain nibble is doubled into a level, 0xa into 0xaa. The decay to it takes 85 steps,
    // far less than the 9000 cycles run, so this also shows that the level is held.
    EXPECT_EQ(tonix_sid_read_register(sid, sid_env3), 0xaa);

    tonix_sid_write_register(sid, voice3 + sid_control, 0);
    int level = 0xaa;
    // Each pair is a level at which the divider changes and the divider in force on the way down
    // to it. From 0xaa to 0x5d are 77 steps of 9 cycles, 693 in all; from 0x5d to 0x36 are 39
    // steps of 18 cycles, 702 in all.
    for (const auto &[next, divider] : {std::pair{0x5d, 1}, {0x36, 2}, {0x1a, 4}, {0x0e, 8}, {0x06, 16}, {0, 30}}) {
        EXPECT_EQ(cycles_until_env3(sid, uint8_t(next)), (level - next) * divider * 9) << next;
        level = next;
    }
    // Further release must leave the counter at zero and not wrap it round to 0xff.
    tonix_sid_clock(sid, 5000);
    EXPECT_EQ(tonix_sid_read_register(sid, sid_env3), 0);
}

TEST(tonix, a_period_set_below_the_rate_counter_is_met_only_after_a_wrap)
{
    // Release setting 15 has a period of 31251 cycles, so the rate counter simply runs up to 100
    // before the gate opens.
    tonix_sid sid = chip_with({{voice3 + sid_sustain_release, 0x0f}});
    tonix_sid_clock(sid, 100);
    tonix_sid_write_register(sid, voice3 + sid_control, sid_gate);
    // The gate brings in the attack period of 9, which the counter at 100 has already passed. The
    // counter is compared for equality, so it must first run through its 15 bits: 32767 - 100 + 9
    // = 32676 cycles to the first step.
    EXPECT_EQ(cycles_until_env3(sid, 1), 0x7fff - 100 + 9);
}

TEST(tonix, many_cycles_at_once_equal_single_cycles)
{
    std::mt19937 random{1};
    tonix_sid stepped;
    tonix_sid skipped;
    for (int round = 0; round < 4000; ++round) {
        // Only voice registers are written, since the registers from sid_cutoff_low on have no
        // part in the state compared below.
        const int reg = random() % sid_cutoff_low;
        const bool is_control = reg % sid_registers_per_voice == sid_control;
        // Now and then the test bit, which refills the noise register that combined waveforms empty.
        const bool may_test = !is_control || random() % 8 == 0;
        const auto value = static_cast<uint8_t>(random() & (may_test ? 0xff : ~sid_test));
        tonix_sid_write_register(stepped, reg, value);
        tonix_sid_write_register(skipped, reg, value);
        // The chips are not reset between rounds, so the stretches start from whatever phases,
        // counters and envelope levels the earlier rounds have left.
        const int cycles = 1 + random() % 600;
        for (int i = 0; i < cycles; ++i)
            tonix_sid_clock_one(stepped);
        tonix_sid_clock(skipped, cycles);

        sid_snapshot_state a, b;
        tonix_sid_read_state(stepped, a);
        tonix_sid_read_state(skipped, b);
        ASSERT_EQ(std::tie(a.accumulator, a.shift_register, a.rate_counter, a.envelope_counter, a.registers),
                  std::tie(b.accumulator, b.shift_register, b.rate_counter, b.envelope_counter, b.registers))
            << round;
    }
}

// Everything the chip holds that a later cycle or a snapshot can see.
auto inner_state(const tonix_sid &sid)
{
    sid_snapshot_state state;
    tonix_sid_read_state(sid, state);
    // The filters and the rising bits are taken from the chip itself and set beside the snapshot's
    // fields, so that a difference in them shows even before it reaches a sample.
    std::array<int64_t, 7> filters{
        sid.filter.high_pass,         sid.filter.band_pass,          sid.filter.low_pass,       sid.filter.unfiltered,
        sid.external_filter.low_pass, sid.external_filter.high_pass, sid.external_filter.output};
    std::array<bool, sid_voice_count> rising{};
    for (int voice = 0; voice < sid_voice_count; ++voice)
        rising[voice] = sid.voices[voice].wave.msb_rising;
    return std::tuple{state.registers,
                      state.bus_value,
                      state.bus_value_lifetime,
                      state.accumulator,
                      state.shift_register,
                      state.rate_counter,
                      state.rate_period,
                      state.exponential_counter,
                      state.exponential_period,
                      state.envelope_counter,
                      state.envelope_state,
                      state.hold_zero,
                      filters,
                      rising};
}

// Idle voices and filters are reckoned in a few steps, and the samples of a still chip all at once; they must end
// exactly where the long way ends, whatever a snapshot left in the dividers, and the chips must sound the same and read
// the same at every point on the way.
TEST(tonix, idle_shortcuts_change_no_sample_read_or_state)
{
    std::mt19937 random{7};
    // Each value is drawn once and given to both chips. A draw made for only one of them would
    // make their inputs differ and the comparison worthless.
    const auto below = [&](unsigned limit) { return static_cast<unsigned>(random() % limit); };
    const std::pair<tonix_chip_model, tonix_sampling> cases[] = {
        {tonix_chip_model::mos6581, tonix_sampling::fast},
        {tonix_chip_model::mos8580, tonix_sampling::fast},
        {tonix_chip_model::mos6581, tonix_sampling::interpolating},
        {tonix_chip_model::mos6581, tonix_sampling::resampling},
        {tonix_chip_model::mos8580, tonix_sampling::fast_resampling},
    };
    for (const auto &[model, method] : cases) {
        tonix_sid shortcut;
        tonix_sid_set_chip_model(shortcut, model);
        // Copied after the model is set, so that the two chips start equal and differ only in the
        // switch below.
        tonix_sid long_way = shortcut;
        long_way.idle_shortcuts = false;
        // These count how often the chip was seen in a state that allows a shortcut. Without them
        // the test would still pass if the random settings stopped producing idle chips.
        int held = 0, filter_at_rest = 0, settled = 0, still = 0;
        tonix_sampler samplers[2];
        for (tonix_sampler &sampler : samplers)
            ASSERT_TRUE(tonix_sid_set_sampling_parameters(sampler, pal_clock, method, 44100, -1, 1));

        for (int round = 0; round < 1000; ++round) {
            for (int writes = below(4); writes > 0; --writes) {
                // Mostly gates off and quiet settings, so that the chip falls idle.
                const int reg = static_cast<int>(below(sid_mode_volume + 1));
                auto value = static_cast<uint8_t>(random());
                // The gate bit is cleared in two of three control writes; the other bits stay
                // random.
                if (reg % sid_registers_per_voice == sid_control && reg < sid_cutoff_low && below(3) != 0)
                    value &= ~sid_gate;
                if (reg == sid_resonance_routing && below(2) != 0)
                    value &= 0xf0;
                // Half of the writes to either frequency register are zero, because an oscillator
                // stands still only when both of its frequency bytes are.
                if (reg % sid_registers_per_voice <= sid_frequency_high && reg < sid_cutoff_low && below(2) != 0)
                    value = 0;
                tonix_sid_write_register(shortcut, reg, value);
                tonix_sid_write_register(long_way, reg, value);
            }
            if (below(6) == 0) {
                // A tune that stops: every oscillator comes to a halt, every gate closes and the filter is fed nothing.
                for (int voice = 0; voice < sid_voice_count; ++voice) {
                    for (const int reg : {sid_frequency_low, sid_frequency_high, sid_control}) {
                        const int at = voice * sid_registers_per_voice + reg;
                        const auto value = static_cast<uint8_t>(reg == sid_control ? random() & ~sid_gate : 0);
                        tonix_sid_write_register(shortcut, at, value);
                        tonix_sid_write_register(long_way, at, value);
                    }
                }
                // The low nibble routes the voices into the filter and the high one is resonance,
                // so this cuts off the input and still varies the resonance.
                const auto unrouted = static_cast<uint8_t>(random() & 0xf0);
                tonix_sid_write_register(shortcut, sid_resonance_routing, unrouted);
                tonix_sid_write_register(long_way, sid_resonance_routing, unrouted);
                if (below(2) == 0) {
                    // Volume zero, with the filter mode bits left random.
                    const auto muted = static_cast<uint8_t>(random() & 0xf0);
                    tonix_sid_write_register(shortcut, sid_mode_volume, muted);
                    tonix_sid_write_register(long_way, sid_mode_volume, muted);
                }
            }
            if (below(8) == 0) {
                // A snapshot may hold any divider, above its period too.
                sid_snapshot_state state;
                // One chip's state is read, altered and written to both. This relies on the two
                // being equal here, which the comparison at the end of the previous round and the
                // equal writes since then ensure.
                tonix_sid_read_state(shortcut, state);
                const int voice = static_cast<int>(below(sid_voice_count));
                state.exponential_counter[voice] = static_cast<uint16_t>(random());
                // Half of the periods are 1 to 40, short enough to be met often; the others may be
                // anything in 16 bits, including values that the chip would not reach by itself.
                state.exponential_period[voice] = static_cast<uint16_t>(below(2) ? 1 + below(40) : random());
                state.rate_counter[voice] = static_cast<uint16_t>(random());
                state.envelope_counter[voice] = static_cast<uint8_t>(below(2) ? 0 : random());
                state.envelope_state[voice] = static_cast<uint8_t>(below(3));
                state.hold_zero[voice] = below(4) != 0;
                tonix_sid_write_state(shortcut, state);
                tonix_sid_write_state(long_way, state);
            }

            // One stretch in four may last up to 400,000 cycles, which gives envelopes and filters
            // time to come to rest; the others stay short so that many different settings are met.
            const unsigned stretch = below(4) == 0 ? below(400'000) : below(3000);
            const bool sampled = below(2) == 0;
            for (unsigned done = 0; done < stretch;) {
                // Mostly short steps, so that the chips are compared at many points, with now and
                // then a long one that a shortcut can cross at once.
                const int cycles = static_cast<int>(below(8) == 0 ? 1 + below(2000) : 1 + below(40));
                // A random voice is asked before the chips are clocked, so the count is of states
                // from which the next step starts.
                held += tonix_envelope_is_held(shortcut.voices[below(sid_voice_count)].envelope);
                filter_at_rest += shortcut.filter.low_pass == 0 && shortcut.filter.band_pass == 0;
                settled +=
                    tonix_external_filter_is_settled(shortcut.external_filter, tonix_filter_output(shortcut.filter));
                still += tonix_sid_is_still(shortcut);
                if (sampled) {
                    // As the engine runs the chip: samples into a buffer that may fill before the cycles run out.
                    const int room = static_cast<int>(below(200));
                    const int budget = cycles * static_cast<int>(1 + below(40));
                    int budgets[2] = {budget, budget};
                    sample_list made[2] = {sample_list(room), sample_list(room)};
                    // Each list is cut to the number of samples made, so comparing the lists also
                    // compares how many there are.
                    made[0].resize(
                        tonix_sid_clock_samples(shortcut, samplers[0], {made[0].data(), room, 1}, budgets[0]));
                    made[1].resize(
                        tonix_sid_clock_samples(long_way, samplers[1], {made[1].data(), room, 1}, budgets[1]));
                    ASSERT_EQ(made[0], made[1]) << round << " " << done;
                    // Equal samples are not enough: the cycles left over and the sampler's place
                    // between two samples decide where the next call goes on.
                    ASSERT_EQ(budgets[0], budgets[1]);
                    ASSERT_EQ(samplers[0].offset, samplers[1].offset);
                    ASSERT_EQ(samplers[0].previous, samplers[1].previous);
                    // The extra one moves the loop on even when a full buffer has let no cycle
                    // pass.
                    done += static_cast<unsigned>(budget - budgets[0] + 1);
                } else {
                    tonix_sid_clock(shortcut, cycles);
                    tonix_sid_clock(long_way, cycles);
                    done += static_cast<unsigned>(cycles);
                    ASSERT_EQ(tonix_sid_output(shortcut), tonix_sid_output(long_way)) << round << " " << done;
                }
                ASSERT_EQ(tonix_sid_read_register(shortcut, sid_osc3), tonix_sid_read_register(long_way, sid_osc3));
                ASSERT_EQ(tonix_sid_read_register(shortcut, sid_env3), tonix_sid_read_register(long_way, sid_env3));
            }
            ASSERT_EQ(inner_state(shortcut), inner_state(long_way)) << round;
            // A resampler's later samples are made from the outputs that it keeps.
            ASSERT_EQ(samplers[0].ring_index, samplers[1].ring_index) << round;
            ASSERT_EQ(samplers[0].ring, samplers[1].ring) << round;
        }
        // Each shortcut was taken often enough to be tried.
        EXPECT_GT(held, 1000);
        // Each limit is reached over the 1000 rounds of one pair of model and sampling method, as
        // the counts start afresh for every case.
        EXPECT_GT(filter_at_rest, 1000);
        EXPECT_GT(settled, 1000);
        EXPECT_GT(still, 100);
    }
}

TEST(tonix, osc3_shows_the_plain_waveforms_with_ring_modulation_and_sync)
{
    // Voice 3 advances by one OSC3 step in 16 cycles. Voice 2's top bit rises after 256 cycles, and again every 512.
    const struct {
        uint8_t control;
        int cycles;
        uint8_t osc3;
    } cases[] = {
        {0x20, 0x430, 0x43}, {0x10, 0x430, 0x86}, {0x10, 0xc00, 0x7f}, {0x40, 0x7f0, 0x00}, {0x40, 0x800, 0xff},
        {0x48, 0x010, 0xff}, {0x14, 0x530, 0x59}, {0x22, 0x430, 0x13}, {0x80, 0x010, 0xfe}, {0x90, 0x430, 0x00},
    };
    for (const auto &c : cases) {
        tonix_sid sid = chip_with({{sid_registers_per_voice + sid_frequency_high, 0x80},
                                   {voice3 + sid_frequency_high, 0x10},
                                   {voice3 + sid_pulse_width_high, 0x08},
                                   {voice3 + sid_control, c.control}});
        tonix_sid_clock(sid, c.cycles);
        EXPECT_EQ(tonix_sid_read_register(sid, sid_osc3), c.osc3) << std::hex << int(c.control) << " " << c.cycles;
    }
}

TEST(tonix, combined_waveforms_vary_and_are_weaker_on_the_6581)
{
    for (const uint8_t control : {0x30, 0x50, 0x60, 0x70}) {
        std::vector<int> totals;
        for (const tonix_chip_model model : {tonix_chip_model::mos6581, tonix_chip_model::mos8580}) {
            tonix_sid sid = chip_with({{voice3 + sid_frequency_high, 0x10}, {voice3 + sid_control, control}}, model);
            std::multiset<int> values;
            // 4096 cycles are exactly one turn of the oscillator at this frequency, so every phase
            // weighs the same in the totals. The multiset keeps repeated values for the sum; the
            // set made from it counts the different ones.
            for (int i = 0; i < 4096; ++i) {
                tonix_sid_clock(sid, 1);
                values.insert(tonix_sid_read_register(sid, sid_osc3));
            }
            EXPECT_GE(std::set(values.begin(), values.end()).size(), 4U) << int(control);
            totals.push_back(std::accumulate(values.begin(), values.end(), 0));
        }
        EXPECT_LT(totals[0], totals[1]) << int(control);
        EXPECT_LT(totals[1], 4096 * 100) << "a plain ramp averages 127";
    }
}

TEST(tonix, noise_with_another_waveform_stays_silent_until_the_test_bit)
{
    // Voice 3's noise shifts every 256 cycles; its pulse is high half of the time.
    constexpr uint8_t noise = sid_noise << 4;
    // Watches 64 shifts of the noise register. The two ways of advancing by one cycle are separate
    // entry points to the chip, and each has to keep emptied noise silent and bring refilled noise
    // back.
    const auto values_of_noise = [](tonix_sid &sid, bool single_cycles) {
        std::set<uint8_t> values;
        for (int i = 0; i < 64 * 256; ++i) {
            if (single_cycles)
                tonix_sid_clock_one(sid);
            else
                tonix_sid_clock(sid, 1);
            values.insert(tonix_sid_read_register(sid, sid_osc3));
        }
        return values;
    };
    for (const bool single_cycles : {false, true}) {
        for (const uint8_t other : {sid_triangle, sid_sawtooth, sid_pulse, sid_pulse | sid_sawtooth}) {
            // Noise is selected alone first and the other waveform then added, so the register is
            // emptied from a running state. The 0x2000 cycles that follow cover 32 shifts, more
            // than the register's 23 bits.
            tonix_sid sid = chip_with({{voice3 + sid_frequency_high, 0x10},
                                       {voice3 + sid_pulse_width_high, 0x08},
                                       {voice3 + sid_control, noise},
                                       {voice3 + sid_control, uint8_t(noise | other << 4)}});
            tonix_sid_clock(sid, 0x2000);
            tonix_sid_write_register(sid, voice3 + sid_control, noise);
            EXPECT_EQ(values_of_noise(sid, single_cycles), std::set<uint8_t>{0}) << int(other) << single_cycles;

            // The test bit is set and cleared with no cycle between, and that alone must be enough
            // to bring the noise back.
            tonix_sid_write_register(sid, voice3 + sid_control, noise | sid_test);
            tonix_sid_write_register(sid, voice3 + sid_control, noise);
            EXPECT_GT(values_of_noise(sid, single_cycles).size(), 16U) << int(other) << single_cycles;
        }
    }
}

TEST(tonix, write_only_registers_read_the_last_byte_until_it_fades)
{
    tonix_sid sid = chip_with({{0x02, 0x5a}});
    // One cycle short of the 0x4000 for which the byte lasts. The read that follows must not renew
    // it, or the next cycle would not clear it.
    tonix_sid_clock(sid, 0x3fff);
    EXPECT_EQ(tonix_sid_read_register(sid, 0x1f), 0x5a);
    tonix_sid_clock_one(sid);
    EXPECT_EQ(tonix_sid_read_register(sid, 0x1f), 0);
}

TEST(tonix, cutoff_curves_pass_through_their_points)
{
    const tonix_cutoff_curve &old_curve = tonix_cutoff_curve_6581();
    EXPECT_EQ(old_curve[0], 220);
    EXPECT_NEAR(old_curve[1022], 5960, 20);
    EXPECT_EQ(old_curve[1023], 6000);
    // The 6581's curve drops from 6000 to 4600 Hz where the top bit of the cutoff changes, so only
    // the 8580's curve is checked to be rising throughout.
    EXPECT_EQ(old_curve[1024], 4600);
    EXPECT_TRUE(std::ranges::is_sorted(tonix_cutoff_curve_8580()));
    EXPECT_NEAR(tonix_cutoff_curve_8580()[2046], 12500, 10);
}

TEST(tonix, each_filter_mode_keeps_its_own_band)
{
    // A sawtooth of 440 Hz, and a cutoff of about 1600 Hz.
    for (const auto &[model, cutoff] :
         {std::pair{tonix_chip_model::mos6581, 0x60}, {tonix_chip_model::mos8580, 0x20}}) {
        const auto gains = [&](uint8_t mode, tonix_sampling method) {
            std::array<sample_list, 2> sound;
            // The same voice is recorded around the filter and then through it. Dividing the two
            // cancels the falling strengths of the sawtooth's harmonics and whatever the sampling
            // method does to them, and leaves the filter's gain.
            for (const uint8_t routing : {0, 1}) {
                sound[routing] = record(chip_with({{sid_frequency_low, 0x45},
                                                   {sid_frequency_high, 0x1d},
                                                   {sid_sustain_release, 0xf0},
                                                   {sid_control, 0x21},
                                                   {sid_cutoff_high, uint8_t(cutoff)},
                                                   {sid_resonance_routing, routing},
                                                   {sid_mode_volume, uint8_t(mode | 0x0f)}},
                                                  model),
                                        method, 44100);
            }
            const auto gain = [&](double hertz) {
                return amplitude_at(sound[1], hertz, 44100) / amplitude_at(sound[0], hertz, 44100);
            };
            // One harmonic well below the cutoff, one close to it at 1760 Hz and one well above it
            // at 7040 Hz.
            return std::array{gain(440), gain(4 * 440), gain(16 * 440)};
        };
        for (const tonix_sampling method : {tonix_sampling::fast, tonix_sampling::interpolating}) {
            const auto low = gains(sid_low_pass, method);
            EXPECT_GT(low[0], 0.9);
            EXPECT_LT(low[2], 0.08);
            const auto band = gains(sid_band_pass, method);
            EXPECT_GT(band[1], 2 * std::max(band[0], band[2]));
            const auto high = gains(sid_high_pass, method);
            EXPECT_LT(high[0], 0.1);
            EXPECT_GT(high[2], 0.8);
        }
    }
}

// Where a low-pass at this cutoff has taken 3 dB off the harmonics of a sawtooth, against the sound around the filter.
double cutoff_heard(tonix_chip_model model, unsigned cutoff, tonix_sampling method)
{
    constexpr uint8_t pitch_high = 0x20;
    // About 481 Hz, which is also the spacing of the harmonics at which the gain can be measured.
    constexpr double pitch = pitch_high * 256.0 * pal_clock / (1 << 24);
    constexpr double half_power = std::numbers::sqrt2 / 2;
    std::array<sample_list, 2> sound;
    for (const uint8_t routing : {0, 1}) {
        sound[routing] = record(chip_with({{sid_frequency_high, pitch_high},
                                           {sid_sustain_release, 0xf0},
                                           {sid_control, 0x21},
                                           {sid_cutoff_low, uint8_t(cutoff & 7)},
                                           {sid_cutoff_high, uint8_t(cutoff >> 3)},
                                           {sid_resonance_routing, routing},
                                           {sid_mode_volume, uint8_t(sid_low_pass | 0x0f)}},
                                          model),
                                method, 44100);
    }
    double below = 0;
    double gain_below = 1;
    // Walks up the harmonics, staying below half the sample rate, to the first one whose gain is
    // under 0.707. The cutoff is placed on a straight line between that harmonic and the last:
    // gains of 0.8 at 1443 Hz and 0.6 at 1924 Hz give about 1667 Hz.
    for (double hertz = pitch; hertz < 21000; hertz += pitch) {
        const double gain = amplitude_at(sound[1], hertz, 44100) / amplitude_at(sound[0], hertz, 44100);
        if (gain < half_power)
            return below + (hertz - below) * (gain_below - half_power) / (gain_below - gain);
        below = hertz;
        gain_below = gain;
    }
    // No harmonic was weakened enough; zero is far from any expected cutoff and fails the caller's
    // comparison.
    return 0;
}

TEST(tonix, the_low_pass_follows_the_cutoff_curve_of_each_model_at_every_sampling_method)
{
    // Points of the curves measured on the chips; the 8580's reaches 12 kHz and the 6581's goes higher.
    const struct {
        tonix_chip_model model;
        unsigned cutoff;
        double hertz;
    } cases[] = {
        {tonix_chip_model::mos6581, 0x300, 1600},  {tonix_chip_model::mos6581, 0x400, 4600},
        {tonix_chip_model::mos6581, 0x600, 14500}, {tonix_chip_model::mos6581, 0x7ff, 18000},
        {tonix_chip_model::mos8580, 0x100, 1600},  {tonix_chip_model::mos8580, 0x300, 4800},
        {tonix_chip_model::mos8580, 0x600, 9800},  {tonix_chip_model::mos8580, 0x7ff, 12500},
    };
    for (const auto &c : cases) {
        for (const tonix_sampling method : {tonix_sampling::fast, tonix_sampling::interpolating,
                                            tonix_sampling::resampling, tonix_sampling::fast_resampling}) {
            const double heard = cutoff_heard(c.model, c.cutoff, method);
            // A ratio gives every point the same tolerance of a tenth, 160 Hz at 1600 and 1800 Hz
            // at 18000.
            EXPECT_NEAR(heard / c.hertz, 1, 0.1) << int(c.model) << std::hex << " " << c.cutoff << " " << int(method);
            if (c.cutoff == 0x7ff) {
                EXPECT_GT(heard, 10000) << int(c.model) << " " << int(method);
            }
        }
    }
}

TEST(tonix, only_resampling_keeps_high_harmonics_from_folding_back)
{
    // The second harmonic of this sawtooth lies above half the sample rate.
    constexpr int rate = 8000;
    // About 2886 Hz. The second harmonic, 5773 Hz, is above the limit of 4000 Hz and folds back to
    // 8000 - 5773 = 2227 Hz, where the sawtooth has nothing of its own.
    constexpr double pitch = 0xc000 * double{pal_clock} / (1 << 24);
    const tonix_sid sid = chip_with(
        {{sid_frequency_high, 0xc0}, {sid_sustain_release, 0xf0}, {sid_control, 0x21}, {sid_mode_volume, 0x0f}});
    std::set<sample_list> recordings;
    for (const tonix_sampling method : {tonix_sampling::fast, tonix_sampling::interpolating, tonix_sampling::resampling,
                                        tonix_sampling::fast_resampling}) {
        const sample_list samples = record(sid, method, rate);
        const double alias = amplitude_at(samples, rate - 2 * pitch, rate) / amplitude_at(samples, pitch, rate);
        // Relies on the order of the enumerators: the two methods without a resampling filter come
        // before resampling.
        if (method < tonix_sampling::resampling)
            EXPECT_GT(alias, 0.3);
        else
            EXPECT_LT(alias, 0.002);
        recordings.insert(samples);
    }
    // Four different recordings show that no method quietly falls back on another.
    EXPECT_EQ(recordings.size(), 4U);
}

TEST(tonix, resamplers_share_a_table_and_refuse_what_does_not_fit)
{
    tonix_sampler left, right;
    ASSERT_TRUE(tonix_sid_set_sampling_parameters(left, pal_clock, tonix_sampling::resampling, 44100, 19845, 0.97));
    ASSERT_TRUE(tonix_sid_set_sampling_parameters(right, pal_clock, tonix_sampling::resampling, 44100, 19845, 0.97));
    // The pointers are compared, not the contents: equal parameters must yield one table in
    // memory.
    EXPECT_EQ(left.fir, right.fir);
    EXPECT_EQ(left.fir->length, 2771);
    EXPECT_EQ(left.fir->resolution, 16);

    EXPECT_FALSE(tonix_sid_set_sampling_parameters(left, pal_clock, tonix_sampling::resampling, 4000, 1800, 0.97));
    // A passband of 19900 Hz is above nine tenths of half the sample rate, which is 19845 Hz at
    // 44100.
    EXPECT_FALSE(tonix_sid_set_sampling_parameters(left, pal_clock, tonix_sampling::resampling, 44100, 19900, 0.97));
    // Still the cycles per sample for 44100 Hz, 22.341 in 16-bit fixed point, so the refused rate
    // of 4000 has left the sampler as it was.
    EXPECT_EQ(left.cycles_per_sample, 1464154);
}

TEST(tonix, a_state_of_all_ones_or_without_periods_is_cut_to_the_chip)
{
    sid_snapshot_state state;
    state.registers.fill(0x31);
    state.bus_value_lifetime = 0x80000000;
    state.accumulator.fill(0xffffffff);
    state.rate_counter.fill(0xffff);
    state.rate_period = {0, 0x8000, 0xffff};
    state.envelope_state.fill(0xff);
    tonix_sid sid;
    tonix_sid_write_state(sid, state);
    tonix_sid_read_state(sid, state);
    EXPECT_EQ(state.accumulator[2], 0xffffffU);
    // The periods are first cut to 15 bits, which makes 0x8000 zero, and a zero is then replaced
    // by 9, the shortest period.
    EXPECT_EQ(state.rate_period, (std::array<uint16_t, 3>{9, 9, 0x7fff}));
    EXPECT_EQ(state.exponential_period[0], 1);
    // There is nothing to compare here; the chip only has to get through these cycles from such a
    // state.
    tonix_sid_clock(sid, 100000);
}

// The products modulo 2^32, as the sum of 64-bit products would give them.
int32_t dot_product(const int16_t *taps, const int16_t *window, int count, int window_step)
{
    // A single product fits an int, at most 2^30, but 2771 of them do not fit 32 bits. The sum is
    // made in 64 bits and cut to its low 32, which is what wrapping 32-bit additions give in
    // whatever order a kernel makes them.
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += taps[i] * window[i * window_step];
    return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

// Each form of the products.
class tonix_kernel : public vector_form_test
{
protected:
    static const tonix_fir_kernel &kernel()
    {
        return GetParam() == vector_form::plain ? tonix_fir_plain_kernel() : *tonix_fir_vector_kernel();
    }
};

INSTANTIATE_TEST_SUITE_P(by, tonix_kernel, testing::Values(vector_form::plain, vector_form::avx2),
                         vector_form_test_name);

TEST_P(tonix_kernel, products_equal_wide_sums_to_the_bit)
{
    std::mt19937 random(20);
    std::uniform_int_distribution<int> any_sample(INT16_MIN, INT16_MAX);

    constexpr int longest = 2771;
    std::vector<int16_t> taps(longest), window(longest);
    for (const bool loudest : {false, true}) {
        // Sums of -32768 × -32768 are where pairs of products overflow.
        for (int i = 0; i < longest; ++i) {
            taps[i] = static_cast<int16_t>(loudest ? INT16_MIN : any_sample(random));
            window[i] = static_cast<int16_t>(loudest ? INT16_MIN : any_sample(random));
        }
        // The counts lie on and beside multiples of 16, 32 and 64, so that the remainders after
        // whole vectors are covered, as are no taps at all and the full length.
        for (const int count : {0, 1, 15, 16, 31, 32, 33, 63, 64, 65, 100, 2770, longest}) {
            const int32_t forward = dot_product(taps.data(), window.data(), count, 1);
            // The backward form is given the last sample and walks down. For a count of zero the
            // index stays at 0 instead of falling before the array.
            const int32_t backward = dot_product(taps.data(), &window[count - (count > 0)], count, -1);
            EXPECT_EQ(kernel().forward(taps.data(), window.data(), count, taps.data()), forward) << count;
            EXPECT_EQ(kernel().backward(taps.data(), &window[count - (count > 0)], count, taps.data()), backward)
                << count;
        }
    }
}

// The table as a filter designer writes it down: a Kaiser window over a sinc, one tap after another.
std::vector<int16_t> table_one_tap_at_a_time(const tonix_fir_parameters &parameters)
{
    // Sums the power series of the Bessel function, each term made from the last, until a term is
    // below a millionth of the sum. For x = 2 the terms are 1, 1, 0.25, 0.028 and so on, about
    // 2.28 in all.
    const auto bessel_i0 = [](double x) {
        double sum = 1, term = 1;
        for (int k = 1; term >= 1e-6 * sum; ++k) {
            term *= x * x / 4 / (k * k);
            sum += term;
        }
        return sum;
    };
    const double pi = std::numbers::pi;
    // The stopband lies 96.3 dB down, one step in 16 bits.
    const double attenuation = -20 * std::log10(1.0 / 65536);
    const double beta = 0.1102 * (attenuation - 8.7);
    const double pass_share = 2 * parameters.passband / parameters.sample_rate;
    // The cutoff lies midway between the edge of the passband and half the sample rate, so the
    // transition band is centred on it. With a pass share of 0.9 it is 0.95 pi.
    const double cutoff = (pass_share + 1) * pi / 2;
    // For a pass share of 0.9 this gives 123, made even as 124.
    int order = static_cast<int>((attenuation - 7.95) / (2.285 * (1 - pass_share) * pi) + 0.5);
    order += order & 1;
    const double cycles = parameters.clock_frequency / parameters.sample_rate;
    // An odd length gives the filter a middle tap. At 44100 Hz there are 22.341 cycles to a
    // sample, and 124 times that gives 2770, plus one 2771.
    const int length = (static_cast<int>(order * cycles) + 1) | 1;
    // The rows per cycle, rounded up to a power of two: 285 / 22.341 is 12.8, which gives 16 rows.
    const int resolution = 1 << static_cast<int>(std::ceil(std::log2(parameters.positions_per_sample / cycles)));
    const int half = length / 2;
    const double gain = 32768 * parameters.scale / cycles * cutoff / pi / bessel_i0(beta);

    std::vector<int16_t> taps(static_cast<size_t>(resolution) * length);
    for (int row = 0; row < resolution; ++row) {
        for (int j = -half; j <= half; ++j) {
            // Each row is the same filter moved on by a fraction of a cycle, so with 16 rows row 8
            // is half a cycle along.
            const double x = j - static_cast<double>(row) / resolution;
            const double t = x / half;
            const double wt = cutoff * x / cycles;
            const double sinc = std::abs(wt) >= 1e-6 ? std::sin(wt) / wt : 1;
            // The shift takes the first tap of every row but row 0 outside the window, where the
            // root would be of a negative number; such taps are zero.
            const double tap = std::abs(t) <= 1 ? gain * sinc * bessel_i0(beta * std::sqrt(1 - t * t)) : 0;
            // The cast cuts toward zero, so 2.6 becomes 3 but -2.6 becomes -2. The table under
            // test is compared to the byte and has to round in the same way.
            taps[static_cast<size_t>(row) * length + half + j] = static_cast<int16_t>(static_cast<int32_t>(tap + 0.5));
        }
    }
    return taps;
}

TEST(tonix, tables_are_the_same_to_the_byte_on_any_number_of_threads)
{
    const tonix_fir_parameters cases[] = {
        {pal_clock, 44100, 19845, 0.97, 51473}, // fast resampling as the machine starts it
        {pal_clock, 44100, 19845, 0.97, 285},
        {1022727, 48000, 15000, 0.9, 285},
        {pal_clock, 22050, 9922.5, 1, 285},
    };
    for (const tonix_fir_parameters &parameters : cases) {
        const std::vector<int16_t> expected = table_one_tap_at_a_time(parameters);
        const bool large = parameters.positions_per_sample > 285;
        // The large table has 4096 rows of 2771 taps, so it is tried with fewer thread counts. The
        // small ones have 8 or 16 rows, and 1000 threads are more than there are rows to share
        // out.
        for (const unsigned threads : large ? std::vector<unsigned>{0, 7} : std::vector<unsigned>{1, 3, 16, 1000}) {
            const tonix_fir fir = tonix_fir_design(parameters, threads);
            ASSERT_EQ(fir.taps.size(), expected.size()) << parameters.sample_rate;
            EXPECT_TRUE(std::ranges::equal(fir.taps, expected)) << parameters.sample_rate << " " << threads;
        }
        EXPECT_TRUE(std::ranges::equal(tonix_fir_get(parameters)->taps, expected)) << parameters.sample_rate;
    }
}

TEST(tonix, every_row_of_a_table_gives_the_product_of_its_own_taps)
{
    // The later rows are read backwards through the earlier ones that they mirror.
    const auto fir = tonix_fir_get({pal_clock, 44100, 19845, 0.97, 285});
    ASSERT_EQ(fir->resolution, 16);
    std::mt19937 random(44100);
    std::uniform_int_distribution<int> any_sample(INT16_MIN, INT16_MAX);
    std::vector<int16_t> window(fir->length);
    for (int16_t &sample : window)
        sample = static_cast<int16_t>(any_sample(random));

    for (int row = 0; row < fir->resolution; ++row) {
        const int16_t *taps = &fir->taps[static_cast<size_t>(row) * fir->length];
        // The expected value is made from the row as it stands in the table, so a row computed by
        // way of its mirror must still give exactly the same 32 bits.
        EXPECT_EQ(tonix_fir_apply(*fir, row, window.data()), dot_product(taps, window.data(), fir->length, 1)) << row;
        // A window of one sample, as a still chip leaves it.
        for (const int16_t sample : {int16_t{INT16_MIN}, int16_t{-1}, int16_t{12345}}) {
            // The constant form is given one sample instead of a window and must equal the full
            // product over a window filled with it, also where the sum wraps.
            const std::vector<int16_t> same(fir->length, sample);
            EXPECT_EQ(tonix_fir_apply_constant(*fir, row, sample), dot_product(taps, same.data(), fir->length, 1))
                << row << " " << sample;
        }
    }
}

} // namespace
