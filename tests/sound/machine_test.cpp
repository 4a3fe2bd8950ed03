// Sound from 6502 programs in the real emulator.
#include "sound/signal.h"
#include "support/machine.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace
{

// Voice 1 of the SID at that address plays a square wave.
std::string tone(const std::string &sid, const std::string &frequency)
{
    std::string source = " lda #<" + frequency + "\n sta " + sid + "\n lda #>" + frequency + "\n sta " + sid + "+1\n";
    // Register 4 comes last because its gate starts the envelope, and by then width, sustain and
    // volume are set. With $1d45 as the frequency the tone is 440 Hz, and with $3a8a, twice that,
    // 880 Hz.
    for (const auto &[reg, value] : {std::pair{"3", "$08"}, {"6", "$f0"}, {"24", "$0f"}, {"4", "$41"}})
        source += " lda #" + std::string(value) + "\n sta " + sid + "+" + reg + "\n";
    return source;
}

// Waits for about a third of a second for each step.
std::string wait(int steps)
{
    // The inner loop takes about 1284 cycles for each of 256 rounds, together 328704 cycles or
    // 0.33 s. X and Y are back at 0 after each step and need no reload. The block keeps the label
    // local, so a program can hold several waits. It changes A, X, Y and $02, and 0 steps would
    // count as 256.
    return " .(\n lda #" + std::to_string(steps) + R"(
        sta $02
        ldx #0
        ldy #0
loop    dex
        bne loop
        dey
        bne loop
        dec $02
        bne loop
        .)
)";
}

argument_list with_sound(const std::string &device, argument_list more = {})
{
    // The device options go in front, so whatever the caller adds comes after them on the command
    // line. The name out is the one that recorded reads back.
    more.insert(more.begin(), {"-sound", "-sounddev", device, "-soundarg", "out"});
    return more;
}

// A channel of the WAV file that a run wrote, without the first tenth of a second.
sample_list recorded(const test_folder &folder, int channel = 0, int channels = 1)
{
    const byte_vector file = folder.read("out");
    byte_reader in{file};
    EXPECT_TRUE(in.matches("RIFF"));
    EXPECT_EQ(in.le32(), file.size() - 8);
    in.seek(22);
    EXPECT_EQ(in.le16(), channels);
    EXPECT_EQ(in.le32(), 22050U);
    in.seek(40);
    EXPECT_EQ(in.le32(), file.size() - 44);
    // A tenth of a second is 2205 samples of two bytes for each channel. The result is shorter
    // than the recording by that much, which matters where lengths are compared.
    in.skip(2205 * 2 * channels);
    return channel_samples(in.rest(), channel, channels);
}

TEST(sound_machine, every_engine_and_sampling_method_plays_440_hz)
{
    const argument_list choices[] = {{"-sidengine", "0"}, {"-tonixsamp", "0"}, {"-tonixsamp", "1"},
                                     {"-tonixsamp", "2"}, {"-tonixsamp", "3"}, {"-sidmodel", "1"}};
    for (const argument_list &choice : choices) {
        const test_folder folder;
        run_as_kernal(folder, tone("$d400", "$1d45") + wait(3) + " STOP\n", {.options = with_sound("wav", choice)});
        EXPECT_NEAR(pitch_of(recorded(folder), 22050), 440, 0.2) << choice[0] << " " << choice[1];
    }
}

TEST(sound_machine, the_second_sid_is_the_right_channel)
{
    for (const std::string address : {"d500", "de00", "dfe0"}) {
        const test_folder folder;
        // The option takes the address as a decimal number, while the assembler source needs it in
        // hex: d500 becomes 54528.
        const std::string decimal = std::to_string(std::stoi(address, nullptr, 16));
        run_as_kernal(folder, tone("$d400", "$1d45") + tone("$" + address, "$3a8a") + wait(2) + " STOP\n",
                      {.options = with_sound("wav", {"-sidstereo", "-sidstereoaddress", decimal})});
        // The two chips play an octave apart, so swapped or mixed channels would show as a wrong
        // pitch.
        EXPECT_NEAR(pitch_of(recorded(folder, 0, 2), 22050), 440, 0.5) << address;
        EXPECT_NEAR(pitch_of(recorded(folder, 1, 2), 22050), 880, 0.5) << address;
    }
}

TEST(sound_machine, voice_3_is_read_in_the_cycle_of_the_access)
{
    // At this frequency the sawtooth's step takes 2 cycles. The reads come 4 and 12 cycles after the test bit falls.
    const test_folder folder;
    const machine_result result = run_as_kernal(folder, R"(
        lda #$80
        sta $d40f
        lda #$28
        sta $d412
        lda #$20
        sta $d412
        lda $d41b
        sta $0400
        lda $d41b
        sta $0401
        lda $d419
        sta $0402
        STOP
)",
                                                {.options = with_sound("dummy")});
    // The test bit holds the oscillator at 0 until the second store to $d412. With a step every 2
    // cycles, the reads after 4 and 12 cycles give 2 and 6. An engine that was only brought up to
    // date once a frame could not tell the two apart. The last byte is $d419, which reads as 0xff
    // here.
    EXPECT_EQ(result.bytes(0x400, 3), (byte_vector{2, 6, 0xff}));
}

