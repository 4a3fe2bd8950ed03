/*
 * Checks that a machine restored from a snapshot file runs on as if it had never stopped, and that
 * a damaged or unsuitable file is refused with a message that gives the reason. A first run stops
 * at $E800 and writes saved.osf; the test reads and edits those bytes, and a second run loads them
 * while stopped at $E000. The programs pad themselves so that their pause lies at $E800, and leave
 * results in RAM or messages in the output for the test to compare. Both runs share one folder and
 * fixed file names, so saved.osf has to be read before the next saving run replaces it.
 */
#include "c64/machine_snapshot.h"
#include "core/byte_reader.h"
#include "core/heap.h"
#include "core/util.h"
#include "support/held_images.h"
#include "support/machine.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>

namespace
{

using testing::ElementsAre;
using testing::HasSubstr;

// 16 bytes of name, one of major version (offset 16), one of minor version (17) and four of size,
// low byte first (18 to 21). The size counts these 22 bytes too.
constexpr size_t module_header_size = 22;

// With the display and sprites on, three interrupt sources at odd rates fill RAM with whatever the chips read at that
// moment. The program pauses at $E800 and stops after 64 pages.
const std::string busy_program = R"(
        lda #$1b
        sta $d011
        lda #$64
        sta $d012
        sta $d001
        sta $d007
        lda #$09
        sta $d015
        lda #$01
        sta $d01a
        sta $dd05
        sta $dc08
        lda #$03
        sta $dc05
        sta $dc06
        lda #$00
        sta $dc07
        sta $20
        lda #$40
        sta $21
        lda #$81
        sta $dc0d
        sta $dd0d
        lda #$11
        sta $dc0e
        sta $dd0e
        lda #$51
        sta $dc0f
        cli
        ldy #0
fill    lda $dc04
        eor $d012
        adc $dc06
        eor $dc08
        adc $22
        sta ($20),y
        iny
        bne fill
        inc $21
        lda $21
        cmp #$60
        bne go
        jsr pause
go      cmp #$80
        bne fill
        STOP
irq     pha
        lda $dd04
        adc $22
        sta $22
        lda $dc0d
        asl $d019
        pla
        rti
nmi     inc $22
        bit $dd0d
        rti
        .dsb $e800-*,0
pause   rts
)";

// Runs the program to its end, and on the way saves "saved.osf".
machine_result run_and_save(const test_folder &folder, const std::string &program, argument_list options = {})
{
    // The break address is fixed, so a program passed here must have its pause routine at exactly
    // $E800 and call it; otherwise no snapshot is written.
    options.insert(options.end(), {"-initbreak", "0xe800"});
    return run_as_kernal(folder, program, {.options = options, .commands = "dump \"saved.osf\"\ndelete 1\nx\n"});
}

// The same ROM, stopped at its first instruction, takes the snapshot and runs to its end.
machine_result load_and_run(const test_folder &folder, const std::string &program, const byte_vector &snapshot,
                            argument_list options = {})
{
    // Replaces the file of any earlier load in the same folder.
    folder.write("loaded.osf", snapshot);
    options.insert(options.end(), {"-initbreak", "0xe000"});
    // The break goes before the load: a machine that resets after a refused snapshot passes $E000
    // again, and would stop there instead of running to its end.
    return run_as_kernal(folder, program, {.options = options, .commands = "delete 1\nundump \"loaded.osf\"\nx\n"});
}

// Offset of the first byte after the module's header. The module must be in the snapshot, and its
// name must not occur earlier in the file, since the first match of the text counts.
size_t fields_of(const byte_vector &snapshot, std::string_view module)
{
    return text_of(snapshot).find(module) + module_header_size;
}

TEST(c64_snapshot, a_new_process_goes_on_exactly_as_the_unbroken_run)
{
    const test_folder folder;
    const machine_result unbroken = run_as_kernal(folder, busy_program);
    // The page pointer starts at $40 and the loop ends at $80, so this value proves that the
    // program filled all 64 pages and did not stop early.
    ASSERT_EQ(unbroken.ram[0x21], 0x80);
    EXPECT_TRUE(run_and_save(folder, busy_program).ram == unbroken.ram);

    // A mark in the snapshot shows that the run really starts from it.
    byte_vector snapshot = folder.read("saved.osf");
    // Four bytes come before the RAM image in this module, so +4 + 0x9000 is address $9000. The
    // program fills $4000-$7FFF, so it never overwrites the mark.
    snapshot.at(fields_of(snapshot, "C64MEM") + 4 + 0x9000) = 0x42;
    byte_vector expected = unbroken.ram;
    expected[0x9000] = 0x42;
    EXPECT_TRUE(load_and_run(folder, busy_program, snapshot).ram == expected);
}

