// The shortcuts against the long way. The same machine runs twice from the same start, with the shortcuts and without,
// each in a process of its own, and after every frame the two must agree on the RAM of the computer and the drives,
// every processor's clock and registers, and the picture; at the end, on every sample of the sound.
#include "arch/os2/canvas.h"
#include "arch/os2/frontend.h"
#include "arch/os2/requests.h"
#include "c64/maincpu.h"
#include "c64/memory.h"
#include "core/crc32.h"
#include "core/resources.h"
#include "core/startup/startup.h"
#include "drive/context.h"
#include "drive/memory.h"
#include "sound/sound.h"
#include "support/machine.h"
#include "video/canvas.h"
#include "video/vicii.h"

#include <gmock/gmock.h>

#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct run_plan {
    argument_list options;
    int frames = 50;
    int switch_at_frame = -1; // where the shortcuts turn over at run time
};

// The machine, in a child process.

struct run_is_over {
};

std::FILE *record = nullptr;
run_plan plan;
int frame = 0;
alarm_entry *frame_alarm = nullptr;

std::string registers_text(const cpu6502_registers &r, cpu_clock clock)
{
    char text[80];
    std::snprintf(text, sizeof text, "clock %u pc %04x a %02x x %02x y %02x sp %02x p %02x", unsigned(clock), r.pc, r.a,
                  r.x, r.y, r.sp, cpu6502_get_status(r));
    return text;
}

std::string picture_text()
{
    video_canvas &canvas = *vicii_get_canvas();
    std::shared_ptr<const canvas_picture> picture;
    video_os2_take_picture(picture);
    const std::lock_guard lock{canvas.mutex};
    const auto &pixels = picture->pixels;
    std::ostringstream text;
    text << std::hex << " picture " << crc32_of_block(canvas.draw_buffer.storage) << " window "
         << crc32_of_block({reinterpret_cast<const uint8_t *>(pixels.data()), pixels.size() * sizeof pixels[0]});
    return text.str();
}

std::string state_text()
{
    std::ostringstream text;
    text << "frame " << frame << ": " << registers_text(maincpu_registers, maincpu_clock) << std::hex << " ram "
         << crc32_of_block(c64_ram) << " colours " << crc32_of_block(c64_color_ram) << picture_text();
    for (drive_context &drive : drive_contexts())
        text << " | drive " << drive.state.index << " " << registers_text(drive.cpu.registers, drive.state.clock)
             << " ram " << crc32_of_block(drivemem_ram(drive));
    return text.str();
}

// With the shortcuts off, no page may be reached without a call, whatever was fitted before.
std::string tables_text()
{
    int direct = c64mem_current.zero_page != nullptr;
    for (unsigned page = 0; page < 0x100; page++)
        direct += c64mem_current.direct[page].data || c64mem_current.direct_store[page].ram ||
                  c64mem_current.direct_store[page].video;
    for (drive_context &drive : drive_contexts()) {
        direct += drive.memory.direct_stack != nullptr;
        for (unsigned page = 0; page < drive_page_count; page++)
            direct += drive.memory.direct_read[page] || drive.memory.direct_write[page];
    }
    return "direct pages " + std::to_string(direct);
}

void take_frame()
{
    std::fprintf(record, "%s\n", state_text().c_str());
    if (frame == plan.switch_at_frame) {
        const int shortcuts = resources_get_int("Shortcuts").value_or(-1);
        std::ignore = resources_set_int("Shortcuts", !shortcuts);
        std::fprintf(record, "switched to %d, %s\n", !shortcuts, tables_text().c_str());
    }
    if (++frame == plan.frames)
        throw run_is_over{};
    alarm_set(frame_alarm, 0);
}

// A request that a request posts would run in the same frame, so an alarm posts the next.
void post_next_frame(cpu_clock, void *)
{
    alarm_unset(frame_alarm);
    emulation_request_post(take_frame);
}

