/*
 * Tests tape images at two levels: the gap reader works directly on tapes in memory, and small
 * assembly programs run in the emulated machine with an image attached by `-1`. Those programs
 * leave their results in RAM or in the image, where the tests look after the run. For playback,
 * `pulse_timer` notes when the pulses come and `expect_pulses` compares them with the gaps put on
 * the tape. `with_motor_on` stops first, so `tapectrl` must press a key before `g` starts the
 * program proper.
 */
#include "media/datasette/gap_reader.h"
#include "media/tape/tap.h"
#include "support/machine.h"

#include <gmock/gmock.h>

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

using gap_list = std::vector<int64_t>;

gap_list read_all_gaps(tap &tape, tape_direction direction)
{
    // Both settings show in the expected gaps: a short byte counts eight cycles a unit plus the
    // tuning, so 0x30 gives 48 * 8 + 1 = 385, and a zero byte in version 0 gives 20000 + 1.
    gap_reader reader{.zero_gap_delay = 20000, .speed_tuning = 1};
    gap_list gaps;
    while (const int64_t gap = datasette_read_gap(reader, tape, direction))
        gaps.push_back(gap);
    return gaps;
}

TEST(tape_gaps, read_the_same_in_both_directions)
{
    // From version 1 on, a zero byte opens a four-byte record, low byte first and without the
    // tuning: 0, 0x10, 0x27, 0 is 10000 cycles. A length of zero takes the delay. For system 2,
    // version 1 gives every gap twice, but version 2 gives one gap of double length, such as 258
    // for 0x10.
    const struct {
        uint8_t version, system;
        byte_vector data;
        gap_list gaps;
    } cases[] = {
        {0, 0, {0x30, 0, 0xff}, {385, 20001, 2041}},
        {1, 0, {0, 0x10, 0x27, 0, 0x30, 0, 0, 0, 0}, {10000, 385, 20000}},
        // The zeros inside the long records lie four bytes before other records' ends.
        {1, 0, {1, 2, 3, 4, 0, 0, 1, 0, 5, 6, 7, 0, 0, 0, 1, 8, 9}, {9, 17, 25, 33, 256, 41, 49, 57, 65536, 65, 73}},
        {1, 2, {0x10, 0x20, 0x30}, {129, 129, 257, 257, 385, 385}},
        {2, 2, {0x10, 0, 0x10, 0x27, 0}, {258, 20000}},
    };
    for (const auto &each : cases) {
        tap tape{.version = each.version, .system = each.system, .data = each.data};
        EXPECT_EQ(read_all_gaps(tape, tape_direction::forward), each.gaps);
        // Starts from the end where the forward pass left the tape, so the two passes cannot
        // change places.
        EXPECT_EQ(read_all_gaps(tape, tape_direction::backward), gap_list(each.gaps.rbegin(), each.gaps.rend()));
    }
}

std::string tap_file(const byte_vector &data)
{
    // The suffix keeps the zero bytes, at which a plain literal would end. The size follows at
    // byte 16, low byte first, and the data at byte 20.
    std::string file = "C64-TAPE-RAW\x01\0\0\0"s;
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(static_cast<char>(data.size() >> shift));
    return file + std::string{text_of(data)};
}

// The machine stops at once, so that the monitor can press a key, and goes on at $E100 with the motor on.
std::string with_motor_on(const std::string &source)
{
    return " STOP\n .dsb $e100 - *, $ff\n lda #$2f\n sta $00\n lda #$17\n sta $01\n" + source;
}

// Notes a 32-bit count of cycles, from CIA 2's two timers, at each of the first pulses on CIA 1's FLAG input. The
// timers stand still while they are read, which takes the same time at every pulse.
constexpr int cycles_not_counted = 33;
// One turn of the wait loop, 4 + 2 + 3 cycles, anywhere in which a pulse may come.
constexpr int polling_jitter = 9;

// Timer B counts the underflows of timer A. Writing 0 to $DD0E stops the count and writing 1
// resumes it without a reload; from one write to the other it takes 3 * (4 + 5) + 2 + 4 = 33
// cycles. X indexes the three pages of results and is compared with `pulses`, which must therefore
// lie between 1 and 255.
std::string pulse_timer(unsigned pulses)
{
    return with_motor_on(R"(
        lda #$ff
        sta $dd04
        sta $dd05
        sta $dd06
        sta $dd07
        lda #$51
        sta $dd0f
        lda #$11
        sta $dd0e
        ldx #0
wait    lda $dc0d
        and #$10
        beq wait
        ldy #0
        sty $dd0e
        lda $dd04
        sta $4000,x
        lda $dd05
        sta $4100,x
        lda $dd06
        sta $4200,x
        iny
        sty $dd0e
        inx
        cpx #)" + std::to_string(pulses) +
                         R"(
        bne wait
        STOP
)");
}