TEST(sound_machine, the_dump_recorder_sees_both_writes_of_a_read_modify_write)
{
    const test_folder folder;
    run_as_kernal(folder, " lda #5\n sta $d418\n inc $d418\n" + wait(1) + " STOP\n",
                  {.options = with_sound("dummy", {"-soundrecdev", "dump", "-soundrecarg", "writes"})});
    // Each line holds the cycles since the write before, the register and the value. INC writes
    // the old 5 back in its fifth cycle and the new 6 in its sixth, hence the distances 5 and 1.
    // The first line's distance depends on the start of the program and is not compared.
    EXPECT_THAT(folder.read_text("writes"), testing::EndsWith(" 24 5\n5 24 5\n1 24 6\n"));
}

TEST(sound_machine, a_snapshot_restores_voice_3_and_keeps_the_recording)
{
    // Voice 3 plays noise under a slow attack, so both its registers are moving when the break
    // comes. The padding puts the sampling code at $f000, an address that -initbreak can name.
    // From there 256 reads of the oscillator go to $0400 and 256 of the envelope to $0500.
    const std::string program = R"(
        lda #$33
        sta $d40f
        lda #$a9
        sta $d413
        lda #$81
        sta $d412
)" + wait(1) + R"(
        jmp $f000
        .dsb $f000 - *, $ff
        ldx #0
sample  lda $d41b
        sta $0400,x
        lda $d41c
        sta $0500,x
        inx
        bne sample
)" + wait(1) + " STOP\n";

    const test_folder folder;
    const machine_result unbroken = run_as_kernal(
        folder, program, {.options = with_sound("wav", {"-initbreak", "0xf000"}), .commands = "dump \"s.snap\"\nx\n"});
    // Measured now, because the second run writes to the same file. Both runs share the folder, as
    // the second one needs the snapshot of the first.
    const size_t unbroken_length = recorded(folder).size();
    // An envelope still at 0 would make the comparison below prove little.
    ASSERT_GT(unbroken.ram[0x500], 0);

    const machine_result restored =
        run_as_kernal(folder, program, {.options = with_sound("wav"), .commands = "undump \"s.snap\"\nx\n"});
    EXPECT_EQ(restored.bytes(0x400, 0x200), unbroken.bytes(0x400, 0x200));
    // The restored run has no break. Its recording is longer by one wait, a third of a second,
    // which is the part after $f000 played a second time. A recording begun afresh by the undump
    // would be much shorter.
    EXPECT_NEAR(recorded(folder).size(), unbroken_length + 22050 / 3, 1500);
}

// The resampler's vector form and the other shortcuts, on or off or turned in the middle, record the same samples.
TEST(sound_machine, the_long_way_records_the_same_samples)
{
    const std::string program =
        tone("$d400", "$1d45") + wait(1) + " jmp $f000\n .dsb $f000 - *, $ff\n" + wait(1) + " STOP\n";
    // The first two ways keep one setting throughout. The other two start with it and turn it over
    // at the break at $f000, in the middle of the tone.
    const std::pair<const char *, const char *> ways[] = {
        {"-shortcuts", ""},
        {"+shortcuts", ""},
        {"-shortcuts", "resourceset \"Shortcuts\" \"0\"\n"},
        {"+shortcuts", "resourceset \"Shortcuts\" \"1\"\n"},
    };
    for (const char *method : {"2", "3"}) {
        byte_vector first;
        for (const auto &[start, turn] : ways) {
            SCOPED_TRACE(testing::Message() << method << ' ' << start << ' ' << turn);
            const test_folder folder;
            run_as_kernal(folder, program,
                          {.options = with_sound("wav", {"-tonixsamp", method, start, "-initbreak", "0xf000"}),
                           .commands = std::string{turn} + "x\n"});
            const byte_vector samples = folder.read("out");
            // The first way becomes the reference for the other three, anew for each method.
            if (first.empty())
                first = samples;
            // Two waits make about 14700 samples or 29400 bytes. The limit makes sure that equal
            // files are not just equally empty.
            EXPECT_GT(samples.size(), 22050u);
            EXPECT_TRUE(samples == first);
        }
    }
}

// Each once: on the terminal the log and the box are one place.
TEST(sound_machine, device_faults_are_reported_and_the_machine_runs_on)
{
    const struct {
        argument_list options;
        std::string message;
    } cases[] = {
        {with_sound("dart"), "Sound: initialization failed for device `dart'."},
        {with_sound("nosuch"), "Sound: device 'nosuch' not found or not supported."},
        {with_sound("wav", {"-soundrecdev", "wav"}), "Recording device must be different from playback device"},
        {with_sound("wav", {"-soundrecdev", "fs", "-sidstereo"}), "doesn't support current sound parameters"},
        {with_sound("wav", {"-soundrate", "8000", "-tonixsamp", "2", "-speed", "200"}), "Cannot initialize SID engine"},
    };
    for (const auto &c : cases) {
        const test_folder folder;
        const machine_result result = run_as_kernal(folder, wait(1) + " lda $d419\n sta $0400\n STOP\n",
                                                    {.options = c.options, .environment = {"SDL_AUDIODRIVER=none"}});
        EXPECT_THAT(result.err, HasSubstr(c.message));
        // The first and the last place of the message are the same only if it appears once. The
        // check before it rules out that both searches found nothing.
        EXPECT_EQ(result.err.find(c.message), result.err.rfind(c.message)) << result.err;
        // The program stores this byte after its wait, so it shows that the machine got past the
        // fault. $d419 gives 0xff even when no sound is open.
        EXPECT_EQ(result.ram[0x400], 0xff);
    }
}