[[noreturn]] void run_in_child(const test_folder &folder, const std::string &name, const run_plan &to_run)
{
    chdir(folder.path().c_str());
    setenv("SDL_AUDIODRIVER", "none", true);
    plan = to_run;
    record = std::fopen((name + ".frames").c_str(), "w");
    // After a JAM the machine goes on, as the last button of the question has it.
    frontend.show_message_box = [](const message_box &box) { return box.buttons.back().id; };
    frontend.monitor_read_line = [](const std::string &) { return std::optional<std::string>{"x"}; };
    const argument_list sound{"-sound", "-sounddev", "wav", "-soundarg", name + ".wav"};
    argument_list options =
        zyn_test_arguments(joined(joined({"+warp", "-speed", "0", "-refresh", "1"}, sound), plan.options));
    if (startup_prepare(options) < 0)
        _exit(2);
    frame_alarm = alarm_new(maincpu_alarm_context, "Frames", post_next_frame);
    emulation_request_post(take_frame);
    try {
        maincpu_run();
    } catch (const run_is_over &) {
    }
    sound_close();
    std::fclose(record);
    _exit(0);
}

struct run_record {
    std::vector<std::string> frames;
    byte_vector sound;
};

run_record run_and_record(const test_folder &folder, const std::string &name, const run_plan &to_run)
{
    const pid_t child = fork();
    if (child == 0)
        run_in_child(folder, name, to_run);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " ended with " << status;
    run_record result;
    std::istringstream lines{folder.read_text(name + ".frames")};
    for (std::string line; std::getline(lines, line);)
        result.frames.push_back(line);
    result.sound = folder.read(name + ".wav");
    EXPECT_EQ(result.frames.size(), size_t(to_run.frames + (to_run.switch_at_frame >= 0))) << name;
    return result;
}

// The first frame in which the two differ, and where their sound parts.
void expect_same_runs(const run_record &shortcuts, const run_record &long_way)
{
    const auto [first, second] = std::ranges::mismatch(shortcuts.frames, long_way.frames);
    if (first != shortcuts.frames.end() || second != long_way.frames.end())
        ADD_FAILURE() << "the runs part:\n  shortcuts " << (first == shortcuts.frames.end() ? "(ended)" : *first)
                      << "\n  long way  " << (second == long_way.frames.end() ? "(ended)" : *second);
    EXPECT_GT(shortcuts.sound.size(), 10000U) << "no sound";
    const auto [a, b] = std::ranges::mismatch(shortcuts.sound, long_way.sound);
    if (a != shortcuts.sound.end() || b != long_way.sound.end())
        ADD_FAILURE() << "the sound parts at byte " << a - shortcuts.sound.begin() << " of " << shortcuts.sound.size()
                      << " and " << long_way.sound.size();
}

void expect_shortcuts_change_nothing(const test_folder &folder, const run_plan &to_run)
{
    SCOPED_TRACE(testing::PrintToString(to_run.options));
    run_plan with = to_run, without = to_run;
    with.options.push_back("-shortcuts");
    without.options.push_back("+shortcuts");
    expect_same_runs(run_and_record(folder, "shortcuts", with), run_and_record(folder, "long-way", without));
}

// The programs.

struct address_range {
    unsigned start;
    unsigned size;
};

// Zero page and stack, the screen, its character set and sprites, the pages of the idle byte and that byte in each bank
// of the VIC-II, RAM under the ROMs and I/O, and the chips and the expansions' registers; some more than once, for
// weight. Between them they reach every store handler of the tables.
const address_range computer_ranges[] = {
    {0x0002, 0xfe},  {0x0002, 0xfe},   {0x0100, 0x100}, {0x0400, 0x3e8},  {0x0400, 0x3e8},  {0x07f8, 0x08},
    {0x0800, 0x200}, {0x2000, 0x800},  {0x2000, 0x800}, {0x3900, 0x100},  {0x3f00, 0x100},  {0x39ff, 0x01},
    {0x3fff, 0x01},  {0x4000, 0x4000}, {0x7fff, 0x01},  {0x8000, 0x4000}, {0xc000, 0x1000}, {0xe000, 0x2000},
    {0xffff, 0x01},  {0xff00, 0x01},   {0xd000, 0x2f},  {0xd000, 0x2f},   {0xd100, 0x01},   {0xd400, 0x19},
    {0xd800, 0x3e8}, {0xdc00, 0x10},   {0xdd00, 0x10},  {0xde00, 0x100},  {0xdf00, 0x100},  {0xdf00, 0x0b},
    {0xdffe, 0x02},
};

