// The sound core against a real-time device whose buffer the test fills and drains.
#include "core/machine_state.h"
#include "core/resources.h"
#include "sound/device.h"
#include "sound/sid.h"
#include "sound/signal.h"
#include "sound/sound.h"
#include "support/files.h"

#include <gtest/gtest.h>

namespace
{

// At 985248 cycles a second, a frame makes 22050 * 19656 / 985248, or about 440 samples, and 512
// is the next power of two. A buffer of 400 ms is 8820 samples, which takes 18 fragments.
constexpr int cycles_per_frame = 19656;
constexpr int fragment = 512;
constexpr int card_size = 18 * fragment;

struct fake_card {
    sound_format format;
    int opens = 0;
    // The free room in samples that the core is told. Writes do not lower it, so the fill stays
    // where a test puts it.
    int space = 2 * fragment;
    sample_list received;
} card;

constexpr sound_device card_device{
    .name = "card",
    .init =
        [](const std::string &, sound_format &format) {
            card.format = format;
            ++card.opens;
            return 0;
        },
    .write =
        [](std::span<const int16_t> samples) {
            card.received.insert(card.received.end(), samples.begin(), samples.end());
            return 0;
        },
    .bufferspace = [] { return card.space; },
    .fades = true,
};

struct sound_core : testing::Test {
    test_folder folder;

    // The card, the clock and the speed start afresh for each test, whatever the one before left.
    sound_core()
    {
        card = {};
        maincpu_clock = 0;
        melo_mode = true; // errors go to the log, not to a message box
        resources_init("C64");
        EXPECT_EQ(sound_resources_init(), 0);
        EXPECT_EQ(sid_resources_init(), 0);
        EXPECT_EQ(resources_set_defaults(), 0);
        EXPECT_EQ(clock_guard_init(maincpu_clock_guard, maincpu_clock, clock_guard_cpu_limit), 0);
        clock_guard_set_base(maincpu_clock_guard, cycles_per_frame);
        // The device is registered before the setting names it, because sound cannot open a name
        // that has no device behind it.
        sound_register_device(card_device);
        EXPECT_EQ(resources_set_string("SoundDeviceName", card_device.name), 0);
        sound_init(985248, cycles_per_frame);
        sound_set_relative_speed(100);
    }

    ~sound_core() override { sound_close(); }

    static void set(const char *name, int value) { ASSERT_EQ(resources_set_int(name, value), 0); }

    static void play_440_hz()
    {
        // 0x1d45 is 7493, and 7493 * 985248 / 2^24 is 440 Hz. The pulse width 0x800 is half of
        // 4096, which makes a square wave. The gate in register 4 comes last, when sustain and
        // volume are in place.
        for (const auto &[reg, value] : {std::pair{0, 0x45}, {1, 0x1d}, {3, 8}, {6, 0xf0}, {24, 15}, {4, 0x41}})
            sound_store(reg, uint8_t(value), 0);
    }