// A recording that the disk has no room for, or whose folder is missing, loses what the user made: which file and why
// are told once, and the program ends with status 1.
TEST(sound_machine, a_recording_that_cannot_be_written_names_the_file_and_the_reason_and_fails_the_exit)
{
    const struct {
        argument_list options;
        const char *message;
    } cases[] = {
        {{"-sounddev", "wav", "-soundarg", "out"},
         "Sound: write to sound device failed. Cannot write `out': File too large.\n"},
        {{"-sounddev", "dummy", "-soundrecdev", "aiff", "-soundrecarg", "out"},
         "Sound: write to sound device failed. Cannot write `out': File too large.\n"},
        {{"-sounddev", "dummy", "-soundrecdev", "dump", "-soundrecarg", "out"},
         "Sound: store to sounddevice failed. Cannot write `out': File too large.\n"},
        {{"-sounddev", "dummy", "-soundrecdev", "voc", "-soundrecarg", "none/out"},
         "initialization failed for device `voc'. Cannot write `none/out': No such file or directory.\n"},
        {{"-sounddev", "iff", "-soundarg", "none/out"},
         "Sound: initialization failed for device `iff'. Cannot write `none/out': No such file or directory.\n"},
    };
    const test_folder folder;
    // 65536 register writes, then three seconds of a tone.
    const std::string stores = " ldx #0\n ldy #0\nstore stx $d418\n dex\n bne store\n dey\n bne store\n";
    // One ROM serves all the cases and is built to pass a limit of 65536 bytes in either form. The
    // dump gets a line of several bytes for each of the 65536 writes, and nine waits make three
    // seconds, about 132000 bytes of samples.
    const std::string kernal =
        folder.write("test-kernal", assemble_rom(kernal_start + stores + tone("$d400", "$1d45") + wait(9) + " STOP\n",
                                                 0xe000, 0x2000));
    for (const auto &c : cases) {
        const run_result result = run_zyn(folder, joined({"-sound", "-kernal", kernal}, c.options),
                                          {.input = "quit\n", .file_size_limit = 64 * 1024});
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        // Both the dump and the sample files go on getting data after the first failed write, yet
        // the reason may be told only once.
        EXPECT_EQ(result.err.find("Cannot write"), result.err.rfind("Cannot write")) << result.err;
    }
}

// SDL's disk driver writes what a sound card would play, at a sound card's pace. The longest buffer rides out the
// stalls of a busy host; what is still in it at the end is never played.
void expect_unbroken_playback(int channels)
{
    const test_folder folder;
    argument_list options = with_sound("dart", {"+warp", "-soundbufsize", "1000"});
    if (channels == 2)
        options.push_back("-sidstereo");
    // Twelve seconds are played, and up to one second may be left in the buffer at the end, which
    // still leaves more than the 10.1 seconds needed below. The program writes to both addresses
    // in either case, but only -sidstereo gives a second channel to check.
    const machine_result result = run_as_kernal(
        folder, tone("$d400", "$1d45") + tone("$de00", "$1d45") + wait(36) + " STOP\n",
        {.options = options, .environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder.path("played")}});

    for (int channel = 0; channel < channels; ++channel) {
        const sample_list played = channel_samples(folder.read("played"), channel, channels);
        const auto start = std::ranges::find_if(played, [](int sample) { return std::abs(sample) > 500; });
        // 222705 samples are the tenth of a second skipped next and the ten seconds measured after
        // it, so the span below stays inside the list. A recording with no tone has start at the
        // end and fails here too.
        ASSERT_GT(played.end() - start, 22050 * 101 / 10) << result.err;
        const std::vector<size_t> edges = rising_edges({start + 2205, 10 * 22050});
        EXPECT_NEAR(edges.size(), 4400, 2);
        // A period is 50.1 samples, so edges lie 50 or 51 apart. The count alone could miss a
        // short gap, but a gap inside the tone stretches or shortens one of these distances.
        for (size_t i = 1; i < edges.size(); ++i)
            ASSERT_NEAR(edges[i] - edges[i - 1], 22050 / 440.0, 1.2) << "at " << edges[i] << "\n" << result.err;
    }
}

TEST(sound_in_real_time, ten_seconds_of_mono_reach_the_sound_card_without_a_gap)
{
    expect_unbroken_playback(1);
}

TEST(sound_in_real_time, ten_seconds_of_stereo_reach_the_sound_card_without_a_gap)
{
    // Stereo needs twice the data in the same time, and each channel is checked by itself.
    expect_unbroken_playback(2);
}

} // namespace