// Each pulse must come at the sum of the gaps before it, so that an error of one cycle a gap would show.
void expect_pulses(const machine_result &result, const gap_list &gaps)
{
    const auto countdown = [&](size_t i) {
        return result.ram[0x4000 + i] | result.ram[0x4100 + i] << 8 | result.ram[0x4200 + i] << 16;
    };
    int64_t due = 0;
    // Pulse 0 is the reference, so n gaps need n + 1 noted pulses. The timers count down, hence
    // the earlier value minus the later one.
    for (size_t i = 1; i <= gaps.size(); i++) {
        due += gaps[i - 1] - cycles_not_counted;
        ASSERT_NEAR(countdown(0) - countdown(i), due, polling_jitter) << "pulse " << i;
    }
}

TEST(datasette, plays_every_pulse_on_time)
{
    byte_vector data;
    gap_list gaps;
    for (int i = 0; i < 200; i++) {
        data.push_back(static_cast<uint8_t>(0x20 + i));
        gaps.push_back((0x20 + i) * 8 + 1);
    }
    // The long record holds 0x03D090 = 250000 cycles; the short one after it shows that the reader
    // steps over all four bytes.
    data.insert(data.end(), {0, 0x90, 0xd0, 0x03, 0x30});
    gaps.insert(gaps.end(), {250000, 385});
    const test_folder folder;
    folder.write("a.tap", tap_file(data));

    expect_pulses(run_as_kernal(folder, pulse_timer(203), {{"-1", "a.tap"}, "tapectrl 1\ng e100\n"}), gaps);
}

TEST(datasette, plays_back_what_it_has_recorded)
{
    // From one rising edge to the next, `pulse` takes 10 cycles for each count in X and 23 more.
    const std::string recorder = with_motor_on(R"(
        ldx #1
        jsr pulse
        ldx #38
        jsr pulse
        ldx #250
        jsr pulse
        ldx #66
        jsr pulse
        STOP
pulse   nop
        bit $00
        dex
        bne pulse
        lda #$1f
        sta $01
        lda #$17
        sta $01
        rts
)");
    const test_folder folder;
    folder.write("a.tap", tap_file({0, 0, 0, 0}));

    run_as_kernal(folder, recorder, {{"-1", "a.tap"}, "tapectrl 4\ng e100\n"});
    // The first pulse only starts the measuring. The counts 38, 250 and 66 then make 403, 2523 and
    // 683 cycles, and 2523 needs a long record because a byte reaches no further than 255 * 8 =
    // 2040.
    ASSERT_EQ(folder.read_text("a.tap"), tap_file({403 / 8, 0, 2523 & 0xff, 2523 >> 8, 0, 683 / 8}));

    // A short gap loses its remainder and gains the tuning, as in 403 / 8 = 50 and 50 * 8 + 1 =
    // 401; the long one comes back exactly.
    expect_pulses(run_as_kernal(folder, pulse_timer(4), {{"-1", "a.tap"}, "tapectrl 1\ng e100\n"}), {401, 2523, 681});
}

// A tape that the disk has no room for: the user is told which and why, once, while it runs and as the program ends,
// which it does with status 1.
TEST(datasette, that_cannot_record_names_the_image_and_the_reason_and_fails_the_exit)
{
    // Y makes 256 pulses for each step of $02 from 0 down to $E0, so 32 * 256 = 8192 in all. At
    // one byte each they outgrow the limit of 4096 bytes set below.
    const std::string recorder = with_motor_on(R"(
        ldy #0
        sty $02
next    ldx #20
pulse   dex
        bne pulse
        lda #$1f
        sta $01
        lda #$17
        sta $01
        dey
        bne next
        dec $02
        lda $02
        cmp #$e0
        bne next
        STOP
)");
    const test_folder folder;
    folder.write("a.tap", tap_file({0, 0, 0, 0}));
    const std::string kernal = folder.write("test-kernal", assemble_rom(kernal_start + recorder, 0xe000, 0x2000));
    for (const char *detach : {"detach 1\n", ""}) {
        const run_result result =
            run_zyn(folder, {"-kernal", kernal, "-1", "a.tap", "-logfile", "/dev/null"},
                    {.input = "tapectrl 4\ng e100\n"s + detach + "quit\n", .file_size_limit = 4096});
        EXPECT_EQ(result.status, 1);
        const std::string told = "Cannot write to tape image `a.tap': File too large.\n";
        EXPECT_THAT(result.err, HasSubstr(told)) << detach;
        EXPECT_EQ(result.err.find(told), result.err.rfind(told)) << result.err;
    }
}

