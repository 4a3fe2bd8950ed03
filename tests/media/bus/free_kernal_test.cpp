// The free ROM set's KERNAL with the trap table made for it: its loads, saves and files go through the virtual
// devices at once, and a KERNAL that differs from it runs untrapped on the bus lines.
#include "host/filesystem.h"
#include "support/machine.h"
#include "support/tapes.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

using namespace std::string_literals;
using testing::HasSubstr;
using testing::Not;

namespace
{

constexpr unsigned jiffies_per_second = 60;

// Keeps the jiffy clock at $C000, high byte first as the KERNAL counts it, and carries enough bytes behind it to
// fill the blocks asked for.
byte_vector clock_reading_program(unsigned blocks)
{
    constexpr unsigned code_size = 32;
    const unsigned padding = blocks * 254 - code_size;
    return assemble_prg(" lda $a0\n sta $c000\n lda $a1\n sta $c001\n lda $a2\n sta $c002\n STOP\n .dsb " +
                        std::to_string(padding) + ", $55\n");
}

double seconds_to_start(const machine_result &result)
{
    const unsigned jiffies = result.ram[0xc000] << 16 | result.ram[0xc001] << 8 | result.ram[0xc002];
    return double(jiffies) / jiffies_per_second;
}

void make_disk(const test_folder &folder, const std::string &program)
{
    const run_result made = run_program(folder, {"cc1541", "-q", "-n", "games", "-f", program, "-w", program, "x.d64"});
    ASSERT_EQ(made.status, 0) << made.err;
}

byte_vector file_bytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Without traps, this KERNAL takes 57 emulated seconds for these 150 blocks. Autostart waits 3 seconds for the
// prompt, and the load has to be done in 5 more.
TEST(free_kernal_traps, load_a_disk_as_fast_as_a_host_folder)
{
    const test_folder folder;
    folder.write("game", clock_reading_program(150));
    make_disk(folder, "game");
    ASSERT_THAT(run_program(folder, {"cc1541", "x.d64"}).out, HasSubstr("150"));

    const machine_result from_disk = run_machine(folder, {{"x.d64"}});
    const machine_result from_folder = run_machine(folder, {{"game"}});
    EXPECT_THAT(from_disk.err, HasSubstr("KERNAL traps: those of the free KERNAL."));
    EXPECT_THAT(from_disk.err, Not(HasSubstr("bus lines")));
    EXPECT_THAT(from_disk.err, HasSubstr("Starting program."));

    EXPECT_GT(seconds_to_start(from_folder), 3);
    EXPECT_LE(seconds_to_start(from_disk), 1.5 * seconds_to_start(from_folder));
    EXPECT_LT(seconds_to_start(from_disk), 3 + 5);
}

// The free KERNAL holds back each byte of PRINT# in $95 but sends the one at $A4, so only the traps give the drive
// what the program wrote. Its CLOSE does not reach the drive, which closes the file when the disk is detached.
TEST(free_kernal_traps, list_the_directory_save_and_write_a_file_byte_for_byte)
{
    const test_folder folder;
    folder.write("hello", "\x01\x08HELLO");
    make_disk(folder, "hello");

    const machine_result result = run_on_free_roms(folder, R"(
        lda #9
        ldx #<notes
        ldy #>notes
        jsr $ffbd ; SETNAM
        lda #2
        ldx #8
        ldy #2
        jsr $ffba ; SETLFS
        jsr $ffc0 ; OPEN
        ldx #2
        jsr $ffc9 ; CHKOUT
        ldy #0
write   lda text,y
        jsr $ffd2 ; CHROUT
        iny
        cpy #7
        bne write
        jsr $ffcc ; CLRCHN
        lda #2
        jsr $ffc3 ; CLOSE

        ldx #0
fill    txa
        sta $4000,x
        eor #$ff
        sta $4100,x
        inx
        bne fill
        lda #5
        ldx #<score
        ldy #>score
        jsr $ffbd
        lda #1
        ldx #8
        ldy #1
        jsr $ffba
        lda #$00
        sta $fb
        lda #$40
        sta $fc
        lda #$fb
        ldx #$00
        ldy #$42
        jsr $ffd8 ; SAVE $4000-$41FF

        lda #1
        ldx #<dollar
        ldy #>dollar
        jsr $ffbd
        lda #1
        ldx #8
        ldy #0
        jsr $ffba
        lda #0
        ldx #$00
        ldy #$50
        jsr $ffd5 ; LOAD to $5000
        stx $fd
        sty $fe
        STOP
notes   .asc "NOTES,S,W"
text    .byte 0, 1, $41, $ff, 13, $80, $42
score   .asc "SCORE"
dollar  .asc "$"
)",
                                                   {.options = {"-8", "x.d64"}, .time_limit_seconds = 20});

