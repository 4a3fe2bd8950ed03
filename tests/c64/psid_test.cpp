/*
 * Tests the PSID player mostly from outside: a tune file is built in memory, the emulator plays it
 * as a separate process, and its sound device writes each SID register write to a text file. The
 * tunes are small assembled programs that report through SID registers and end the run with the
 * opcode $02, which jams the CPU. Parsing, the choice of the driver's page and the relocation of
 * o65 objects are also tested by direct calls or by the messages for bad files.
 */
#include "c64/o65.h"
#include "c64/psid_file.h"
#include "core/util.h"
#include "support/machine.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>

using testing::HasSubstr;

namespace
{

// Describes a tune file whose defaults make a valid version 2 tune, so a test names just what
// differs. Designated initializers must follow the order of the fields, so moving a field breaks
// the cases below.
struct tune_file {
    uint16_t version = 2;
    uint16_t load = 0x1000;
    uint16_t tunes = 1;
    uint16_t start_tune = 1;
    // One bit for each tune, lowest first: set for the CIA timer, clear for the raster. 0x10
    // therefore concerns tune 5, and bit 31 also serves the tunes after the 32nd.
    uint32_t speed_bits = 0;
    uint16_t flags = 0;
    // The first free page and the number of free pages that the file offers to the driver. With
    // both zero the parser looks for room itself.
    uint8_t driver_page = 0;
    uint8_t driver_pages = 0;
    bool has_play_routine = true;
    byte_vector data = byte_vector(0x1000);