// Loads, stores and read-modify-writes, plain and indexed. The accumulator carries what was read into what is stored.
std::string random_accesses(std::mt19937 &random, std::span<const address_range> ranges, int count)
{
    constexpr const char *operations[] = {"sta", "sta", "sta", "stx", "lda", "ldx", "adc", "eor",
                                          "inc", "dec", "ror", "asl", "sta", "lda", "adc"};
    std::string source;
    for (int access = 0; access < count; access++) {
        const address_range &range = ranges[random() % ranges.size()];
        const unsigned address = range.start + random() % range.size;
        const char *operation = operations[random() % std::size(operations)];
        source += " adc #" + std::to_string(random() % 256) + "\n";
        if (random() % 8 == 0 && operation[0] != 'l' && std::string_view{operation} != "stx")
            source += " " + std::string{operation} + " " + std::to_string(address & 0xff00) + ",x\n";
        else
            source += " " + std::string{operation} + " " + std::to_string(address) + "\n";
        // The processor port keeps the KERNAL, which holds the program, in view.
        if (random() % 64 == 0)
            source += " lda #" + std::to_string(0x02 | (random() % 8)) + "\n sta 1\n";
        if (random() % 32 == 0)
            source += " pha\n pla\n";
    }
    return source;
}

// Eight sprites, spread over the screen from its top left.
const std::string all_sprites_on = R"(
        lda #$ff
        sta $d015
        ldx #15
place   txa
        asl
        asl
        asl
        asl
        sta $d000,x
        dex
        bpl place
)";

// A text screen with all sprites on it, a raster interrupt that stores into the chips and the screen at its line, and
// three voices that sound, while the main program goes through random accesses for ever.
byte_vector random_io_kernal(unsigned seed, std::span<const address_range> ranges = computer_ranges)
{
    std::mt19937 random{seed};
    const address_range raster_ranges[] = {{0xd020, 0x02},  {0xd016, 0x01},  {0xd000, 0x10}, {0x0400, 0x3e8},
                                           {0x2000, 0x800}, {0xd800, 0x3e8}, {0xd400, 0x19}};
    std::string source = kernal_start + R"(
        lda #$1b
        sta $d011
        lda #$18
        sta $d018
)" + all_sprites_on + R"(        ldx #7
point   lda #$20
        sta $07f8,x
        dex
        bpl point
        ldx #0
fill    lda #0
        sta $0400,x
        lda $e000,x
        sta $0800,x
        sta $2000,x
        sta $2400,x
        sta $d800,x
        inx
        bne fill
        lda #$0f
        sta $d418
        ldx #20
voices  lda sid_setup,x
        sta $d400,x
        dex
        bpl voices
        lda #$30
        sta $d012
        lda #1
        sta $d01a
        cli
pass    inx
)";
    source += random_accesses(random, ranges, 900);
    source += " jmp pass\nirq pha\n txa\n pha\n";
    source += random_accesses(random, raster_ranges, 12);
    source += R"(
        lda #$ff
        sta $d019
        lda $dc0d
        lda $d012
        adc #77
        sta $d012
        pla
        tax
        pla
        rti
sid_setup .byte $00, $30, $00, $08, $41, $09, $a0
        .byte $00, $12, $00, $00, $21, $22, $f0
        .byte $80, $05, $00, $00, $15, $00, $f8
)";
    return assemble_rom(source, 0xe000, 0x2000);
}

// The drive's DOS: random accesses to its RAM and chips.
byte_vector random_io_dos(unsigned seed)
{
    std::mt19937 random{seed};
    const address_range drive_ranges[] = {{0x0000, 0x100}, {0x0100, 0x100}, {0x0200, 0x600},
                                          {0x0300, 0x100}, {0x1800, 0x10},  {0x1c00, 0x10}};
    const std::string source =
        "reset sei\n ldx #$ff\n txs\npass inx\n" + random_accesses(random, drive_ranges, 1200) + " jmp pass\n";
    byte_vector rom = assemble_rom(source, 0xe000, 0x2000);
    rom.insert(rom.begin(), 0x4000 - rom.size(), 0xff);
    return rom;
}