TEST(c64_snapshot, one_of_another_video_standard_brings_its_timing_along_without_a_reset)
{
    // The free ROMs have no drive, and it is the drive's module that names the standard.
    const test_folder folder;
    // The drive's ROM is a single endless jump, which gives the drive's CPU something harmless to
    // run without any DOS.
    const argument_list drive{"-truedrive", "-dos1541",
                              folder.write("dos", assemble_rom("reset jmp reset", 0xc000, 0x4000))};
    // The expected RAM comes from the run under the first standard. As the chips' readings go into
    // the fill, a run that kept the timing of the second would end with other bytes.
    for (const auto &[saved_as, loaded_as] : {std::pair{"-ntsc", "-pal"}, {"-pal", "-ntscold"}}) {
        argument_list options = drive;
        // The standard has to be the last option, because the loading run swaps it through
        // options.back().
        options.push_back(saved_as);
        byte_vector expected = run_and_save(folder, busy_program, options).ram;
        byte_vector snapshot = folder.read("saved.osf");
        snapshot.at(fields_of(snapshot, "C64MEM") + 4 + 0x9000) = expected[0x9000] = 0x42;

        options.back() = loaded_as;
        EXPECT_TRUE(load_and_run(folder, busy_program, snapshot, options).ram == expected) << saved_as;
    }
}

TEST(c64_snapshot, saved_roms_replace_those_of_the_machine_but_for_a_module_that_is_cut_short)
{
    // The pause comes first, so each ROM is read after the load. $33 in $01 shows the character
    // ROM at $D000 with BASIC and KERNAL still in view; $10 and $11 then get the last bytes of
    // BASIC and characters, and $12 gets offset 0x1F00 of the KERNAL.
    const std::string program = R"(
        jsr pause
        lda #$33
        sta $01
        lda $bfff
        sta $10
        lda $dfff
        sta $11
        lda $ff00
        sta $12
        STOP
        .dsb $e800-*,0
pause   rts
)";
    const test_folder folder;
    const machine_result own = run_and_save(folder, program);
    const byte_vector plain = folder.read("saved.osf");

    // KERNAL, BASIC and characters. This KERNAL also differs in the code that runs: it stores to $13, not $12.
    byte_vector roms = folder.read("test-kernal");
    // STA $12 in machine code: opcode $85 and its zero-page operand, which the next line changes.
    const byte_vector last_store{0x85, 0x12};
    std::ranges::search(roms, last_store)[1] = 0x13;
    roms[0x1f00] = 0x4b;
    // The images follow each other: KERNAL up to 0x1FFF, BASIC up to 0x3FFF, characters up to
    // 0x4FFF. Each resize fills just the part it adds, so the order of the two matters.
    roms.resize(0x4000, 0x42);
    roms.resize(0x5000, 0x43);

    // Builds a module with the first `size` bytes of the images and puts it in front of the CIA1
    // header. The size field follows `size`, so a shortened module still leads to the next header,
    // and it is the content that is too short, not the file. The resize leaves the rest of the
    // name and both version bytes at zero.
    const auto with_rom_module = [&](size_t size) {
        byte_vector module{'C', '6', '4', 'R', 'O', 'M'};
        module.resize(module_header_size);
        util_store_le_dword(&module[module_header_size - 4], module_header_size + size);
        module.insert(module.end(), roms.begin(), roms.begin() + size);
        byte_vector snapshot = plain;
        snapshot.insert(snapshot.begin() + fields_of(plain, "CIA1") - module_header_size, module.begin(), module.end());
        return snapshot;
    };
    // $13 holds the KERNAL's byte only if the altered store ran, so the saved KERNAL is executed
    // as well as read. $12 is left out because that store no longer reaches it.
    EXPECT_THAT(load_and_run(folder, program, with_rom_module(roms.size())).bytes(0x10, 4),
                ElementsAre(0x42, 0x43, testing::_, 0x4b));

    // One byte less than the three images need. The results must then equal those of the machine's
    // own ROMs, including $12, where the unaltered KERNAL stores.
    const machine_result refused = load_and_run(folder, program, with_rom_module(roms.size() - 1));
    EXPECT_THAT(refused.out, HasSubstr("Cannot load snapshot `loaded.osf'. "));
    EXPECT_EQ(refused.bytes(0x10, 4), own.bytes(0x10, 4));
}