    // The load address is given in front of the data, and the play routine is the second of two jumps.
    byte_vector bytes() const
    {
        byte_vector file{'P', 'S', 'I', 'D'};
        // The header takes 118 bytes in version 1 and 124 otherwise, and two more hold the load
        // address. The resize fills with zeros, and a zero load address in the header means that
        // the data brings its own; a zero init address means that init is at the load address.
        file.resize(version == 1 ? 120 : 126);
        util_store_be_word(&file[4], version);
        // Zero says that there is no play routine and that the tune sets up its own interrupts.
        util_store_be_word(&file[12], has_play_routine ? load + 3 : 0);
        util_store_be_word(&file[14], tunes);
        util_store_be_word(&file[16], start_tune);
        util_store_be_dword(&file[18], speed_bits);
        if (version != 1) {
            util_store_be_word(&file[118], flags);
            file[120] = driver_page;
            file[121] = driver_pages;
        }
        // The header's words are big-endian, but this one belongs to the C64 data and has its low
        // byte first.
        util_store_le_word(&file[file.size() - 2], load);
        file.insert(file.end(), data.begin(), data.end());
        return file;
    }
};

// Plays the file with the SID writes going to "writes" in the folder. A tune that does not jam the
// CPU runs into the time limit.
run_result run_player(const test_folder &folder, const byte_vector &file, const argument_list &options = {})
{
    argument_list command{built_program("zyn"), "-melo", "-sounddev", "dump", "-soundarg", "writes"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(folder.write("tune.sid", file));
    return run_program(folder, command, {.time_limit_seconds = 20});
}

// What the SID writes tell of a run. The index stays -1 if the init routine has reported nothing,
// so that cannot pass for tune 0.
struct playing {
    int tune_index = -1;
    double cycles_between_calls = 0;
};

// The tune reports through the SID: its index to register 0, and each of 101 calls to register 1.
playing play(tune_file file, const argument_list &options)
{
    // The two jumps take three bytes each, which puts the play routine at load + 3 as the header
    // says. The report switches the I/O area in with $35 and then restores the port, since a tune
    // may be called with the SID banked out. The 102nd call jams the CPU, so calls 1 to 101 are
    // reported.
    file.data = assemble(" * = " + std::to_string(file.load) + R"(
        jmp init
        jmp play
init    ldx #0
        stx count
        jmp report
play    ldx #1
        inc count
        lda count
        cmp #102
        bne report
        .byte $02
report  ldy $01
        pha
        lda #$35
        sta $01
        pla
        sta $d400,x
        sty $01
        rts
count   .byte 0
)");
    const test_folder folder;
    const run_result result = run_player(folder, file.bytes(), options);
    EXPECT_EQ(result.status, 0) << result.err;

    playing seen;
    std::istringstream writes{folder.read_text("writes")};
    // Each line gives the cycles since the previous write, the register and the value. Values 12
    // to 101 are 90 intervals, so the sum is their mean; the first calls are left out.
    for (int cycles, reg, value; writes >> cycles >> reg >> value;) {
        if (reg == 0)
            seen.tune_index = value;
        if (reg == 1 && value > 11)
            seen.cycles_between_calls += cycles / 90.0;
    }
    return seen;
}

TEST(psid, the_play_routine_is_called_by_the_raster_or_the_cia)
{
    constexpr int pal_frame = 19656;
    constexpr int ntsc_frame = 17095;
    // A CIA timer runs for one cycle more than its latch value.
    constexpr int pal_timer = 0x4025 + 1;
    constexpr int ntsc_timer = 0x4295 + 1;
    // Bits 2 and 3 of the flags give the video standard, and 2 in them means NTSC.
    constexpr uint16_t ntsc = 2 << 2;
    // Tunes count from 1 in the file and on the command line, but the init routine gets an index
    // from 0. A choice out of range falls back to the start tune, and start tune 0 counts as the
    // first.
    const struct {
        const char *what;
        tune_file file;
        argument_list options;
        int tune_index;
        int period;
    } cases[] = {
        {"version 1", {.version = 1}, {}, 0, pal_frame},
        {"the start tune", {.tunes = 9, .start_tune = 4, .speed_bits = 0x10}, {}, 3, pal_frame},
        {"a tune by choice", {.tunes = 9, .speed_bits = 0x10}, {"-tune", "5"}, 4, pal_timer},
        {"a tune out of range", {.tunes = 9, .start_tune = 2}, {"-tune", "10"}, 1, pal_frame},
        {"start tune 0", {.start_tune = 0, .speed_bits = 1}, {}, 0, pal_timer},
        {"tunes past the 32nd", {.tunes = 50, .start_tune = 40, .speed_bits = 0x80000000}, {}, 39, pal_timer},
        {"an NTSC tune", {.flags = ntsc}, {}, 0, ntsc_frame},
        {"an NTSC tune on the timer", {.speed_bits = 1, .flags = ntsc}, {}, 0, ntsc_timer},
        {"the environment kept", {.flags = ntsc}, {"-keepenv"}, 0, pal_frame},
        {"a tune under the cartridge header", {.load = 0x8000}, {}, 0, pal_frame},
        {"a driver under the cartridge header", {.driver_page = 0x80, .driver_pages = 2}, {}, 0, pal_frame},
        {"a tune under BASIC", {.load = 0xa000}, {}, 0, pal_frame},
        {"a tune under the KERNAL", {.load = 0xe000}, {}, 0, pal_frame},
    };
    // A tune plays in real time, and almost all of it is waiting: so they all play at once.
    std::vector<std::future<playing>> plays;
    // Each call makes its own folder, so the parallel runs do not share a "writes" file. The
    // futures stand in the order of the cases, which is what lets the next loop find them by
    // index.
    for (const auto &c : cases)
        plays.push_back(std::async(std::launch::async, play, c.file, c.options));
    for (const auto &c : cases) {
        const playing seen = plays[&c - cases].get();
        EXPECT_EQ(seen.tune_index, c.tune_index) << c.what;
        // Over 90 intervals the tolerance allows about 54 cycles of jitter in all, yet it still
        // tells the NTSC frame of 17095 cycles from the NTSC timer's 17046.
        EXPECT_NEAR(seen.cycles_between_calls, c.period, 0.6) << c.what;
    }
}

TEST(psid, a_tune_that_goes_into_a_file_plays_in_real_time)
{
    constexpr size_t wav_header_size = 44;
    constexpr size_t wav_byte_rate_offset = 28;
    const test_folder folder;
    // $60 is RTS: one for init at the load address and one for play three bytes on. Such a tune
    // does not end, so `timeout` has to stop the player.
    const std::string tune = folder.write("tune.sid", tune_file{.data = {0x60, 0, 0, 0x60}}.bytes());

    const auto start = std::chrono::steady_clock::now();
    run_program(folder,
                {"timeout", "4", built_program("zyn"), "-melo", "-sounddev", "wav", "-soundarg", "tune.wav", tune});
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    const byte_vector wav = folder.read("tune.wav");
    // Guards both the subtraction and the read of the byte rate from the header.
    ASSERT_GT(wav.size(), wav_header_size);
    const double seconds = double(wav.size() - wav_header_size) / util_read_le_dword(&wav[wav_byte_rate_offset]);
    EXPECT_GT(seconds, 1.0);
    // A player that did not wait for real time would write more seconds of sound than have passed.
    EXPECT_LT(seconds, elapsed.count());
}

TEST(psid, the_driver_returns_from_brk_and_acknowledges_an_nmi)
{
    // The init routine reports X and Y after a BRK, then what is left of CIA 2's flags after its timer has run out.
    tune_file file{.has_play_routine = false};
    // BRK returns past the byte that follows it, hence the NOP. The one-shot timer starts from 20,
    // and the loop of 11 passes outlasts it. The driver's NMI handler must have read $DD0D by
    // then, which clears it, so the tune reads 0; otherwise the flag of the timer would still be
    // there.
    file.data = assemble(R"(
        * = $1000
        ldx #11
        ldy #22
        brk
        nop
        stx $d400
        sty $d401
        lda #20
        sta $dd04
        lda #0
        sta $dd05
        lda #$81
        sta $dd0d
        lda #$19
        sta $dd0e
wait    dex
        bne wait
        lda $dd0d
        sta $d402
        .byte $02
)");
    const test_folder folder;
    EXPECT_EQ(run_player(folder, file.bytes()).status, 0);
    EXPECT_THAT(folder.read_text("writes"), testing::ContainsRegex(" 0 11\n[0-9]+ 1 22\n[0-9]+ 2 0\n$"));
}

TEST(psid, a_tune_without_a_play_routine_runs_under_the_kernal_with_its_own_interrupts)
{
    // The init routine lies in the RAM under the KERNAL, takes the CPU's IRQ vector, and stops at the third interrupt.
    tune_file file{.load = 0xe000, .has_play_routine = false};
    // The vector goes into the RAM at $FFFE. X counts the interrupts down from 3 after init has
    // returned, so the driver must leave it alone while it waits. Reading $DC0D acknowledges the
    // timer, without which the IRQ would come again at once.
    file.data = assemble(R"(
        * = $e000
        lda #<on_irq
        sta $fffe
        lda #>on_irq
        sta $ffff
        ldx #3
        rts
on_irq  lda $01
        and #7
        sta $d402
        lda $dc0d
        dex
        bne return
        .byte $02
return  rti
)");
    const test_folder folder;
    run_player(folder, file.bytes());
    // Port bits of 5 mean I/O in and KERNAL out. The pattern for the gaps allows 16300 to 16599
    // cycles, around the PAL timer's 16422.
    EXPECT_THAT(folder.read_text("writes"), testing::ContainsRegex(" 2 5\n16[345].. 2 5\n16[345].. 2 5\n$"));
}

// The player cannot start without its tune: one line on standard error, with a log file too, names the file and says
// why, and the log keeps its own words. Root may read anything, so the player runs as nobody.
TEST(psid, a_tune_that_cannot_be_played_is_named_with_the_reason_on_standard_error)
{
    // Ends a valid file early. Of the 124 bytes of header a cut at 123 misses the last, and one at
    // 125 leaves half of the load address.
    const auto cut = [](size_t size) {
        byte_vector file = tune_file{}.bytes();
        file.resize(size);
        return file;
    };
    // Decides how the file is prepared and how the message begins: "Cannot load" for a file that
    // cannot be read, the bare name for one with bad content.
    enum class fault { missing, folder, unreadable, damaged };
    const struct {
        fault kind;
        byte_vector content;
        std::string said; // after the file's name
        const char *logged;
    } cases[] = {
        {fault::missing, {}, "'. No such file or directory.", nullptr},
        {fault::folder, {}, "'. Is a directory.", nullptr},
        {fault::unreadable, tune_file{}.bytes(), "'. Permission denied.", nullptr},
        {fault::damaged, cut(5), "' is not a valid PSID file. It begins with neither PSID nor RSID.", nullptr},
        {fault::damaged, cut(123), "' is not a valid PSID file. Its header is cut short.", "Reading PSID header."},
        {fault::damaged, cut(125), "' is not a valid PSID file. It ends before its load address.",
         "Reading PSID load address."},
        {fault::damaged, tune_file{.version = 3}.bytes(), "' is not a valid PSID file. It is of version 3, not 1 or 2.",
         "Unknown PSID version number: 3."},
        {fault::damaged, tune_file{.flags = 1}.bytes(),
         "' is not a valid PSID file. It is a SIDPLAYER MUS file, which is not supported.",
         "SIDPLAYER MUS files not supported."},
        {fault::damaged, tune_file{.data = byte_vector(0x10000)}.bytes(),
         "' is not a valid PSID file. It holds more than 64K of data.", "More than 64K PSID data."},
        {fault::damaged, tune_file{.driver_page = 0xff, .driver_pages = 2}.bytes(),
         "' is not a valid PSID file. It leaves no two free pages for the driver.", "No space for driver."},
        {fault::damaged, tune_file{.driver_page = 0x40, .driver_pages = 1}.bytes(),
         "' is not a valid PSID file. It leaves no two free pages for the driver.", "No space for driver."},
        {fault::damaged, tune_file{.load = 0x0500, .data = byte_vector(0xffff)}.bytes(),
         "' is not a valid PSID file. It leaves no two free pages for the driver.", "No space for driver."},
    };
    // The driver needs two pages. Page $40 alone is too few, and a load address of $0500 with data
    // up to the end of memory leaves just page 4.
    for (const auto &[kind, content, said, logged] : cases) {
        const test_folder folder;
        // The user nobody must be able to enter the folder and create the log there.
        std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
        std::string tune = folder.path("tune.sid");
        if (kind == fault::folder)
            std::filesystem::create_directory(tune);
        else if (kind != fault::missing)
            folder.write("tune.sid", content);
        if (kind == fault::unreadable)
            std::filesystem::permissions(tune, std::filesystem::perms::none);
        argument_list command{built_program("zyn"), "-melo", "+sound", "-logfile", folder.path("z.log"), tune};
        if (kind == fault::unreadable && geteuid() == 0)
            command = joined({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, command);
        const run_result result = run_program(folder, command, {.time_limit_seconds = 20});

        const std::string message = (kind == fault::damaged ? "`" : "Cannot load `") + tune + said + '\n';
        SCOPED_TRACE(message);
        EXPECT_NE(result.status, 0);
        // The whole of standard error is compared, so a second line or a stray log entry fails
        // too.
        EXPECT_EQ(result.err, message);
        if (logged) {
            EXPECT_THAT(folder.read_text("z.log"), HasSubstr(logged));
        }
    }
}

TEST(psid, the_driver_gets_the_longest_run_of_free_pages)
{
    // The driver may use $0400 to $9FFF and $C000 to $CFFF. A tune from $0801 to $9800 leaves 4, 7
    // and 16 pages, so $C0 wins. One from $1400 to $8FFF leaves three runs of 16, and the first is
    // taken. One byte in page $20 makes the whole page taken. Data past $FFFF is cut off and does
    // not wrap to low memory.
    const struct {
        uint16_t load;
        size_t size;
        int page;
    } cases[] = {{0x1000, 0x1000, 0x20}, {0x1000, 0x1001, 0x21}, {0x9000, 0x100, 0x04},
                 {0x0801, 0x9000, 0xc0}, {0x1400, 0x7c00, 0x04}, {0xf000, 0xffff, 0x04}};
    for (const auto &c : cases) {
        const auto tune = psid_parse(tune_file{.load = c.load, .data = byte_vector(c.size)}.bytes(), log_discard);
        ASSERT_TRUE(tune);
        EXPECT_EQ(tune->driver_page, c.page) << c.load << " " << c.size;
    }
}

TEST(o65, relocation_gives_what_the_assembler_makes_for_that_address)
{
    // `far` lies 707 bytes in, at $12C3 for the base $1000. At $C0F0 it moves to $C3B3: the low
    // bytes carry, so adding just the difference of the pages to $12 would give $C2. The fill also
    // puts more than 254 bytes between two relocation entries, which the format must encode in
    // several bytes. The JSR has a fixed address and must stay as it is.
    const std::string source = R"(
start   lda #<far
        ldx #>far
        jsr $ffd2
        .dsb 700, $ea
far     jmp start
)";
    const test_folder folder;
    folder.write("code.s", source);
    ASSERT_EQ(run_program(folder, {"xa", "-R", "-bt", "4096", "-o", "code.o65", "code.s"}).status, 0);
    const byte_vector object = folder.read("code.o65");

    byte_vector image = object;
    // The image is not restored between the bases, so the second call must also succeed on what
    // the first has left.
    for (const uint16_t base : {0xc0f0, 0x0277}) {
        const auto text = o65_relocate(image, base);
        ASSERT_TRUE(text);
        EXPECT_EQ(byte_vector(text->begin(), text->end()), assemble(" * = " + std::to_string(base) + source));
    }
    // Every shorter beginning of the object, the empty one included, must be refused.
    for (size_t size = 0; size < object.size(); ++size) {
        image.assign(object.begin(), object.begin() + size);
        EXPECT_FALSE(o65_relocate(image, 0x2000)) << size;
    }
}

} // namespace