// Each block of 8 KB holds the program, so that it survives most changes of bank.
byte_vector cartridge_image(const byte_vector &program, size_t size_kb)
{
    byte_vector image(size_kb * 1024);
    for (size_t offset = 0; offset < image.size(); offset++)
        image[offset] = program[offset % program.size()];
    return image;
}

TEST(shortcuts, random_io_with_each_ram_expansion_ends_as_the_long_way)
{
    const argument_list setups[] = {
        {}, {"-reu", "-reusize", "256"}, {"-georam", "-georamsize", "512"}, {"-plus60k"}, {"-plus256k"}, {"-256k"},
    };
    unsigned seed = 1;
    for (const argument_list &setup : setups) {
        const test_folder folder;
        run_plan to_run{joined({"-kernal", folder.write("kernal", random_io_kernal(seed++))}, setup)};
        expect_shortcuts_change_nothing(folder, to_run);
    }
}

TEST(shortcuts, random_io_with_cartridges_and_a_true_drive_ends_as_the_long_way)
{
    const std::pair<const char *, size_t> cartridges[] = {{"-cart16", 16}, {"-cartar", 32}, {"-cartrr", 64}};
    unsigned seed = 20;
    for (const auto &[option, size_kb] : cartridges) {
        const test_folder folder;
        const byte_vector program = random_io_kernal(seed++);
        expect_shortcuts_change_nothing(folder, {{"-kernal", folder.write("kernal", program), option,
                                                  folder.write("image", cartridge_image(program, size_kb))}});
    }
    const test_folder folder;
    run_tarvo(folder, {"-format", "test,ab", "d64", "disk.d64"});
    expect_shortcuts_change_nothing(folder, {{"-kernal", folder.write("kernal", random_io_kernal(seed++)), "-dos1541",
                                              folder.write("dos", random_io_dos(seed++)), "-drive8type", "1541",
                                              "-drive8extend", "2", "-8", "disk.d64"}});
}

// Stores that land on the bytes that the chip is about to fetch or has fetched for the line it is about to draw: one
// character's shapes, the first row of the screen, which shows it, and the sprites' data.
TEST(shortcuts, stores_into_what_the_vicii_shows_end_as_the_long_way)
{
    const address_range shown[] = {{0x2000, 0x08}, {0x0800, 0x40}, {0x0400, 0x28}, {0x07f8, 0x08}};
    for (unsigned seed : {40, 41}) {
        const test_folder folder;
        expect_shortcuts_change_nothing(folder, {{"-kernal", folder.write("kernal", random_io_kernal(seed, shown))}});
    }
}

// Below the last row of text the idle chip shows the byte at $3FFF in black on white, or at $39FF in the extended
// colour mode, which a raster interrupt turns on and off every frame; a store there shows from the next column on. The
// main program stores into both all the time, while eight sprites fetch their data.
byte_vector idle_byte_kernal()
{
    return assemble_rom(kernal_start + R"(
        lda #$18
        sta $d011
        lda #1
        sta $d021
)" + all_sprites_on + R"(        lda #0
        sta $d012
        lda #1
        sta $d01a
        cli
store   stx $3fff
        inx
        sty $39ff
        dey
        dey
        jmp store
irq     pha
        lda $d011
        eor #$40
        sta $d011
        lda #$ff
        sta $d019
        pla
        rti
)",
                        0xe000, 0x2000);
}

TEST(shortcuts, stores_into_the_idle_byte_end_as_the_long_way)
{
    const test_folder folder;
    expect_shortcuts_change_nothing(folder, {{"-kernal", folder.write("kernal", idle_byte_kernal())}});
}

