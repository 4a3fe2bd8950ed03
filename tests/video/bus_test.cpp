// The CPU and the VIC-II on one bus: where the chip's DMA stops the CPU, in the whole machine.
#include "cpu/cycle_kinds.h"
#include "support/machine.h"

#include <gmock/gmock.h>

#include <regex>

namespace
{

constexpr int points = 9;   // the cycles, one after the other, in which an instruction starts
constexpr int max_lead = 8; // of the code that comes before an instruction or sequence

// An instruction or a sequence, `lead` cycles into its code, and the cycle in which the next instruction starts when it
// starts in each of nine cycles: 3 to 11 of a bad line, whose DMA holds BA low from cycle 11 and gives the bus back in
// cycle 54; 46 to 54 of a line in which the chip fetches sprite 0, with BA low from 54 and the bus back in 59; and 3
// to 11 of a bad line on which sprite 1 follows, with BA low again from 56 and the bus back in 61. They count from the
// start of the line, so that 63 is the next line's cycle 0. The CPU goes on while it writes and stops at its first
// read until it has the bus again; the pattern of reads (R) and writes (W) is in the name.
struct kind_case {
    const char *name;
    const char *code; // the machine stops after it
    int lead;
    std::array<int, points> bad_line;
    std::array<int, points> sprite;
    std::array<int, points> bad_line_and_sprite;
};

// clang-format off
const kind_case kind_cases[] = {
    {"the next opcode (R)", "", 0,
     {3, 4, 5, 6, 7, 8, 9, 10, 54},       {46, 47, 48, 49, 50, 51, 52, 53, 59},
     {3, 4, 5, 6, 7, 8, 9, 10, 54}},
    {"LDA abs (RRRR)", "lda $c000", 0,
     {7, 8, 9, 10, 54, 55, 56, 57, 58},   {50, 51, 52, 53, 59, 60, 61, 62, 63},
     {7, 8, 9, 10, 54, 55, 61, 62, 63}},
    {"RTS (RRRRRR)", "rts\nreturned", 0,
     {9, 10, 54, 55, 56, 57, 58, 59, 60}, {52, 53, 59, 60, 61, 62, 63, 64, 65},
     {9, 10, 54, 55, 61, 62, 63, 64, 65}},
    {"STA zp (RRW)", "sta $f0", 0,
     {6, 7, 8, 9, 10, 54, 54, 56, 57},    {49, 50, 51, 52, 53, 59, 59, 61, 62},
     {6, 7, 8, 9, 10, 54, 54, 61, 61}},
    {"STA abs (RRRW)", "sta $2000", 0,
     {7, 8, 9, 10, 54, 54, 56, 57, 58},   {50, 51, 52, 53, 59, 59, 61, 62, 63},
     {7, 8, 9, 10, 54, 54, 61, 61, 63}},
    {"STA abs,X (RRRRW)", "sta $c000,x", 0,
     {8, 9, 10, 54, 54, 56, 57, 58, 59},  {51, 52, 53, 59, 59, 61, 62, 63, 64},
     {8, 9, 10, 54, 54, 61, 61, 63, 64}},
    {"STA (zp),Y into colour RAM (RRRRRW)", "sta ($f3),y", 0,
     {9, 10, 54, 54, 56, 57, 58, 59, 60}, {52, 53, 59, 59, 61, 62, 63, 64, 65},
     {9, 10, 54, 54, 61, 61, 63, 64, 65}},
    {"INC zp (RRRWW)", "inc $f0", 0,
     {8, 9, 10, 54, 54, 54, 57, 58, 59},  {51, 52, 53, 59, 59, 59, 62, 63, 64},
     {8, 9, 10, 54, 54, 54, 61, 61, 64}},
    {"INC $D020 (RRRRWW)", "inc $d020", 0,
     {9, 10, 54, 54, 54, 57, 58, 59, 60}, {52, 53, 59, 59, 59, 62, 63, 64, 65},
     {9, 10, 54, 54, 54, 61, 61, 64, 65}},
    {"INC abs,X (RRRRRWW)", "inc $2000,x", 0,
     {10, 54, 54, 54, 57, 58, 59, 60, 61}, {53, 59, 59, 59, 62, 63, 64, 65, 66},
     {10, 54, 54, 54, 61, 61, 64, 65, 66}},
    // DCP ($F3),Y, which has no mnemonic in the assembler, into colour RAM.
    {"a read-modify-write through a pointer (RRRRRRWW)", ".byte $d3, $f3", 0,
     {54, 54, 54, 57, 58, 59, 60, 61, 62}, {59, 59, 59, 62, 63, 64, 65, 66, 67},
     {54, 54, 54, 61, 61, 64, 65, 66, 67}},
    {"PHA (RRW)", "pha", 0,
     {6, 7, 8, 9, 10, 54, 54, 56, 57},    {49, 50, 51, 52, 53, 59, 59, 61, 62},
     {6, 7, 8, 9, 10, 54, 54, 61, 61}},
    {"PHP (RRW)", "php", 0,
     {6, 7, 8, 9, 10, 54, 54, 56, 57},    {49, 50, 51, 52, 53, 59, 59, 61, 62},
     {6, 7, 8, 9, 10, 54, 54, 61, 61}},
    {"JSR (RRRWWR)", "jsr *+3", 0,
     {9, 10, 54, 55, 55, 55, 58, 59, 60}, {52, 53, 59, 60, 60, 60, 63, 64, 65},
     {9, 10, 54, 55, 55, 55, 62, 62, 65}},
    {"BRK (RRWWWRR)", "brk\nnop", 0,
     {10, 54, 55, 56, 56, 56, 56, 60, 61}, {53, 59, 60, 61, 61, 61, 61, 65, 66},
     {10, 54, 55, 61, 61, 61, 61, 63, 63}},
    // The IRQ waits behind I; CLI lets it in after one more instruction.
    {"IRQ (RRWWWRR)", "cli\nnop", 4,
     {10, 54, 55, 56, 56, 56, 56, 60, 61}, {53, 59, 60, 61, 61, 61, 61, 65, 66},
     {10, 54, 55, 61, 61, 61, 61, 63, 63}},
    // The timer of CIA 2 has run out: enabling its interrupt brings the NMI after two more instructions.
    {"NMI (RRWWWRR)", "sta $dd0d\nnop\nnop", 8,
     {10, 54, 55, 56, 56, 56, 56, 60, 61}, {53, 59, 60, 61, 61, 61, 61, 65, 66},
     {10, 54, 55, 61, 61, 61, 61, 63, 63}},
    // The same from the store on. Its write goes on while BA is low, and the NMI that it raises is there when the next
    // instruction gets the bus, so that this one lets it in.
    {"STA $DD0D, then the NMI (RRRW RR RR RRWWWRR)", "sta $dd0d\nnop\nnop", 0,
     {61, 62, 63, 62, 63, 63, 67, 68, 69}, {66, 67, 68, 67, 68, 68, 72, 73, 74},
     {63, 67, 68, 67, 68, 68, 70, 70, 74}},
};
// clang-format on

// Each kind starts at each point in a frame of its own, on line `line`, after the CPU has found a fixed cycle of the
// frame's last line and waited from there until the first point; only that wait differs from edge to edge. The
// monitor shows the registers at each stop and sends the program on to the next point, until the last.
struct dma_edge {
    const char *name;
    int line;
    int sprites;
    int wait_loops; // of 66 cycles each
    int wait_steps; // of 5
    int wait_nops;
};

constexpr dma_edge bad_line{"a bad line", 51, 0, 48, 12, 6};
constexpr dma_edge sprite_fetch{"a line of sprite 0", 70, 1, 64, 13, 6};
constexpr dma_edge bad_line_and_sprite{"a bad line with sprite 1", 59, 2, 54, 25, 6};

std::string program(const dma_edge &edge, int vic_bank)
{
    std::string kinds, codes = "codes .word ", leads = "leads .byte ";
    for (size_t number = 0; number < std::size(kind_cases); number++) {
        const kind_case &kind = kind_cases[number];
        const std::string label = "kind_" + std::to_string(number);
        kinds += label + "\n" + kind.code + "\n        STOP\n";
        codes += (number ? ", " : "") + label;
        leads += (number ? ", " : "") + std::to_string(kind.lead);
    }
    const auto define = [](const std::string &name, int value) { return name + " = " + std::to_string(value) + "\n"; };
    return define("points", points) + define("kinds", int(std::size(kind_cases))) + define("max_lead", max_lead) +
           define("sprites", edge.sprites) + define("wait_loops", edge.wait_loops) +
           define("wait_steps", edge.wait_steps) + define("wait_nops", edge.wait_nops) + define("vic_bank", vic_bank) +
           R"(
kind = $80
point = $81
entry = $82
code = $84
)" + resumable_start +
           R"(
; 25 rows with a vertical scroll of 3, for bad lines from 51 on; sprite 0 fetched from line 60 on, sprite 1 from 59.
setup   lda #$1b
        sta $d011
        lda #sprites
        sta $d015
        lda #100
        sta $d000
        sta $d002
        lda #60
        sta $d001
        lda #59
        sta $d003
        lda #3
        sta $dd02
        lda #vic_bank
        sta $dd00
        lda #$00
        sta $f3
        lda #$d8
        sta $f4
; An IRQ from CIA 1's timer that waits behind the I flag.
        lda #1
        sta $dc04
        lda #0
        sta $dc05
        lda #$81
        sta $dc0d
        lda #$19
        sta $dc0e
        lda #0
        sta kind
        sta point

start   ldx #$ff
        txs
        lda #>(returned-1)
        pha
        lda #<(returned-1)
        pha
; CIA 2's timer runs out, with its interrupt still off.
        lda #$7f
        sta $dd0d
        lda $dd0d
        lda #1
        sta $dd04
        lda #0
        sta $dd05
        lda #$19
        sta $dd0e
; The sled is entered at sled + points - 1 - point + lead.
        ldy kind
        clc
        lda #<(sled+points-1)
        adc leads,y
        sta entry
        lda #>(sled+points-1)
        adc #0
        sta entry+1
        sec
        lda entry
        sbc point
        sta entry
        lda entry+1
        sbc #0
        sta entry+1
        tya
        asl
        tay
        lda codes,y
        sta code
        lda codes+1,y
        sta code+1

; From here on the CPU only reads until the instruction of the point. It finds its cycle below the screen, where the
; chip takes no cycles, and the drift ends before the last line.
        ldx #248
line248 cpx $d012
        bne line248
)" + cycle_of_line(311, 0x86) +
           R"(
