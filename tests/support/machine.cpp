/*
 * Assembles 6502 source with xa, runs it in zyn under monitor commands and hands back the output
 * with a dump of the RAM. The ways to run a program, as a KERNAL or from BASIC on the free ROMs,
 * add their files and options to a copy of the setup and end in run_machine(), which appends the
 * commands that save the RAM and quit. These are reached only if the program stops in the monitor.
 * The remaining functions return pieces of source that rely on exact addresses and cycle counts.
 */
#include "support/machine.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

constexpr size_t ram_size = 0x10000;
constexpr size_t vectors_size = 6;

bool defines_label(const std::string &source, const std::string &label)
{
    // The label must come first on its line, so "jmp irq" does not count, and the word boundary
    // keeps "irq1" from passing for "irq".
    return std::regex_search(source, std::regex("(^|\n)[ \t]*" + label + "\\b"));
}

std::string at(unsigned origin)
{
    return "* = " + std::to_string(origin) + "\n";
}

} // namespace

byte_vector assemble(const std::string &source)
{
    const test_folder folder;
    folder.write("test.s", "#define STOP .byte $12\n" + source + "\n");
    const run_result result = run_program(folder, {"xa", "-C", "-o", "test.bin", "test.s"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return folder.read("test.bin");
}

byte_vector assemble_rom(const std::string &source, unsigned origin, size_t size)
{
    const auto handler = [&](const std::string &label) { return defines_label(source, label) ? label : "just_return"; };
    byte_vector rom =
        assemble(at(origin) + source + "\njust_return rti\n.word " + handler("nmi") + ", reset, " + handler("irq"));
    if (rom.size() < vectors_size || rom.size() > size) {
        ADD_FAILURE() << "the ROM has " << rom.size() << " bytes";
        return {};
    }
    // The fill goes in before the last 6 bytes, which moves the vectors to the end of the ROM
    // while the code keeps its addresses. For kernal_start and a STOP, 21 bytes with the RTI and
    // vectors, 8171 bytes of $FF are added to reach $2000.
    rom.insert(rom.end() - vectors_size, size - rom.size(), 0xff);
    return rom;
}

byte_vector assemble_prg(const std::string &source)
{
    // The line of BASIC takes 10 bytes from 2049 and the closing word 2, which puts the source at
    // 2061, the number in the line. Anything added in between must change it.
    return assemble(R"(
        .word $0801
        * = $0801
        .word basic_end, 10
        .byte $9e, "2061", 0
basic_end .word 0
)" + source);
}

byte_vector machine_result::bytes(unsigned address, size_t count) const
{
    return {ram.begin() + address, ram.begin() + address + ptrdiff_t(count)};
}

unsigned machine_result::word(unsigned address) const
{
    // Low byte first: $34 followed by $12 gives $1234. The address may be $FFFE at most.
    return ram[address] | ram[address + 1] << 8;
}

machine_result run_machine(const test_folder &folder, const machine_setup &setup)
{
    // The dump gets a folder of its own, so it never shows up among the test's files.
    const test_folder dump;
    const std::string commands =
        setup.commands + (setup.commands.empty() || setup.commands.ends_with('\n') ? "" : "\n");
    // Device, radix and bank are set again because the test's commands may have changed them; the
    // addresses are hexadecimal, and the RAM under the ROMs is wanted.
    const std::string epilogue = "device c:\nradix h\nbank ram\nbsave \"" + dump.path("ram") + "\" 0 0000 ffff\nquit\n";

    argument_list options = setup.options;
    if (setup.every_frame_drawn)
        options.insert(options.begin(), {"+warp", "-speed", "0", "-refresh", "1"});
    machine_result result{run_zyn(folder, options, {commands + epilogue, setup.environment, setup.time_limit_seconds})};
    result.ram = dump.read("ram");
    EXPECT_EQ(result.ram.size(), ram_size) << "the machine did not reach the last command:\n"
                                           << result.out << result.err;
    // After a failed run the dump may be short or empty; at full size, bytes() and word() can
    // still be called on it.
    result.ram.resize(ram_size);
    return result;
}

// $01 is written before $00, so the port lines already carry $37 when they become outputs and the
// KERNAL stays mapped in under the running code.
const std::string kernal_start = R"(
reset   sei
        cld
        ldx #$ff
        txs
        lda #$37
        sta $01
        lda #$2f
        sta $00
)";

std::string count_until_interrupt(const std::string &counts, const std::string &acknowledge)
{
    return R"(
        .dsb 20,$e8
irq     txa
        sta )" +
           counts + R"(,y
        lda )" +
           acknowledge + R"(
        pla
        pla
        pla
        iny
        bne round
        STOP
)";
}

