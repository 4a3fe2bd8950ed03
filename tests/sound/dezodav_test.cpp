/*
 * Tests the fast SID engine sample by sample, without the sound core or a running machine. A
 * fast_chip opens and initializes its own chip state, then applies the register writes in the
 * order given; after that a test mixes store, run and read. Waveforms and envelopes move on
 * through run, while the last byte written ages by maincpu_clock. Tests that read a value back use
 * voice 3, whose oscillator and envelope can be read, and the filter test measures the samples
 * instead.
 */
#include "core/machine_state.h"
#include "sound/engine.h"
#include "sound/signal.h"

#include <gmock/gmock.h>

#include <set>

namespace
{

constexpr int rate = 22050;
constexpr int voice3 = 2 * sid_registers_per_voice;

struct fast_chip {
    std::unique_ptr<sid_engine_state> state = dezodav_engine.open({});

    explicit fast_chip(std::initializer_list<std::pair<int, int>> writes, sid_engine_settings settings = {})
    {
        dezodav_engine.init(*state, settings, rate, 985248);
        for (const auto &[reg, value] : writes)
            store(reg, value);
    }

    void store(int reg, int value) { dezodav_engine.store(*state, reg, uint8_t(value)); }
    int read(int reg) { return dezodav_engine.read(*state, reg); }

    sample_list run(int count)
    {
        sample_list samples(count);
        int no_budget = 0;
        dezodav_engine.generate_samples(*state, {samples.data(), count, 1}, no_budget);
        return samples;
    }

    // Reads after every single sample. At frequency 0x0100 a period is about 1467 samples, so 2000
    // of them cover the whole waveform.
    std::set<int> osc3_values()
    {
        std::set<int> values;
        for (int i = 0; i < 2000; ++i) {
            run(1);
            values.insert(read(sid_osc3));
        }
        return values;
    }
};

TEST(dezodav, the_envelope_rises_in_2_ms_settles_at_sustain_and_dies_away)
{
    fast_chip chip{{{voice3 + sid_sustain_release, 0x80}, {voice3 + sid_control, sid_gate}}};
    // 46 samples are 2.09 ms and 47 are 2.13 ms. Sustain 8 then stands for 0x88, and 136 / 255 is
    // 53%, the 5x% of the dump, where voice 3 is V2 because the count starts at 0.
    chip.run(46);
    EXPECT_LT(chip.read(sid_env3), 0xff);
    chip.run(1);
    EXPECT_EQ(chip.read(sid_env3), 0xff);
    chip.run(200);
    EXPECT_NEAR(chip.read(sid_env3), 0x88, 3);
    EXPECT_THAT(dezodav_engine.dump_state(*chip.state), testing::ContainsRegex(R"(#SID: V2: e= 5.\..%\(S\))"));
    chip.store(voice3 + sid_control, 0);
    chip.run(200);
    EXPECT_EQ(chip.read(sid_env3), 0);
}

TEST(dezodav, noise_mixed_with_another_waveform_stays_silent_until_the_test_bit)
{
    fast_chip chip{{{voice3 + sid_frequency_high, 0x20}}};
    // One chip goes through all the steps, so their order matters: noise with triangle (0x90)
    // empties the noise generator, noise alone stays silent after it, and only the test bit (0x88)
    // fills it again.
    for (const auto &[control, varies] :
         {std::pair{0x80, true}, {0x90, false}, {0x80, false}, {0x88, false}, {0x80, true}}) {
        chip.store(voice3 + sid_control, control);
        EXPECT_EQ(chip.osc3_values().size() > 100, varies) << control;
    }
}

TEST(dezodav, pulse_with_triangle_differs_between_the_chips)
{
    fast_chip old_chip{{{voice3 + sid_frequency_high, 0x01}, {voice3 + sid_control, 0x50}}};
    fast_chip new_chip{{{voice3 + sid_frequency_high, 0x01}, {voice3 + sid_control, 0x50}}, {.model = sid_model_8580}};
    EXPECT_GT(old_chip.osc3_values().size(), 4U);
    EXPECT_NE(old_chip.osc3_values(), new_chip.osc3_values());
}

TEST(dezodav, a_routed_voice_is_shaped_by_the_filter_unless_filters_are_off)
{
    const auto levels = [](int mode, int filters) {
        fast_chip chip{{{sid_frequency_low, 0x45},
                        {sid_frequency_high, 0x1d},
                        {sid_sustain_release, 0xf0},
                        {sid_control, 0x21},
                        {sid_cutoff_high, 0x40},
                        {sid_resonance_routing, 1},
                        {sid_mode_volume, mode | 0x0f}},
                       {.filters = filters}};
        const sample_list samples = chip.run(8000);
        return std::array{amplitude_at(samples, 440, rate), amplitude_at(samples, 16 * 440, rate)};
    };
    const auto plain = levels(sid_low_pass, 0);
    // The 16th harmonic of a sawtooth has 1/16 of the strength of the fundamental. The low pass
    // must keep most of the one and remove the other; with no filter mode chosen, a routed voice
    // is not heard at all.
    EXPECT_NEAR(plain[0] / plain[1], 16, 2);
    const auto low = levels(sid_low_pass, 1);
    EXPECT_GT(low[0], plain[0] / 2);
    EXPECT_LT(low[1], plain[1] / 10);
    EXPECT_LT(levels(0, 1)[0], 1);
}

TEST(dezodav, the_last_byte_written_fades_a_bit_every_13_cycles)
{
    maincpu_clock = 1000;
    fast_chip chip{{{0x00, 0xff}}};
    // The lowest bit goes first. The byte is whole up to 13 cycles, loses a bit at 14 and another
    // at 27 = 2 * 13 + 1. At 104 = 8 * 13 the top bit is still there, and one cycle later nothing
    // is.
    for (const auto &[cycles, value] : {std::pair{13, 0xff}, {14, 0xfe}, {27, 0xfc}, {104, 0x80}, {105, 0}}) {
        maincpu_clock = 1000 + cycles;
        EXPECT_EQ(chip.read(0x00), value) << cycles;
    }
}

} // namespace