delay   ldy #wait_loops
delay1  ldx #12
delay2  dex
        bne delay2
        dey
        bne delay1
        ldx #wait_steps
delay3  dex
        bne delay3
        .dsb wait_nops,$ea
        lda #$81
        jmp (entry)
; Entered after n of these bytes, n + 3 cycles.
sled    .dsb points-1+max_lead,$c9
        .byte $c5,$ea
        jmp (code)

next    inc point
        lda point
        cmp #points
        bne again
        lda #0
        sta point
        inc kind
        lda kind
        cmp #kinds
        bne again
        STOP
again   jmp start

irq     STOP
nmi     STOP
)" + kinds +
           codes + "\n" + leads + "\n";
}

// The line and cycle at each stop, counted from the start of the line.
std::vector<int> next_instruction_cycles(const std::string &monitor_output, int line)
{
    static const std::regex registers(R"(\n\.;[0-9a-f]{4} [^\n]* (\d{3}) (\d{3})\n)");
    std::vector<int> cycles;
    for (std::sregex_iterator match(monitor_output.begin(), monitor_output.end(), registers), end; match != end;
         ++match)
        cycles.push_back((std::stoi((*match)[1]) - line) * 63 + std::stoi((*match)[2]));
    return cycles;
}

TEST(video_bus, the_cpu_stops_at_its_first_read_while_the_chip_claims_the_bus)
{
    const struct {
        const dma_edge &edge;
        std::array<int, points> kind_case::*expected;
    } edges[] = {{bad_line, &kind_case::bad_line},
                 {sprite_fetch, &kind_case::sprite},
                 {bad_line_and_sprite, &kind_case::bad_line_and_sprite}};
    // The VIC-II's bank holds the stack and the zero page, so that the chip catches up before the CPU writes there, or
    // it is bank 2, where those writes go by and the chip takes the bus after the instruction.
    const struct {
        int vic_bank; // as $DD00 has it
        const char *shortcuts;
    } machines[] = {{3, "-shortcuts"}, {1, "-shortcuts"}, {3, "+shortcuts"}};
    for (const auto &[edge, expected] : edges) {
        for (const auto &[vic_bank, shortcuts] : machines) {
            SCOPED_TRACE(testing::Message() << edge.name << ", $DD00 = " << vic_bank << ", " << shortcuts);
            std::string commands;
            for (size_t stop = 0; stop < std::size(kind_cases) * points; stop++)
                commands += "r\n" + resume_command;
            test_folder folder;
            machine_setup setup;
            setup.options = {shortcuts};
            setup.commands = commands;
            const machine_result result = run_as_kernal(folder, program(edge, vic_bank), setup);
            const std::vector<int> cycles = next_instruction_cycles(result.out, edge.line);
            ASSERT_EQ(cycles.size(), std::size(kind_cases) * points) << result.out;
            for (size_t number = 0; number < std::size(kind_cases); number++) {
                const kind_case &kind = kind_cases[number];
                const auto first = cycles.begin() + ptrdiff_t(number * points);
                EXPECT_THAT(std::vector(first, first + points), testing::ElementsAreArray(kind.*expected)) << kind.name;
            }
        }
    }
}

// Each way in which the cycles of an instruction write has its row above, so that none goes untried in the whole
// machine.
TEST(video_bus, every_pattern_of_writes_has_a_case)
{
    for (const opcode_info &info : opcode_table) {
        const std::string_view pattern = cpu6502_cycle_pattern(info);
        const std::string named = "(" + std::string(pattern) + ")";
        EXPECT_TRUE(pattern.empty() || std::ranges::any_of(kind_cases,
                                                           [&](const kind_case &kind) {
                                                               return std::string_view{kind.name}.find(named) !=
                                                                      std::string_view::npos;
                                                           }))
            << info.mnemonic << " " << pattern;
    }
}

} // namespace