// Directly after the 13 bytes of kernal_start the first JMP ends at $E010, and NOPs fill up to
// $E020, the address in resume_command. The two must change together.
const std::string resumable_start = R"(
        jmp setup
        .dsb $e020-*,$ea
        jmp next
)";
const std::string resume_command = "g e020\n";

std::string cycle_of_line(int line, unsigned scratch)
{
    const std::string byte = std::to_string(scratch), low_byte = std::to_string(line & 0xff);
    return R"(
.(
; Every 62 cycles, one less than a line, until two reads see the same line, the second in the last cycle of one.
        lda $d012
drift   sta )" +
           byte + R"(
        ldx #9
drift1  dex
        bne drift1
        bit $ea
        lda $d012
        cmp )" +
           byte + R"(
        bne drift
; Every 63 cycles, at the same cycle of each line, until the line.
wait    lda $d012
        cmp #)" +
           low_byte + R"(
        beq done
        ldx #9
wait1   dex
        bne wait1
        nop
        nop
        nop
        jmp wait
done
.)
)";
}

machine_result run_as_kernal(const test_folder &folder, const std::string &source, const machine_setup &setup)
{
    machine_setup all = setup;
    all.options.insert(all.options.begin(),
                       {"-kernal", folder.write("test-kernal", assemble_rom(kernal_start + source, 0xe000, 0x2000))});
    return run_machine(folder, all);
}

argument_list calling_on_free_roms(const test_folder &folder, const std::string &source, const std::string &typed_first)
{
    folder.write("test-program", assemble(".word $c000\n" + at(0xc000) + source));
    folder.write("test-commands", "load \"test-program\" 0\nx\n");
    // 49152 is $C000, where the program is loaded. The x leaves the monitor so that the machine
    // can boot. The file names are relative, so zyn has to run in the folder.
    return {"-moncommands", "test-commands", "-keybuf", typed_first + "SYS49152\\0d"};
}

machine_result run_on_free_roms(const test_folder &folder, const std::string &source, const machine_setup &setup)
{
    machine_setup all = setup;
    all.options = joined(calling_on_free_roms(folder, source), all.options);
    return run_machine(folder, all);
}

std::string open_command_channel_of_unit_8()
{
    // SETNAM comes first, while A, X and Y still hold the caller's name.
    return R"(
        jsr $ffbd ; SETNAM
        lda #15
        ldx #8
        ldy #15
        jsr $ffba ; SETLFS
        jsr $ffc0 ; OPEN
)";
}

std::string print_hi_on_unit_4()
{
    // CPX #3 must match the length of the text. The loop relies on CHROUT leaving X alone.
    return R"(
        lda #0
        jsr $ffbd ; SETNAM
        lda #4
        ldx #4
        ldy #0
        jsr $ffba ; SETLFS
        jsr $ffc0 ; OPEN
        ldx #4
        jsr $ffc9 ; CHKOUT
        ldx #0
next    lda text,x
        jsr $ffd2 ; CHROUT
        inx
        cpx #3
        bne next
        jsr $ffcc ; CLRCHN
        lda #4
        jsr $ffc3 ; CLOSE
        STOP
text    .byte "HI", 13
)";
}
