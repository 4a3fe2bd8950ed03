// Autostart in the real machine, on the free ROM set and on a stand-in for the KERNAL that takes the traps.
#include "core/control/autostart.h"
#include "support/machine.h"
#include "support/tapes.h"

#include <gmock/gmock.h>

#include <cctype>
#include <filesystem>
#include <optional>

using namespace std::string_literals;
using testing::HasSubstr;

namespace
{

// Leaves a mark at $C000, taken from the far end of several blocks.
byte_vector marking_program(int mark)
{
    return assemble_prg(" lda last\n sta $c000\n STOP\n .dsb 700, $55\nlast .byt " + std::to_string(mark) + "\n");
}

void make_disk(const test_folder &folder, const std::string &type, const argument_list &programs)
{
    argument_list arguments{"-format", "games,01", type, "x." + type};
    for (const std::string &program : programs)
        arguments.insert(arguments.end(), {"-write", program, program});
    ASSERT_EQ(run_tarvo(folder, arguments).status, 0);
}

struct autostart_of : testing::TestWithParam<std::string> {
};

INSTANTIATE_TEST_SUITE_P(a, autostart_of,
                         testing::Values("x.d64", "x.d64.gz", "x.g64", "x.d81", "My_Game 2.prg", "x.p00"),
                         [](const auto &info) { return info.param.substr(info.param.rfind('.') + 1); });

TEST_P(autostart_of, file_loads_and_runs_its_program)
{
    const test_folder folder;
    const std::string name = GetParam();
    const byte_vector program = marking_program(42);
    folder.write("game", program);

    if (name.ends_with(".prg"))
        folder.write(name, program);
    else if (name.ends_with(".p00"))
        folder.write(name, "C64File\0GAME V1/2\0\0\0\0\0\0\0\0\0"s + std::string{text_of(program)});
    else
        make_disk(folder, name.substr(2, 3), {"game"});
    if (name.ends_with(".gz"))
        run_program(folder, {"gzip", "x.d64"});

    const machine_result result = run_machine(folder, {{name}});
    EXPECT_EQ(result.ram[0xc000], 42);
    EXPECT_THAT(result.err, HasSubstr("Starting program."));
    // Every file is tried as a tape on its way.
    EXPECT_THAT(result.err, testing::Not(HasSubstr("Tape: Error")));
}

TEST(autostart, takes_the_program_that_is_named_after_the_image)
{
    const test_folder folder;
    folder.write("one", marking_program(1));
    folder.write("two", marking_program(2));
    make_disk(folder, "d64", {"one", "two"});

    EXPECT_EQ(run_machine(folder, {{"x.d64:two"}}).ram[0xc000], 2);
}

TEST(autostart, says_which_file_it_cannot_start)
{
    const test_folder folder;
    // Any file passes for a program, but a folder does not.
    std::filesystem::create_directory(folder.path("games"));
    for (const std::string name : {"missing.d64", "games"}) {
        const machine_result result = run_as_kernal(folder, "STOP", {.options = {name}});
        EXPECT_THAT(result.err, HasSubstr("The following action couldn't be performed:\nAutostart `" + name + "'"));
    }
}

// Its packed bytes would pass for a program that loads at $8B1F.
TEST(autostart, refuses_a_packed_image_that_does_not_unpack_and_so_does_attach)
{
    const test_folder folder;
    make_disk(folder, "d64", {});
    run_program(folder, {"gzip", "-k", "x.d64"});
    run_program(folder, {"bzip2", "-k", "x.d64"});
    run_program(folder, {"zip", "-q", "x.zip", "x.d64"});
    const auto cut_short = [&](const std::string &name) {
        const byte_vector packed = folder.read(name);
        return byte_vector(packed.begin(), packed.begin() + packed.size() / 2);
    };
    byte_vector bad_check = folder.read("x.d64.gz");
    bad_check[bad_check.size() - 8] ^= 0xff;

    const struct {
        const char *name;
        byte_vector damaged;
        const char *fault;
    } cases[] = {
        {"x.d64.gz", bad_check, "its gzip data is damaged"},
        {"x.d64.gz", cut_short("x.d64.gz"), "its gzip data is cut short"},
        {"x.d64.bz2", cut_short("x.d64.bz2"), "`bzip2' cannot unpack it (exit status 2)"},
        {"x.zip", cut_short("x.zip"), "`unzip' cannot list it (exit status 9)"},
    };
    for (const auto &[name, damaged, fault] : cases) {
        folder.write(name, damaged);
        // After what failed, the reason is a sentence of its own.
        std::string reason = fault;
        reason[0] = char(std::toupper(uint8_t(reason[0])));
        const std::string quoted = "`"s + name + "'";
        for (const auto &[options, refusal] :
             {std::pair{argument_list{name}, "The following action couldn't be performed:\nAutostart " + quoted + '.'},
              std::pair{argument_list{"-8", name}, "Cannot attach disk image " + quoted + " to unit 8."}}) {
            SCOPED_TRACE(refusal);
            const machine_result result = run_as_kernal(folder, "STOP", {.options = options});
            EXPECT_THAT(result.err, HasSubstr(refusal + ' ' + reason + '.'));
            EXPECT_THAT(result.err, testing::Not(HasSubstr("recognized as")));
            EXPECT_EQ(folder.read(name), damaged);
        }
        const run_result tool = run_tarvo(folder, {name}, "quit\n");
        EXPECT_THAT(tool.err, HasSubstr("`"s + name + "': " + fault + ".")) << tool.err;
    }
}

// A file that bears the mark of its kind and is damaged would pass for a program, which the machine would run.
TEST(autostart, refuses_a_damaged_file_of_each_kind_that_it_tries_with_the_reason)
{
    const test_folder folder;
    make_disk(folder, "d64", {});
    make_disk(folder, "g64", {});
    const auto header = [](std::string text, size_t size) {
        text.resize(size);
        return text;
    };
    // A directory of 30 entries, which takes the 64-byte header and 960 more.
    std::string t64 = header("C64 tape image file", 32) + "\x00\x01\x1e\x00\x01\x00"s;
    t64 = header(t64, 64) + std::string(100, '\0');
    // Its header counts 1000 bytes of pulses; 20 follow.
    const std::string tap = "C64-TAPE-RAW\x01\0\0\0\xe8\x03\0\0"s + std::string(20, '\x30');

    const std::string g64 = std::string{text_of(folder.read("x.g64"))};
    // A snapshot's header: its mark, the file's version and the machine; then its modules, each with a name, a
    // version and a size that counts the module's own header of 22 bytes.
    const auto snapshot = [&](char major, char minor, const char *machine) {
        return "ORBA Snapshot File\x1a"s + major + minor + header(machine, 16);
    };
    const std::string cut_module =
        snapshot(1, 0, "C64") + header("MAINCPU", 16) + "\x01\x00\x7a\0\0\0"s + std::string(10, '\0');
    const struct {
        const char *kind;
        const char *name;
        std::optional<std::string> content; // none: as it is
        const char *reason;
    } cuts[] = {
        {"disk image", "x.g64", g64.substr(0, 3000), "It is cut short: track 1 runs past its end at byte 3000"},
        {"disk image", "x.g64", g64.substr(0, 100), "It is cut short: its track table runs past its end at byte 100"},
        {"disk image", "x.d64:NOSUCH", std::nullopt, "It holds no program `NOSUCH'"},
        {"tape image", "x.t64", header("C64 tape image file", 34),
         "It is 34 bytes, shorter than the 64-byte header of a T64 file"},
        {"tape image", "x.t64", t64, "It is cut short: its directory of 30 entries runs past its end at byte 164"},
        {"tape image", "x.tap", tap, "It is cut short: its header counts 1000 bytes of pulses, and it holds 20"},
        {"snapshot image", "x.osf", snapshot(9, 0, "C64"), "Snapshot version (9.0) not valid: expecting 1.0"},
        {"snapshot image", "x.osf", cut_module, "Module MAINCPU: It is cut short by the end of the file"},
        {"snapshot image", "x.osf", "ORBA Snapshot File\x1a\x01"s, "Its header is cut short"},
        {"snapshot image", "x.osf", snapshot(1, 0, "VIC20"), "It is a snapshot of another machine"},
        {"program/p00 file", "x.prg", "",
         "It holds 0 bytes, too few for a program, which begins with its 2-byte load address"},
        {"program/p00 file", "x.prg", "\x01",
         "It holds 1 byte, too few for a program, which begins with its 2-byte load address"},
        {"program/p00 file", "x.p00", "C64File\0AB"s, "It is 10 bytes, shorter than the 26-byte header of a P00 file"},
        {"program/p00 file", "x.p00", header("C64File", 27),
         "It holds 1 byte behind its P00 header, too few for a program, which begins with its 2-byte load address"},
    };
    // Every kind that autostart tries has its rows.
    for (const std::string &kind : autostart_kinds())
        EXPECT_TRUE(std::ranges::count(cuts, kind, [](const auto &cut) { return std::string{cut.kind}; }) > 0)
            << kind << " has no row";

    for (const auto &[kind, name, content, reason] : cuts) {
        const std::string file = std::string{name}.substr(0, std::string{name}.find(':'));
        if (content)
            folder.write(file, *content);
        SCOPED_TRACE(name);
        const machine_result result = run_as_kernal(folder, "STOP", {.options = {name}});
        EXPECT_THAT(result.err, HasSubstr("The following action couldn't be performed:\nAutostart `" + file + "'. " +
                                          reason + '.'));
        EXPECT_THAT(result.err, testing::Not(HasSubstr("recognized as")));
        // Attached by hand, a disk or a tape that does not open is refused for the same reason. A TAP file that is cut
        // short plays what it holds.
        const std::string quoted = "`"s + name + "'";
        for (const auto &[option, refusal] : {std::pair{"-8", "Cannot attach disk image " + quoted + " to unit 8. "},
                                              std::pair{"-1", "Cannot attach tape image " + quoted + ". "}}) {
            if (file.ends_with(option == "-8"s ? ".g64" : ".t64")) {
                const machine_result attach = run_as_kernal(folder, "STOP", {.options = {option, name}});
                EXPECT_THAT(attach.err, HasSubstr(refusal + reason + '.'));
            }
        }
    }
}

TEST(autostart, started_program_saves_into_the_compressed_image)
{
    const test_folder folder;
    folder.write("saver", assemble_prg(R"(
        lda #1
        ldx #8
        ldy #1
        jsr $ffba
        lda #5
        ldx #<name
        ldy #>name
        jsr $ffbd
        lda #0
        sta $fb
        tax
fill    txa
        sta $4000,x
        sta $4100,x
        inx
        bne fill
        lda #$40
        sta $fc
        lda #$fb
        ldy #$42
        jsr $ffd8
        STOP
name    .asc "SCORE"
)"));
    make_disk(folder, "d64", {"saver"});
    run_program(folder, {"gzip", "x.d64"});

    run_machine(folder, {{"x.d64.gz"}});

    byte_vector expected{0x00, 0x40};
    for (int i = 0; i < 0x200; i++)
        expected.push_back(static_cast<uint8_t>(i));
    run_tarvo(folder, {"x.d64.gz", "-read", "score", "score"});
    EXPECT_EQ(folder.read("score"), expected);
}

// The screen editor as autostart sees it, before the source and the trap sites. `prompt` shows READY. and `input`
// echoes a line from the keyboard buffer, keeping all keys at $4000.
machine_result run_with_editor(const test_folder &folder, const std::string &source, const argument_list &options,
                               const std::string &commands = {})
{
    const std::string editor = R"(
KEYS = $fb
        lda #0
        sta KEYS
        sta DECLINED
        sta $90
        sta $c6
        sta $d3
        lda #$28
        sta $d1
        lda #$04
        sta $d2
        lda #39
        sta $d5
        jmp main

prompt  ldx #5
letter  lda word,x
        and #$3f
        sta $0400,x
        dex
        bpl letter
input   lda #0
        sta $cc
wait    lda $c6
        beq wait
        inc $cc
        ldy $0277
        ldx #0
shift   lda $0278,x
        sta $0277,x
        inx
        cpx $c6
        bne shift
        dec $c6
        tya
        ldx KEYS
        sta $4000,x
        inc KEYS
        cmp #13
        beq entered
        and #$3f
        ldy $d3
        sta ($d1),y
        inc $d3
        bne input
entered lda #0
        sta $d3
        rts
word    .asc "READY."
main
)";
    return run_as_kernal(folder, editor + source + " STOP\n" + test_source("media/bus/stand_in_kernal.s"),
                         {.options = options, .commands = commands, .time_limit_seconds = 10});
}

std::string typed_keys(const machine_result &result)
{
    return std::string{text_of(result.bytes(0x4000, result.ram[0xfb]))};
}

// The LOAD that autostart types, as the KERNAL carries it out, into $5000.
constexpr const char *editor_loads = R"(
        jsr prompt
        lda #8
        jsr listen
        lda #$f0
        jsr second
        lda #"*"
        jsr send
        jsr unlisten
        lda #8
        jsr talk
        lda #$60
        jsr talksecond
        ldx #0
next    jsr receive
        sta $5000,x
        inx
        lda $90
        beq next
        jsr untalk
        jsr prompt
)";