// A SID falls still just after voice 3's top bit has risen, and the test bit holds that edge while voice 1, which voice
// 3 synchronises, is frozen halfway through its waveform and released to silence. Once the filters have settled, voice
// 1 takes the sync, which resets its oscillator while the chip is still; its gate then opens, and the phase it starts
// from is heard. The rise must meet the store of the test bit to the cycle, so the program tries every distance around
// it, with the screen off for exact timing.
byte_vector sid_still_after_a_rise_kernal()
{
    std::string source = R"(
reset   sei
        lda #$0b
        sta $d011
        lda #$0f
        sta $d418
        lda #$08
        sta $d40b
        lda #$ff
        sta $d40e
        sta $d40f
        lda #$00
        sta $d405
        lda #$f0
        sta $d406
)";
    // Voice 3 counts $FFFF a cycle from 0, so its top bit rises in the 129th cycle after the test bit is cleared.
    const auto delay = [](const std::string &label, int outer) {
        return " ldy #" + std::to_string(outer) + "\n ldx #0\n" + label + " dex\n bne " + label + "\n dey\n bne " +
               label + "\n";
    };
    for (int distance = 118; distance <= 140; distance++) {
        const std::string name = "wait" + std::to_string(distance);
        source += " lda #$10\n sta $d401\n lda #$21\n sta $d404\n lda #$28\n sta $d412\n" + delay(name + "a", 3);
        source += " lda #0\n sta $d400\n sta $d401\n ldx #$20\n lda #$28\n stx $d412\n";
        for (int cycles = distance - 4; cycles > 0; cycles -= cycles == 3 ? 3 : 2)
            source += cycles == 3 ? " bit $ea\n" : " nop\n";
        source += " sta $d412\n lda #$20\n sta $d404\n" + delay(name + "b", 200) + " lda #$22\n sta $d404\n" +
                  delay(name + "c", 40) + " lda #$23\n sta $d404\n" + delay(name + "d", 20);
    }
    return assemble_rom(source + "done jmp done\n", 0xe000, 0x2000);
}

TEST(shortcuts, a_sid_that_falls_still_on_a_sync_edge_sounds_as_the_long_way)
{
    const test_folder folder;
    expect_shortcuts_change_nothing(folder,
                                    {{"-kernal", folder.write("kernal", sid_still_after_a_rise_kernal())}, 400});
}

// The same SID interpolated, whose last output before each point a still chip keeps as the long way would, and through
// each resampler, whose ring of outputs it fills.
TEST(shortcuts, a_sid_that_falls_still_interpolates_and_resamples_as_the_long_way)
{
    const test_folder folder;
    const std::string kernal = folder.write("kernal", sid_still_after_a_rise_kernal());
    for (const char *method : {"1", "2", "3"})
        expect_shortcuts_change_nothing(folder, {{"-kernal", kernal, "-tonixsamp", method}, 400});
}

// The benchmark's demo, as its KERNAL runs it: raster splits, moving sprites and computing, for a minute.
byte_vector demo_kernal()
{
    std::string source = test_source("bench/kernal.s");
    const auto include = [&](const std::string &line, const std::string &text) {
        source.replace(source.find(line), line.size(), text);
    };
    include("#include \"workload.s\"", test_source("bench/demo.s"));
    include("#include \"compute.s\"", test_source("bench/compute.s"));
    return assemble("#define SECONDS 60\n" + source);
}

TEST(shortcuts, the_demo_ends_as_the_long_way)
{
    const test_folder folder;
    expect_shortcuts_change_nothing(folder, {{"-kernal", folder.write("kernal", demo_kernal())}, 150});
}

// Switched off from the monitor or a menu, the shortcuts leave no page to be reached without a call, and the machine
// goes on as it would have the long way all along.
TEST(shortcuts, switched_off_at_run_time_they_leave_no_direct_page)
{
    const test_folder folder;
    run_tarvo(folder, {"-format", "test,ab", "d64", "disk.d64"});
    const argument_list machine{"-kernal",     folder.write("kernal", demo_kernal()),
                                "-dos1541",    folder.write("dos", random_io_dos(50)),
                                "-drive8type", "1541",
                                "-8",          "disk.d64"};
    run_record switched = run_and_record(folder, "switched", {joined(machine, {"-shortcuts"}), 60, 20});
    const run_record long_way = run_and_record(folder, "long-way", {joined(machine, {"+shortcuts"}), 60});
    ASSERT_GT(switched.frames.size(), 21U);
    EXPECT_EQ(switched.frames[21], "switched to 0, direct pages 0");
    switched.frames.erase(switched.frames.begin() + 21);
    expect_same_runs(switched, long_way);
}

} // namespace