TEST(c64_snapshot, a_cut_or_altered_file_gives_an_error_and_a_reset)
{
    const std::string program = "jsr pause\nSTOP\n.dsb $e800-*,0\npause rts\n";
    const test_folder folder;
    // The GEORAM is switched on so that its module is there to be cut.
    run_and_save(folder, program, {"-georam", "-georamsize", "64"});
    const byte_vector good = folder.read("saved.osf");
    ASSERT_FALSE(good.empty());

    std::vector<std::pair<byte_vector, std::string>> files;
    // Ends the file nine bytes into the module's content, while its header still promises the full
    // size.
    for (const char *module : {"MAINCPU", "C64MEM", "GEORAM", "CIA2", "VIC-II"})
        files.emplace_back(byte_vector{good.begin(), good.begin() + fields_of(good, module) + 9},
                           "Module " + std::string{module} + ": It is cut short by the end of the file.");
    // Offset, the bytes to put there and the reason expected. A header field is reached by going
    // back module_header_size from the content and on by 16 for the major or 17 for the minor
    // version.
    const std::tuple<size_t, byte_vector, std::string> changes[] = {
        {20, {1}, "Snapshot version (1.1) not valid: expecting 1.0."}, // the file's minor version
        {fields_of(good, "MAINCPU"),
         {0xff, 0xff, 0xff, 0xff},
         "Module MAINCPU: It holds a value that cannot be."}, // the clock
        {fields_of(good, "MAINCPU") + 31,
         {0xff},
         "Module MAINCPU: It holds a value that cannot be."}, // the number of IRQ sources
        {fields_of(good, "C64MEM") + 2, {0x80}, "Module C64MEM: It holds a value that cannot be."}, // EXROM
        {fields_of(good, "C64MEM") - module_header_size + 17,
         {1},
         "Module C64MEM: Snapshot module version (0.1) newer than 0.0."}, // versions
        {fields_of(good, "CIA1") - module_header_size + 16,
         {2},
         "Module CIA1: Snapshot module version (2.2) newer than 1.2."},
    };
    for (const auto &[offset, bytes, reason] : changes) {
        // The reference is used before the next emplace_back, which may move the elements.
        byte_vector &file = files.emplace_back(good, reason).first;
        std::ranges::copy(bytes, file.begin() + ptrdiff_t(offset));
    }

    for (const auto &[file, reason] : files) {
        const machine_result result = load_and_run(folder, program, file);
        EXPECT_THAT(result.out, HasSubstr("Cannot load snapshot `loaded.osf'. " + reason + "\n"));
        // The first and last match differ only if the line appears at least twice: once for the
        // start and once more for the refused load. With one match, or none, both searches agree
        // and the check fails.
        EXPECT_NE(result.err.find("Main CPU: RESET."), result.err.rfind("Main CPU: RESET.")) << reason;
    }
}

// Each RAM expansion that writes a module, and a program that works it once the machine is back: it keeps $5A in the
// expansion's RAM and fetches it into $11.
struct ram_expansion_case {
    // The name as it stands in the module's header, by which fields_of finds it.
    const char *module;
    argument_list options;
    std::string program;
};

// The REU program sends the byte at $10 out with command $90 and fetches it into $11 with $91, one
// byte each time. The GEORAM program writes to block 3, page $3F, the last page of 64K, then
// selects page 0 and returns, so that $5A has to come from the page it was stored in.
const ram_expansion_case ram_expansion_cases[] = {
    {"REU1764", {"-reu", "-reusize", "128"}, R"(
        lda #$5a
        sta $10
        ldx #$10
        lda #$90
        jsr transfer
        ldx #$11
        lda #$91
        jsr transfer
        STOP
transfer stx $df02
        ldy #0
        sty $df03
        sty $df04
        sty $df05
        sty $df06
        sty $df08
        iny
        sty $df07
        sta $df01
        rts
)"},
    {"GEORAM", {"-georam", "-georamsize", "64"}, R"(
        lda #3
        sta $dfff
        lda #$3f
        sta $dffe
        lda #$5a
        sta $de80
        lda #0
        sta $dffe
        lda #$3f
        sta $dffe
        lda $de80
        sta $11
        STOP
)"},
};