// The counting loop samples the sense line before it reads the pulse flag and tests the sample
// afterwards, so a pulse that comes just as the key goes up still counts. From the start, 100 gaps
// make 101 pulses; at the end one is left.
TEST(datasette, winds_to_either_end_and_stops_there)
{
    // Waits for the key to come up, which the sense line shows.
    const std::string await_stop = with_motor_on(R"(
wait    lda $01
        and #$10
        beq wait
        STOP
        .dsb $e200 - *, $ff
        ldx #0
count   ldy $01
        lda $dc0d
        and #$10
        beq none
        inx
none    tya
        and #$10
        beq count
        stx $02
        STOP
)");
    const test_folder folder;
    folder.write("a.tap", tap_file(byte_vector(100, 0xff)));

    const std::string forward = "tapectrl 2\ng e100\n";
    const std::string rewind = "tapectrl 3\ng e100\n";
    const std::string play = "tapectrl 1\ng e200\n";
    EXPECT_EQ(run_as_kernal(folder, await_stop, {{"-1", "a.tap"}, forward + play}).ram[0x02], 1);
    EXPECT_EQ(run_as_kernal(folder, await_stop, {{"-1", "a.tap"}, forward + rewind + play}).ram[0x02], 101);
}

TEST(datasette, goes_on_from_a_snapshot_in_the_middle_of_a_tape)
{
    const std::string source = with_motor_on(R"(
        ldx #0
count   ldy $01
        lda $dc0d
        and #$10
        beq none
        inx
        cpx #40
        bne none
        STOP
        .dsb $e140 - *, $ff
none    tya
        and #$10
        beq count
        stx $02
        STOP
)");
    const test_folder folder;
    folder.write("a.tap", tap_file(byte_vector(100, 0x40)));

    run_as_kernal(folder, source, {{"-1", "a.tap"}, "tapectrl 1\ng e100\ndump \"middle\"\n"});
    // Goes on at `none`, which the filler puts at $E140, with X still 40 from the snapshot. The
    // total is 101 only if the tape resumes exactly where it stood.
    EXPECT_EQ(run_as_kernal(folder, source, {{"-1", "a.tap"}, "undump \"middle\"\ng e140\n"}).ram[0x02], 101);
}

TEST(tape_traps, load_the_files_of_an_archive_in_turn_and_stay_inside_the_memory)
{
    const std::string source = R"(
        lda #$3c
        sta $b2
        lda #$03
        sta $b3
        lda #0
        sta $c6
        jsr load
        sta $03
        jsr load
        sta $04
        jsr findheader
        STOP
load    jsr findheader
        lda $033d
        sta $c1
        lda $033e
        sta $c2
        lda $033f
        sta $ae
        lda $0340
        sta $af
        ldx #$0e
        jsr loadtape
        lda $90
        rts
)" + test_source("media/bus/stand_in_kernal.s");
    // Two entries of 32 bytes follow the 64-byte header, so the first file's data lies at 128 =
    // 0x80 and the second's, three bytes on, at 0x83.
    std::string archive = "C64 tape image file";
    archive.resize(64);
    archive[34] = archive[36] = 2;
    archive += "\x01\x82\x00\xc0\x03\xc0\0\0\x80\0\0\0\0\0\0\0FIRST           "s;
    archive += "\x01\x82\xfe\xff\x02\x00\0\0\x83\0\0\0\0\0\0\0TOO HIGH        abcWXYZ"s;
    const test_folder folder;
    folder.write("a.t64", archive);

    const machine_result result = run_as_kernal(folder, source, {{"-1", "a.t64"}});
    EXPECT_EQ(text_of(result.bytes(0xc000, 3)), "abc");
    // This file runs from $FFFE to $0002, past the top of memory, so only its first two bytes have
    // a place.
    EXPECT_EQ(text_of(result.bytes(0xfffe, 2)), "WX");
    EXPECT_THAT(result.bytes(0x03, 2), ElementsAre(0x40, 0x10));
    // The third search comes round to the first file, whose header replaces the second one's in
    // the buffer.
    EXPECT_EQ(text_of(result.bytes(0x033c, 21)), "\x03\x00\xc0\x03\xc0"s + "FIRST           ");
    EXPECT_THAT(result.err, HasSubstr("Unexpected end of tape"));
}

} // namespace
