/*
 * Checks the monitor's assembler against its own disassembler, an outside assembler and
 * hand-written bytes. Lines go in through the fixture's run and expect_dialogue, and results are
 * read from the RAM of the computer or the drive. A single instruction after "a" leaves the
 * monitor in assembler mode, so the table-driven tests send an empty line to end it before their
 * next command.
 */
#include "flat_monitor.h"

#include "monitor/disassembler.h"
#include "support/machine.h"

#include <set>

namespace
{

using monitor_assembler = flat_monitor;

// The text opens with up to three bytes in hex, as in "8D 20 D0", then three blanks: 8 + 3 = 11.
constexpr size_t mnemonic_column = 11;

TEST_F(monitor_assembler, lists_what_it_has_assembled_under_its_labels)
{
    in_own_process([&] {
        expect_dialogue({
            {"a c000 lda #$00 : sta $d020", ""},
            {"al c000 .start", ""},
            {"d c000 c004", ".C:c000   .start:\n.C:c000   A9 00      LDA #$00\n.C:c002   8D 20 D0   STA $D020\n"},
            {"al fb .p; a c005 inc $c001 : lda (.p),y : lda .p : bne .start :", ""},
            {"d c005 c00d", ".C:c005   EE 01 C0   INC .start+1\n.C:c008   B1 FB      LDA (.p),Y\n"
                            ".C:c00a   A5 FB      LDA $FB\n.C:c00c   D0 F2      BNE .start\n"},
        });
    });
}

// xa is the witness for the opcode table: it knows the documented opcodes, and no others.
TEST_F(monitor_assembler, every_opcode_assembles_back_from_its_listing)
{
    in_own_process([&] {
        const std::set<std::string> undocumented = {"JAM", "NOO", "SLO", "RLA", "SRE", "RRA", "DCP", "ISB",
                                                    "SAX", "LAX", "ANC", "ASR", "ARR", "ANE", "LXA", "SBX",
                                                    "USB", "SHA", "SHS", "SHY", "SHX", "LAS"};
        std::string source;
        byte_vector documented_bytes;
        int documented = 0;
        for (unsigned opcode = 0; opcode < 256; ++opcode) {
            // The operand's high byte is not zero, so an absolute $1234 cannot be shortened to a
            // zero-page address when it is assembled again.
            std::ranges::copy(byte_vector{uint8_t(opcode), 0x34, 0x12}, computer.ram.begin() + 0x1000);
            const auto [text, length] = mon_format_instruction({memspace::computer, 0x1000});
            const std::string instruction = text.substr(mnemonic_column);
            EXPECT_EQ(run("a 8:1000 " + instruction), "") << text;
            run("");
            // Several undocumented opcodes can share a mnemonic and a mode, so the drive may hold
            // a different one. The opcode's two hex digits are left out; the rest must agree.
            EXPECT_EQ(mon_format_instruction({memspace::disk8, 0x1000}).text.substr(2), text.substr(2));
            if (undocumented.contains(instruction.substr(0, 3)))
                continue;

            EXPECT_EQ(drive.ram[0x1000], opcode) << text;
            // The origin is set again for each instruction because branch targets were listed for
            // $1000. "ASL A" goes in as plain "ASL".
            source += "*=$1000\n" + instruction.substr(0, instruction.ends_with(" A") ? 3 : instruction.npos) + "\n";
            std::ranges::copy(computer.bytes(0x1000, length), std::back_inserter(documented_bytes));
            ++documented;
        }
        EXPECT_EQ(documented, 151);
        EXPECT_EQ(assemble(source), documented_bytes);
    });
}

TEST_F(monitor_assembler, picks_the_mode_that_fits_and_refuses_what_does_not)
{
    in_own_process([&] {
        const std::string invalid = "Instruction not valid.\n";
        // A branch counts from the next instruction, here $c012: $c091 is +127, $bf92 is -128, and
        // $c092 is one too far.
        const struct {
            std::string line;
            byte_vector bytes;
            std::string answer = {};
        } cases[] = {
            {"asl", {0x0a}},
            {"asl a", {0x0a}},
            {"ROR A", {0x6a}},
            {"lda a", {0xa5, 0x0a}},
            {"lda a,x", {0xb5, 0x0a}},
            {"adc #a", {0x69, 0x0a}},
            {"jmp a", {0x4c, 0x0a, 0x00}},
            {"jmp $10", {0x4c, 0x10, 0x00}},
            {"dec dead", {0xce, 0xad, 0xde}},
            {"bne $c091", {0xd0, 0x7f}},
            {"bne $bf92", {0xd0, 0x80}},
            {"bne $c092", {}, "Branch offset too large.\n"},
            {"bne $1c010", {}, invalid},
            {"lda $10,y", {}, invalid},
            {"lda #$100", {}, invalid},
            {"lda ($1234),y", {}, invalid},
            {"lda $12345", {}, invalid},
            {"ld a,(ix)", {}, invalid},
            {"lda bc", {}, invalid},
        };
        for (auto [line, bytes, answer] : cases) {
            run("f c010 c013 55");
            EXPECT_EQ(run("a c010 " + line), answer) << line;
            run("");
            // The fill with $55 shows stray writes: "asl" must leave 0a 55 55 55, and a refused
            // line four times $55.
            bytes.resize(4, 0x55);
            EXPECT_EQ(computer.bytes(0xc010, 4), bytes) << line;
        }
    });
}

TEST_F(monitor_assembler, stays_at_the_address_after_a_refusal_and_ends_its_mode_at_a_syntax_error)
{
    in_own_process([&] {
        expect_dialogue({
            {"a ffff nop", ""},
            {"nop #1", "Instruction not valid.\n"},
            {"beq $ffff", ""},
            {"inx : iny", "ERROR -- Wrong syntax:\n  inx : iny\n      ^\n"},
            {"p 1", "\t1\n"},
        });
        // NOP went to $ffff and the address wrapped to 0. BEQ therefore has the offset $ffff - 2,
        // or $fd; INX was stored before the colon ended the line, INY was not.
        EXPECT_EQ(computer.bytes(0, 4), (byte_vector{0xf0, 0xfd, 0xe8, 0x00}));
    });
}

} // namespace