// The size in KB is the first field of both modules. After the refusal the program must still get
// $5A back from the expansion, whether the machine goes on from there or loads a good snapshot
// next.
TEST(c64_snapshot, a_ram_expansion_module_of_a_size_that_its_setting_refuses_is_refused_and_the_machine_goes_on)
{
    const test_folder folder;
    for (const auto &[module, options, work] : ram_expansion_cases) {
        const std::string program = "jsr pause\n" + work + ".dsb $e800-*,0\npause rts\n";
        run_and_save(folder, program, options);
        const byte_vector good = folder.read("saved.osf");
        const size_t size_field = fields_of(good, module);
        ASSERT_LT(size_field, good.size()) << module;
        folder.write("good.osf", good);

        // None, less than the least, between two sizes, beyond the most: each once alone, and once before a good one.
        for (const uint32_t size_kb : {0u, 1u, 2u, 15u, 100u, 127u, 192u, 32768u, 0xffffffffu}) {
            // Starts from the good file each time, so that the size is the sole difference. It is
            // stored low byte first: 192 becomes C0 00 00 00, and 32768 becomes 00 80 00 00.
            byte_vector damaged = good;
            for (size_t byte = 0; byte < 4; byte++)
                damaged[size_field + byte] = uint8_t(size_kb >> 8 * byte);
            folder.write("damaged.osf", damaged);
            for (const char *then : {"", "undump \"good.osf\"\n"}) {
                argument_list loading = options;
                loading.insert(loading.end(), {"-initbreak", "0xe000"});
                const machine_result result = run_as_kernal(
                    folder, program,
                    {.options = loading, .commands = std::string("delete 1\nundump \"damaged.osf\"\n") + then + "x\n"});
                const std::string reason = heap_format_string("Size %u in snapshot not supported.", size_kb);
                EXPECT_THAT(result.out, HasSubstr("Cannot load snapshot `damaged.osf'. Module " + std::string{module} +
                                                  ": " + reason + "\n"));
                EXPECT_EQ(result.ram[0x11], 0x5a) << module << " " << size_kb << " " << then;
            }
        }
    }
}

// The options that switch on the device of each part of the snapshot that has one, with the ROMs that they need.
std::map<std::string, argument_list> part_devices(const test_folder &folder)
{
    // The keys must equal the device names in machine_snapshot_parts(), by which the test looks
    // them up. The call also writes the drive's ROM into the folder, so the folder must live as
    // long as the options are used.
    return {
        {"REU", {"-reu", "-reusize", "128"}},
        {"GEORAM", {"-georam", "-georamsize", "64"}},
        {"DriveTrueEmulation",
         {"-truedrive", "-dos1541", folder.write("dos", assemble_rom("reset jmp reset", 0xc000, 0x4000))}},
    };
}

// The next module begins at start + size, and the content at start + module_header_size.
struct saved_module {
    std::string name;
    size_t start; // of its header
    size_t size;  // with the header
};

std::vector<saved_module> modules_of(const byte_vector &snapshot)
{
    std::vector<saved_module> modules;
    // The first module header is at offset 37, after the file's own header. Each size leads to the
    // next header, so the walk relies on sizes of at least 22, and it ends when fewer bytes than a
    // header remain.
    for (size_t start = 37; start + module_header_size <= snapshot.size();) {
        const std::string name = byte_reader{byte_view{snapshot}.subspan(start)}.text(16);
        const size_t size = byte_reader{byte_view{snapshot}.subspan(start + 18)}.le32();
        modules.push_back({name, start, size});
        start += size;
    }
    return modules;
}

// What each module's reader says of a module of a major version above its own, empty for one that is read whatever
// its version; and whether a module without content is read as one from before its fields.
struct module_rule {
    // Without the full stop, which the test appends.
    std::string newer_version_said;
    bool empty_is_read = false;
};

// Each saved module that has content needs a row, or the test fails. The test changes the major
// version alone, so the minor one in the text is what the module was saved with: CIA1 at 1.2 is
// reported as 9.2.
const std::map<std::string, module_rule> module_rules = {
    {"MAINCPU", {}},
    {"C64MEM", {"Snapshot module version (9.0) newer than 0.0"}},
    {"REU1764", {"Major version 9 not valid; should be 0"}},
    {"GEORAM", {"Major version 9 not valid; should be 0"}},
    {"CIA1", {"Snapshot module version (9.2) newer than 1.2"}},
    {"CIA2", {"Snapshot module version (9.2) newer than 1.2"}},
    {"SID", {"Snapshot module version (9.0) newer than 1.0"}},
    {"SIDEXTENDED", {"", true}},
    {"DRIVE", {}},
    {"DRIVECPU0", {}},
    {"1541VIA1D0", {"Snapshot module version (9.0) newer than 1.0"}},
    {"VIA2D0", {"Snapshot module version (9.0) newer than 1.0"}},
    {"VIC-II", {"Snapshot module version (9.1) newer than 1.1"}},
    {"TAPE", {}},
    {"DATASETTE", {}},
    {"KEYBOARD", {}},
    {"JOYSTICK", {}},
};