    // Returns the samples that the card got in that time.
    static sample_list run_frames(int frames, int speed = 100)
    {
        // Emptied first, so that the result holds this run alone. The caller gets a copy, which
        // later runs do not change.
        card.received.clear();
        for (int i = 0; i < frames; ++i) {
            maincpu_clock += cycles_per_frame;
            sound_flush(speed);
        }
        return card.received;
    }
};

// A rate or a length out of range opens with the default one, and the rate that opened is the setting's.
TEST_F(sound_core, fragments_hold_a_frame_and_settings_out_of_range_open_at_the_defaults)
{
    // The settings accept numbers that are out of range, as set expects 0 for these too; the
    // defaults come in when the device opens. At 96000 a frame is about 1915 samples, hence
    // fragments of 2048, and even 1 ms gets three of them.
    const struct {
        int rate;
        int milliseconds;
        sound_format format;
    } cases[] = {
        {22050, 400, {22050, 512, 18, 1}}, {96000, 1, {96000, 2048, 3, 1}}, {8000, 1000, {8000, 256, 32, 1}},
        {7999, 1001, {22050, 512, 18, 1}}, {96001, 0, {22050, 512, 18, 1}}, {-5, -5, {22050, 512, 18, 1}},
    };
    for (const auto &c : cases) {
        set("SoundSampleRate", c.rate);
        set("SoundBufferSize", c.milliseconds);
        run_frames(1);
        EXPECT_EQ(card.format, c.format) << c.rate;
        EXPECT_EQ(resources_get_int("SoundSampleRate"), c.format.rate);
    }
}

TEST_F(sound_core, double_speed_halves_the_samples_without_a_reopen)
{
    set("SoundSpeedAdjustment", 2);
    for (const int engine : {0, 1}) {
        set("SidEngine", engine);
        sound_set_relative_speed(100);
        run_frames(1);
        play_440_hz();
        const int opens = card.opens;
        sound_set_relative_speed(200);
        // These ten frames let the change of speed pass. The next hundred make 100 * 440 / 2 =
        // 22000 samples, give or take the fragment that is not yet full.
        run_frames(10, 200);
        const sample_list samples = run_frames(100, 200);
        EXPECT_NEAR(samples.size(), 22000, fragment);
        EXPECT_NEAR(pitch_of(samples, 22050), engine == 0 ? 440 : 880, 1) << "only the fast engine keeps the pitch";
        EXPECT_EQ(card.opens, opens);
    }
}

TEST_F(sound_core, each_kind_of_speed_adjustment_answers_the_fill_in_its_own_way)
{
    set("SidEngine", 0);
    const auto samples_per_frame = [](int mode, int free_fragments, int frames) {
        set("SoundSpeedAdjustment", mode);
        card.space = free_fragments * fragment;
        run_frames(3);
        return static_cast<double>(run_frames(frames).size()) / frames;
    };
    // With 14 of 18 fragments free, 4 are filled and the formula counts one more: 440 / 0.933 is
    // about 471 samples a frame. With 2 free it is 440 / 1.013, about 434. A fuller buffer thus
    // gets fewer samples, while mode 2 ignores the fill.
    EXPECT_NEAR(samples_per_frame(0, 14, 300), 440 / (0.9 + 0.12 * 5 / 18), 3);
    EXPECT_NEAR(samples_per_frame(0, 2, 300), 440 / (0.9 + 0.12 * 17 / 18), 3);
    EXPECT_NEAR(samples_per_frame(2, 14, 300), 440, 3);

    // Adjusting makes more and more samples for as long as the buffer stays low.
    EXPECT_GT(samples_per_frame(1, 14, 15), 800);
}

TEST_F(sound_core, the_pacer_learns_the_room_left_in_the_device)
{
    card.space = 4 * fragment;
    run_frames(1);
    maincpu_clock += 2 * cycles_per_frame;
    // Two frames make 880 samples, of which one fragment is written and 368 wait. The card reports
    // 4 free fragments, and the one just written has to come off: (1536 - 368) / 22050 is about 53
    // ms.
    constexpr int left_over = 2 * 440 - fragment;
    EXPECT_NEAR(sound_flush(100), (3.0 * fragment - left_over) / 22050, 0.0002);
}

TEST_F(sound_core, oversampled_frames_that_the_device_cannot_take_yet_keep_their_pitch)
{
    set("SidEngine", 0);
    set("SoundOversample", 2);
    set("SoundSpeedAdjustment", 2);
    play_440_hz();
    run_frames(2);
    // With no room, eight frames of samples pile up in the core and come out together once there
    // is space. Samples that were lost or reduced twice on the way would shift the pitch.
    card.space = 0;
    EXPECT_TRUE(run_frames(8).empty());
    card.space = 12 * fragment;
    EXPECT_NEAR(pitch_of(run_frames(1), 22050), 440, 2);
}

TEST_F(sound_core, a_drained_device_is_refilled_and_pauses_sound_when_it_keeps_draining)
{
    run_frames(3);
    // One fragment is left to play, so the core fills the other 17 in a single frame: 17 * 512 =
    // 8704 samples.
    card.space = card_size - fragment;
    EXPECT_EQ(run_frames(1).size(), size_t{card_size - fragment});

    set("SoundSuspendTime", 5);
    run_frames(10);
    EXPECT_TRUE(run_frames(5).empty());
    EXPECT_EQ(sound_read(sid_osc3, 0), -1);
    // A pause closes sound, so reads give -1, but it leaves the setting at 1. A device that fails
    // sets it to 0.
    EXPECT_EQ(resources_get_int("Sound"), 1);
}

TEST_F(sound_core, warp_mode_fades_out_and_writes_nothing_until_it_ends)
{
    play_440_hz();
    const int last = run_frames(20).back();
    ASSERT_GT(std::abs(last), 1000);
    // The fade is written inside sound_set_warp_mode, so the card is emptied just before. It is
    // one fragment that falls in a straight line from the last sample: at 256 of 512, half is
    // left.
    card.received.clear();
    sound_set_warp_mode(true);
    ASSERT_EQ(card.received.size(), size_t{fragment});
    EXPECT_EQ(card.received.front(), last);
    EXPECT_EQ(card.received[fragment / 2], last / 2);
    EXPECT_TRUE(run_frames(200, 0).empty());
    sound_set_warp_mode(false);
    EXPECT_NEAR(pitch_of(run_frames(20), 22050), 440, 2);
}

TEST_F(sound_core, volume_is_linear)
{
    play_440_hz();
    run_frames(20);
    const double full = amplitude_at(run_frames(10), 440, 22050);
    set("SoundVolume", 75);
    // These frames are dropped, as they may still hold samples made at the old volume.
    run_frames(2);
    EXPECT_NEAR(amplitude_at(run_frames(10), 440, 22050) / full, 0.75, 0.01);
}

TEST_F(sound_core, a_store_just_behind_a_read_and_a_clock_rebase_leave_sound_running)
{
    for (const int engine : {0, 1}) {
        set("SidEngine", engine);
        run_frames(1);
        for (int i = 0; i < 500; ++i) {
            // Two cycles forward and one back put the store one cycle before the time that the
            // read has already brought the chip to.
            maincpu_clock += 2;
            ASSERT_GE(sound_read(sid_osc3, 0), 0);
            --maincpu_clock;
            sound_store(0, 0, 0);
        }

        maincpu_clock = clock_guard_cpu_limit;
        // Sound is told of the jump first, so that the skipped cycles are not turned into samples.
        // The guard then lowers the clock, and 50 frames must still give about 50 * 440 samples.
        sound_resync_clock();
        ASSERT_GT(clock_guard_prevent_overflow(maincpu_clock_guard), 0U);
        EXPECT_NEAR(run_frames(50).size(), 22050, 2 * fragment);
    }
}

TEST_F(sound_core, a_device_that_fails_switches_sound_off)
{
    // More free room than the whole buffer holds cannot be true, and the core takes it as a
    // failure of the device.
    card.space = card_size + 1;
    run_frames(3);
    EXPECT_EQ(resources_get_int("Sound"), 0);
    EXPECT_EQ(sound_read(sid_osc3, 0), -1);
}

TEST_F(sound_core, a_recording_outlives_a_reopen_of_the_playback_device)
{
    resources_set_string("SoundRecordDeviceName", "wav");
    resources_set_string("SoundRecordDeviceArg", folder.path("out.wav"));
    run_frames(50);
    set("SidEngine", 0);
    run_frames(50);
    EXPECT_EQ(card.opens, 2);

    // Without a name the recording ends at the next frame. The length at offset 40 must then be
    // the file's size less the 44 bytes of header.
    resources_set_string("SoundRecordDeviceName", "");
    run_frames(1);
    const byte_vector file = folder.read("out.wav");
    ASSERT_NEAR(file.size(), 4 * 22050, 10 * fragment);
    EXPECT_EQ(byte_reader{byte_view{file}.subspan(40)}.le32(), file.size() - 44);
}

TEST_F(sound_core, sid_settings_refuse_what_the_machine_cannot_be)
{
    EXPECT_LT(resources_set_int("SidEngine", 2), 0);
    set("SidEngine", 0);
    set("SidModel", 4);
    // Model 4 does not go with engine 0, so choosing it moves the engine setting to 1.
    EXPECT_EQ(resources_get_int("SidEngine"), 1);
    const resource_int_domain addresses = sid_stereo_addresses();
    // The chip takes 32 addresses: from 0xd7e0 it ends at 0xd7ff, while from 0xd7e1 it would reach
    // 0xd800. 0xd421 shows that an address off the 32-byte grid is accepted.
    for (const int address : {0xd400, 0xd7e1, 0xddff, 0xe000})
        EXPECT_FALSE(addresses.accepts(address)) << address;
    for (const int address : {0xd420, 0xd7e0, 0xde00, 0xdfe0, 0xd421})
        EXPECT_TRUE(addresses.accepts(address)) << address;
}

} // namespace