    const std::string listing{text_of(result.bytes(0x5000, result.word(0xfd) - 0x5000))};
    EXPECT_THAT(listing, HasSubstr("\"GAMES           \" 00 2A"));
    EXPECT_THAT(listing, HasSubstr("\"HELLO\"            PRG"));
    EXPECT_THAT(listing, HasSubstr("\"SCORE\"            PRG"));
    EXPECT_THAT(listing, HasSubstr("BLOCKS FREE."));

    ASSERT_EQ(run_tarvo(folder, {"x.d64", "-read", "notes", "notes", "-read", "score", "score"}).status, 0);
    EXPECT_EQ(folder.read("notes"), (byte_vector{0x00, 0x01, 0x41, 0xff, 0x0d, 0x80, 0x42}));
    byte_vector saved{0x00, 0x40};
    for (unsigned i = 0; i < 0x200; i++)
        saved.push_back(static_cast<uint8_t>(i < 0x100 ? i : ~i));
    EXPECT_EQ(folder.read("score"), saved);
    EXPECT_THAT(run_program(folder, {"cc1541", "x.d64"}).out, testing::ContainsRegex("1 +\"notes\" +seq"));
}

// BASIC saves from the start of its program to the start of its variables, which the first call moves to $9000, so
// that about 34 KB are saved. The second call keeps the drive's answer at $C100.
void write_growing_save(const test_folder &folder)
{
    folder.write("test-program", assemble(R"(
        .word $c000
        * = $c000
        jmp grow
        jmp status
grow    lda #$00
        sta $2d
        lda #$90
        sta $2e
        rts
status  lda #0
)" + open_command_channel_of_unit_8() + R"(
        ldx #15
        jsr $ffc6 ; CHKIN
        jsr $ffcf ; CHRIN
        sta $c100
        jsr $ffcf
        sta $c101
        jsr $ffcc ; CLRCHN
        STOP
)"));
    folder.write("test-commands", "load \"test-program\" 0\nx\n");
}

argument_list growing_save_options(const std::string &name)
{
    return {"-moncommands", "test-commands", "-keybuf", "SYS49152\\0dSAVE\"" + name + "\",8\\0dSYS49155\\0d"};
}

TEST(free_kernal_traps, a_basic_save_that_does_not_fit_leaves_no_file_on_the_disk)
{
    const test_folder folder;
    folder.write("fill", test_pattern(650 * 254));
    make_disk(folder, "fill");
    write_growing_save(folder);
    const machine_result result =
        run_machine(folder, {.options = joined({"-8", "x.d64"}, growing_save_options("F5")), .time_limit_seconds = 20});
    EXPECT_EQ(text_of(result.bytes(0xc100, 2)), "72");

    const std::string listing = run_program(folder, {"cc1541", "x.d64"}).out;
    EXPECT_THAT(listing, HasSubstr("14 blocks free."));
    EXPECT_THAT(listing, Not(HasSubstr("f5")));
}

// The limit leaves no room for the dump of the RAM either, so the monitor shows the answer.
TEST(free_kernal_traps, a_basic_save_into_a_full_host_folder_leaves_the_folder_as_it_was)
{
    const test_folder folder;
    std::filesystem::create_directory(folder.path("disk"));
    const std::string old_file = "C64File\0F5"s + std::string(15, '\0') + "\x01\x08old program";
    folder.write("disk/F5.P00", old_file);
    write_growing_save(folder);

    for (const std::string name : {"F6", "@:F5"}) {
        const file_size_limit full_disk{12 * 1024};
        const run_result result = run_zyn(folder, joined({"-fs8", "disk"}, growing_save_options(name)),
                                          {.input = "m c100 c101\nquit\n", .time_limit_seconds = 20});
        EXPECT_THAT(result.out, HasSubstr("32 35")) << name << ": 25, WRITE ERROR\n" << result.out;
        EXPECT_THAT(*host_fs_list_dir(folder.path("disk")), testing::ElementsAre(".", "..", "F5.P00")) << name;
        EXPECT_EQ(folder.read_text("disk/F5.P00"), old_file) << name;
    }
}

// An autostarted program finds its folder as unit 8, and stays in it: it may go into a subfolder and back, but
// ".." and the host's root answer 62, and a scratch and a SAVE after them still act inside the folder. The answers
// are kept from $C100 on. The program sends each command with the KERNAL's bus routines and closes channel 15 after
// each answer, so that every answer is a fresh one.
TEST(free_kernal_traps, an_autostarted_program_stays_in_the_folder_of_its_file)
{
    const test_folder folder;
    folder.write("thesis.txt", "keep");
    std::filesystem::create_directories(folder.path("games/sub"));
    const std::pair<std::string, std::string> steps[] = {
        {"CD:..", "62"},  {"S:THESIS.TXT", "62"}, {"CD://", "62"},  {"CD:SUB", "00"},
        {"CD\x5f", "00"}, {"CD\x5f", "62"},       {"CD:SUB", "00"}, {"CD:..", "00"},
    };
    std::string table;
    std::string texts;
    for (size_t i = 0; i < std::size(steps); i++) {
        const std::string label = "text" + std::to_string(i);
        table += "        .byt " + std::to_string(steps[i].first.size()) + ", <" + label + ", >" + label + "\n";
        std::string separator = " .byt ";
        texts += label;
        for (const uint8_t byte : bytes_of(steps[i].first))
            texts += std::exchange(separator, ", ") + std::to_string(byte);
        texts += "\n";
    }
    folder.write("games/start", assemble_prg(R"(
        ldx #0
next    stx $fd
        lda table,x
        beq save
        sta $fe
        lda table+1,x
        sta $fb
        lda table+2,x
        sta $fc
        lda #8
        jsr $ffb1 ; LISTEN
        lda #$6f
        jsr $ff93 ; SECOND, data on channel 15
        ldy #0
send    lda ($fb),y
        jsr $ffa8 ; CIOUT
        iny
        cpy $fe
        bne send
        jsr $ffae ; UNLSN
        lda #8
        jsr $ffb4 ; TALK
        lda #$6f
        jsr $ff96 ; TKSA
        jsr $ffa5 ; ACPTR
        ldx $fd
        sta $c100,x
        jsr $ffa5
        ldx $fd
        sta $c101,x
        jsr $ffab ; UNTLK
        lda #8
        jsr $ffb1 ; LISTEN
        lda #$ef
        jsr $ff93 ; SECOND, closing channel 15
        jsr $ffae ; UNLSN
        ldx $fd
        inx
        inx
        inx
        jmp next
save    lda #3
        ldx #<name
        ldy #>name
        jsr $ffbd ; SETNAM
        lda #1
        ldx #8
        ldy #1
        jsr $ffba ; SETLFS
        lda #$00
        sta $fb
        lda #$c0
        sta $fc
        lda #$fb
        ldx #$10
        ldy #$c0
        jsr $ffd8 ; SAVE $C000-$C00F
        STOP
name    .asc "NEW"
table
)" + table + "        .byt 0\n" + texts));

    const machine_result result =
        run_machine(folder, {.options = {folder.path("games/start")}, .time_limit_seconds = 20});
    for (size_t i = 0; i < std::size(steps); i++)
        EXPECT_EQ(text_of(result.bytes(0xc100 + 3 * i, 2)), steps[i].second) << steps[i].first;

    EXPECT_EQ(folder.read_text("thesis.txt"), "keep");
    EXPECT_THAT(folder.names(), testing::IsSupersetOf({"games", "thesis.txt"}));
    EXPECT_THAT(folder.names(), testing::Each(Not(testing::StartsWith("new"))));
    EXPECT_THAT(*host_fs_list_dir(folder.path("games")), testing::ElementsAre(".", "..", "NEW.P00", "start", "sub"));
}

// The traps could only report the unit absent in ST, which this KERNAL's LOAD never reads: it would wait for the
// end of a file for ever. So the KERNAL finds the bus lines silent itself.
TEST(free_kernal_traps, leave_an_absent_unit_to_the_bus_lines)
{
    const test_folder folder;
    const machine_result result = run_on_free_roms(folder, R"(
        lda #1
        ldx #<name
        ldy #>name
        jsr $ffbd ; SETNAM
        lda #1
        ldx #12
        ldy #0
        jsr $ffba ; SETLFS
        lda #0
        jsr $ffd5 ; LOAD
        sta $fd
        php
        pla
        and #$01
        sta $fe
        STOP
name    .asc "X"
)",
                                                   {.time_limit_seconds = 20});
    EXPECT_EQ(result.ram[0xfd], 5) << "DEVICE NOT PRESENT";
    EXPECT_EQ(result.ram[0xfe], 1) << "carry";
}

// The second file's name does not match the first header, so the KERNAL asks for the next one.
TEST(free_kernal_traps, autostart_a_named_program_from_an_archive)
{
    const test_folder folder;
    const auto program = [](int mark) {
        const byte_vector prg = assemble_prg(" lda #" + std::to_string(mark) + "\n sta $c000\n STOP\n");
        return byte_vector(prg.begin() + 2, prg.end());
    };
    folder.write("x.t64", make_t64({{"FIRST", 0x0801, program(1)}, {"SECOND", 0x0801, program(2)}}));

    const machine_result result = run_machine(folder, {{"x.t64:second"}});
    EXPECT_EQ(result.ram[0xc000], 2);
    EXPECT_THAT(result.err, HasSubstr("Starting program."));
}

TEST(free_kernal_traps, another_build_runs_without_them_and_loads_on_the_bus_lines)
{
    const test_folder folder;
    byte_vector kernal = file_bytes(free_rom_path("kernal"));
    ASSERT_EQ(kernal.size(), 0x2000u);
    kernal[0xefe4 - 0xe000] ^= 0x02; // a check byte of a tape trap: the disk routines stay as they are
    const std::string changed = folder.write("kernal", kernal);
    folder.write("game", clock_reading_program(3));
    make_disk(folder, "game");

    const machine_result result = run_machine(folder, {{"-kernal", changed, "x.d64"}});
    const unsigned last = 0x0801 + 3 * 254 - 4 - 1;
    EXPECT_THAT(result.bytes(last - 2, 3), testing::ElementsAre(0x55, 0x55, 0x55)) << "the program's last bytes";
    EXPECT_THAT(result.err, HasSubstr("Starting program."));
    EXPECT_EQ(count_of(result.err, "No trap table fits this KERNAL"), 1u);
    EXPECT_THAT(result.err, HasSubstr("virtual devices answer on the bus lines"));
    EXPECT_THAT(result.err, Not(HasSubstr("checkbyte")));
}

} // namespace