// Takes one snapshot with every device on, so that all parts write their modules, then damages
// each module in three ways: a major version of 9, no content, and a file that ends halfway
// through the content.
TEST(c64_snapshot, a_module_that_cannot_be_read_is_named_with_the_reason_where_the_user_looks)
{
    const std::string program = "jsr pause\nSTOP\n.dsb $e800-*,0\npause rts\n";
    const test_folder folder;
    const std::map<std::string, argument_list> devices = part_devices(folder);
    const held_image &tape = held_images().front();
    prepare_held_image(folder, tape);
    argument_list options = tape.options;
    options.insert(options.end(), {"-sound", "-sounddev", "dummy"});
    for (const machine_snapshot_part &part : machine_snapshot_parts()) {
        if (!part.device)
            continue;
        const auto device = devices.find(part.device);
        // A new part with a device must get an entry in part_devices; otherwise its module would
        // go untested.
        ASSERT_NE(device, devices.end()) << "no options switch on " << part.device;
        options.insert(options.end(), device->second.begin(), device->second.end());
    }
    run_and_save(folder, program, options);
    const byte_vector good = folder.read("saved.osf");
    const std::vector<saved_module> modules = modules_of(good);
    for (const machine_snapshot_part &part : machine_snapshot_parts()) {
        // EVENT is the one part that may be absent from the snapshot.
        const bool saved = std::ranges::find(modules, part.module, &saved_module::name) != modules.end();
        EXPECT_TRUE(saved || part.module == std::string{"EVENT"}) << part.module;
    }

    // Loads the file and returns the line of the refusal up to its line break, or an empty string
    // if there was none. An empty `loading` stands for the options the snapshot was taken with.
    const auto said = [&](const byte_vector &file, const argument_list &loading = {}) {
        argument_list all = loading.empty() ? options : loading;
        all.insert(all.end(), {"-initbreak", "0xe000"});
        folder.write("loaded.osf", file);
        const machine_result result =
            run_as_kernal(folder, program, {.options = all, .commands = "delete 1\nundump \"loaded.osf\"\nx\n"});
        const size_t start = result.out.find("Cannot load snapshot `loaded.osf'. ");
        return start == std::string::npos ? std::string{}
                                          : result.out.substr(start, result.out.find('\n', start) - start);
    };
    const std::string cannot = "Cannot load snapshot `loaded.osf'. ";
    // Shows that the untouched file loads, so that later refusals come from the damage done to it.
    EXPECT_EQ(said(good), "");

    byte_vector other_file = good;
    // Byte 19 is the major version of the file itself; the minor one follows at 20.
    other_file[19] = 9;
    EXPECT_EQ(said(other_file), cannot + "Snapshot version (9.0) not valid: expecting 1.0.");

    // Without the tape that the snapshot was taken with.
    argument_list no_tape = options;
    // The first two options are those that attach the tape; the sound and device options were
    // appended after them and stay.
    no_tape.erase(no_tape.begin(), no_tape.begin() + 2);
    EXPECT_EQ(said(good, no_tape), cannot + "Module TAPE: No tape image attached or type not correct.");

    for (const saved_module &module : modules) {
        const size_t body = module.size - module_header_size;
        // With no content there is nothing to remove or halve.
        if (body == 0)
            continue;
        const std::string named = cannot + "Module " + module.name + ": ";
        const auto rule = module_rules.find(module.name);
        if (rule == module_rules.end()) {
            ADD_FAILURE() << "no row for " << module.name;
            continue;
        }
        const std::string &newer_said = rule->second.newer_version_said;
        byte_vector newer = good;
        newer[module.start + 16] = 9;
        EXPECT_EQ(said(newer), newer_said.empty() ? "" : named + newer_said + ".") << module.name;

        byte_vector emptied = good;
        // The size is lowered along with the content, so the walk still meets the next header and
        // the reader finds a module that is whole but empty. That is why the reason is "cut short"
        // without "by the end of the file".
        util_store_le_dword(&emptied[module.start + 18], module_header_size);
        emptied.erase(emptied.begin() + ptrdiff_t(module.start + module_header_size),
                      emptied.begin() + ptrdiff_t(module.start + module.size));
        EXPECT_EQ(said(emptied), rule->second.empty_is_read ? "" : named + "It is cut short.") << module.name;

        // body / 2 is less than body for any content, so at least one promised byte is missing,
        // even from a body of one byte.
        const byte_vector ended{good.begin(), good.begin() + ptrdiff_t(module.start + module_header_size + body / 2)};
        EXPECT_EQ(said(ended), named + "It is cut short by the end of the file.") << module.name;
    }
}