// This drive would never answer, so the load has to go through the virtual one.
void make_silent_drive_and_disk(const test_folder &folder)
{
    folder.write("dos", assemble_rom("reset jmp reset\n", 0xc000, 0x4000));
    folder.write("game", "\x01\x08GAME");
    make_disk(folder, "d64", {"game"});
}

TEST(autostart, lends_the_unit_to_the_virtual_drive_for_the_load_only)
{
    const test_folder folder;
    make_silent_drive_and_disk(folder);

    const machine_result result =
        run_with_editor(folder, editor_loads, {"-dos1541", "./dos", "x.d64"}, "resget \"DriveTrueEmulation\"\n");
    EXPECT_EQ(result.bytes(0x5000, 6), folder.read("game"));
    EXPECT_THAT(result.err, HasSubstr("Turning true drive emulation off."));
    EXPECT_THAT(result.out, HasSubstr("DriveTrueEmulation=1"));
}

TEST(autostart, hands_the_bus_back_to_the_true_drive_with_the_last_trapped_byte)
{
    const test_folder folder;
    make_silent_drive_and_disk(folder);

    const machine_result result = run_with_editor(folder, editor_loads, {"-dos1541", "./dos", "x.d64"});
    EXPECT_EQ(typed_keys(result), "LOAD\"*\",8,1:\rRUN\r");
    EXPECT_EQ(result.bytes(0x5000, 6), folder.read("game"));
    EXPECT_EQ(result.ram[0x02], 1) << "only the UNTALK is left to the bus lines";
}

// The command is longer than the keyboard buffer, so for a frame half of it stands where the play prompt is to come.
TEST(autostart, presses_play_for_a_named_program_on_tape)
{
    const test_folder folder;
    tap_recorder tape;
    tape.header(3, "ADVENTURE", 0x0801, 0x0802);
    folder.write("x.tap", tape.image());

    const machine_result result = run_with_editor(folder, R"(
        jsr prompt
        ldx #17
ask     lda request,x
        and #$3f
        sta $0428,x
        dex
        bpl ask
sense   lda $01
        and #$10
        bne sense
        jsr prompt
        jmp loaded
request .asc "PRESS PLAY ON TAPE"
loaded
)",
                                                  {"x.tap:adventure"});
    EXPECT_EQ(typed_keys(result), "LOAD\"ADVENTURE\":\rRUN\r");
}

TEST(autostart, restores_a_snapshot)
{
    const test_folder folder;
    run_on_free_roms(folder, " STOP\n lda #42\n sta $c100\n STOP\n", {{}, "r pc=c001\ndump \"state\"\n"});

    EXPECT_EQ(run_machine(folder, {{"state"}}).ram[0xc100], 42);
}

} // namespace