// Timer A has the period of a frame, so in every raster interrupt it reads the same but for the jitter of the JMP.
// $10-$13 collect the least and greatest reading, $14 and $15 the frames and the timer's own interrupts.
const std::string locked_timer_program = R"(
        lda #$80
        sta $dc0e
        lda #$00
        sta $d011
        sta $11
        sta $13
        sta $14
        sta $15
        sta $dc08
        lda #$ff
        sta $10
        sta $12
        lda #<19655
        sta $dd04
        lda #>19655
        sta $dd05
        lda #$81
        sta $dd0d
        sta $d012
        lda #$11
        sta $dd0e
        lda #$01
        sta $d019
        sta $d01a
        jsr pause
        cli
idle    jmp idle
irq     lda $dd04
        ldx #0
        jsr note
        lda $dd05
        ldx #2
        jsr note
        asl $d019
        inc $14
        lda $14
        cmp #60
        bne back
        lda $dc09
        sta $16
        STOP
note    cmp $10,x
        bcs high
        sta $10,x
high    cmp $11,x
        bcc done
        sta $11,x
done    rts
nmi     inc $15
        bit $dd0d
back    rti
        .dsb $e800-*,0
pause   rts
)";

TEST(c64_snapshot, timers_and_raster_run_on_undisturbed_when_the_clock_is_pulled_back)
{
    const test_folder folder;
    const machine_result plain = run_and_save(folder, locked_timer_program);
    // The loop is one three-cycle JMP, so the interrupt can start up to two cycles later in one
    // frame than in another.
    EXPECT_LE(plain.ram[0x11] - plain.ram[0x10], 2);
    // 60 frames, 59 timer interrupts and one full second on the clock: 60 * 19656 cycles are about
    // 1.2 seconds on a PAL machine.
    EXPECT_THAT(plain.bytes(0x14, 3), ElementsAre(60, 59, 1));

    // Moves the machine on by whole frames, to some twenty frames before the guard's limit.
    byte_vector snapshot = folder.read("saved.osf");
    const size_t clock_field = fields_of(snapshot, "MAINCPU");
    // Adding whole frames of 19656 cycles leaves the raster and the timer in the same relation.
    // The division gives 218453 frames below 0xFFF00000, less 20; the program runs for 60, so the
    // limit is passed on the way.
    uint32_t clock = (0xfff00000 / 19656 - 20) * 19656;
    for (size_t i = 0; i < 4; i++)
        clock += snapshot.at(clock_field + i) << 8 * i;
    for (size_t i = 0; i < 4; i++)
        snapshot[clock_field + i] = clock >> 8 * i;
    folder.write("late.osf", snapshot);

    // The last command runs after the program has stopped, so end.osf holds the clock at the end.
    const machine_result late = run_as_kernal(
        folder, locked_timer_program,
        {.options = {"-initbreak", "0xe000"}, .commands = "delete 1\nundump \"late.osf\"\nx\ndump \"end.osf\"\n"});
    // Covers both bytes of the timer readings, the two interrupt counts and the seconds, so one
    // lost or doubled interrupt would show.
    EXPECT_EQ(late.bytes(0x10, 7), plain.bytes(0x10, 7));
    const byte_vector end = folder.read("end.osf");
    // The clock started with 0xFF in its top byte, so zero here proves that it was pulled back.
    EXPECT_EQ(end.at(clock_field + 3), 0);
    // 60 frames are 0x11FEE0 cycles, so a run from a fresh start would end with about 0x11 in this
    // byte. More than 0x14 shows that the late clock was really loaded.
    EXPECT_GT(end.at(clock_field + 2), 0x14) << "the clock is that of a run that never got near the limit";
}

} // namespace
