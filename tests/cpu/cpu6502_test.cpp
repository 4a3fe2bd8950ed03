/*
 * Runs a 6502 core one instruction at a time against a bus that is plain RAM with a clock. A bench
 * ties together the bus, the registers and the core; a test pokes code and data, sets registers
 * and flags, steps the core, then compares clock, registers, memory or recorded bus activity. The
 * core advances the clock through a reference the bus hands out, so the bus can tell the cycle of
 * a call from it. Expected values come from tables, a digit-by-digit adder model and literal
 * traces. Bus records pile up for the life of a bench, so tests that compare them build a fresh
 * one per case.
 */
#include "cpu/cpu6502.h"
#include "cpu/cycle_kinds.h"
#include "cpu/opcodes.h"

#include <gmock/gmock.h>

namespace
{

using testing::ElementsAre;

// Lies outside zero page and the stack page, so pushes and zero page data do not overwrite the
// code. Literal addresses in the tests depend on it, such as 0402 for the byte after a two-byte
// instruction.
constexpr uint16_t origin = 0x0400;

constexpr uint8_t C = cpu6502_carry, Z = cpu6502_zero, I = cpu6502_irq_disable, D = cpu6502_decimal;
constexpr uint8_t V = cpu6502_overflow, N = cpu6502_negative;
// Leaves out bits 4 and 5, which have a meaning only in a status byte on the stack. Comparisons of
// flags go through this mask.
constexpr uint8_t real_flags = N | V | D | I | Z | C;

// 64 KB of RAM that can note every access outside zero page and stack, and every push, as "<cycle> <kind> <address>".
// It also marks the cycles that write, bit 0 for the first.
struct flat_bus {
    // Covers the whole address space, so no 16-bit address can index past the end.
    byte_vector memory = byte_vector(0x10000);
    cpu_clock now = 0;
    uint32_t opcode_info = 0;
    // When false, direct_code gives no pointer at all. The cycle test runs both ways, since the
    // way code is fetched must not change the timing.
    bool direct = true;
    bool tracing = false;
    // Stands for an edge on the SO pin that has arrived and has not been dropped by
    // overflow_cleared.
    bool overflow_edge = false;
    std::string trace;
    // Holds cycles 1 to 32 counted from the creation of the bus, and is not reset between
    // instructions. A test that compares it must run a single instruction or sequence on a new
    // bench.
    unsigned write_cycles = 0;

    // A store at clock n writes in cycle n, and one that ends a read-modify-write in the cycle before it too.
    void mark_write(bool modifies = false) { write_cycles |= (modifies ? 3u : 1u) << (now - 1 - modifies); }

    // The caller passes the cycle because reads and stores stand at different points relative to
    // the clock.
    void note(cpu_clock cycle, const char *kind, uint16_t address)
    {
        if (!tracing)
            return;
        char text[32];
        // The separator goes before each entry but the first, so a trace can be compared with a
        // plain comma-separated literal.
        snprintf(text, sizeof text, "%s%u %s %04x", trace.empty() ? "" : ", ", cycle, kind, address);
        trace += text;
    }

    // Handed out by reference: the core does the counting, and nothing in the bus moves the clock.
    cpu_clock &clock() { return now; }
    uint32_t &last_opcode_info() { return opcode_info; }
    // The limit keeps four bytes readable behind the pointer: the last address that passes is
    // 0xfffc, which reaches up to 0xffff. Above that the answer is null, because an instruction
    // there may wrap around to address 0, which a pointer into the vector cannot do.
    const uint8_t *direct_code(uint16_t address) { return direct && address < 0xfffd ? &memory[address] : nullptr; }

    // A read is made before the clock counts its cycle, hence the plus one: with the clock at 3 it
    // is noted as cycle 4. The two vector reads of a break come when all 7 cycles are counted, so
    // both appear as 8.
    uint8_t read(uint16_t address)
    {
        note(now + 1, "read", address);
        return memory[address];
    }

    // By the time of a store the clock has already counted its cycle, so the cycle is the clock
    // itself, without the plus one of a read.
    void store(uint16_t address, uint8_t value)
    {
        note(now, "store", address);
        mark_write();
        memory[address] = value;
    }

    // One call stands for both writes of a read-modify-write. The trace names the last cycle,
    // while the mask gets two bits: at clock 6 it is 3 << 4, which marks cycles 5 and 6. Memory
    // receives just the final value.
    void store_modified(uint16_t address, uint8_t value)
    {
        note(now, "modify", address);
        mark_write(true);
        memory[address] = value;
    }

    // The 8-bit address makes zero page indexing wrap by itself. Nothing is noted here, but a
    // read-modify-write in zero page ends in store_modified and so does show up in a trace.
    uint8_t read_zero_page(uint8_t address) { return memory[address]; }
    void store_zero_page(uint8_t address, uint8_t value)
    {
        mark_write();
        memory[address] = value;
    }
    uint8_t read_stack(uint8_t offset) { return memory[0x100 + offset]; }
    // The 8-bit offset keeps pushes within 0x100 to 0x1ff, even when the stack pointer wraps.
    void store_stack(uint8_t offset, uint8_t value)
    {
        note(now, "push", 0x100 + offset);
        mark_write();
        memory[0x100 + offset] = value;
    }

    // The core polls this for the edge and calls overflow_cleared to drop it. If the edge stayed,
    // V would come back after CLV.
    bool overflow_input() { return overflow_edge; }
    void overflow_cleared() { overflow_edge = false; }
};

struct bench {
    flat_bus bus;
    // A z_source of 1 starts the CPU with Z clear, so BNE is taken on a new bench without setting
    // any flags.
    cpu6502_registers r{.pc = origin, .sp = 0xff, .z_source = 1};
    // Must stay below bus and r, because members are built in order of declaration and the core is
    // built from those two.
    cpu6502<flat_bus> cpu{bus, r};
    interrupt_status interrupts;

    // Writes straight into memory, so it leaves no trace, marks no write and takes no time. The
    // address wraps from 0xffff to 0.
    void poke(uint16_t address, const byte_vector &bytes)
    {
        for (const uint8_t byte : bytes)
            bus.memory[address++] = byte;
    }

    // Runs one whole instruction. For BRK, execute reports the opcode and leaves the break
    // sequence to the caller, so it is completed here.
    cpu6502_outcome step()
    {
        const cpu6502_outcome outcome = cpu.execute(cpu.fetch());
        if (outcome == cpu6502_outcome::brk) {
            // The pushes must come before the choice of vector, since an NMI whose edge comes
            // early enough in the sequence still diverts the break to its own vector.
            cpu.brk();
            cpu.end_sequence(cpu.choose_vector(interrupts, cpu6502_irq_vector));
        }
        return outcome;
    }

    // Puts the instruction at the origin, with an operand that leads to `target`. Gives the address of its data.
    uint16_t place(uint8_t opcode, uint16_t target)
    {
        using enum addressing_mode;
        const addressing_mode mode = opcode_table[opcode].mode;
        const bool by_x = mode == zero_page_x || mode == absolute_x;
        const bool by_y = mode == zero_page_y || mode == absolute_y || mode == indirect_y;
        // Takes the index off in advance so that the core adds it back and lands on the target.
        // With an index of 0x10, target 0x3008 gives base 0x2ff8, which crosses a page, and target
        // 0x3080 gives 0x3070, which does not. For this the registers must be set before the call.
        const uint16_t base = target - (by_x ? r.x : by_y ? r.y : 0);
        // Three bytes are written whatever the length of the instruction; a shorter one does not
        // use the rest.
        poke(origin, {opcode, uint8_t(base), uint8_t(base >> 8)});
        // The indirect modes need a pointer in zero page, which is put at 0x20. With indirect_x
        // the index applies to the pointer's place, so it comes off the operand and may wrap: with
        // X at 0x7e the operand is 0xa2, and the sum 0x120 wraps to 0x20.
        if (mode == indirect_x || mode == indirect_y) {
            poke(0x20, {uint8_t(base), uint8_t(base >> 8)});
            poke(origin + 1, {uint8_t(mode == indirect_x ? 0x20 - r.x : 0x20)});
        }
        // The data is the operand byte itself, so a caller that writes to this address changes the
        // instruction.
        if (mode == immediate)
            return origin + 1;
        // Zero page modes see just the low byte: a target of 0x30f0 has its data at 0x00f0.
        return mode == zero_page || mode == zero_page_x || mode == zero_page_y ? target & 0xff : target;
    }

    uint8_t flags() const { return cpu6502_get_status(r) & real_flags; }
};

// The data sheet's cycles, and those measured for the undocumented opcodes. "+" takes one more when indexing crosses a
// page; branches are not taken; "-" jams.
constexpr std::string_view cycle_table = "7 6 - 8 3 3 5 5 3 2 2 2 4 4 6 6 "
                                         "2 5+- 8 4 4 6 6 2 4+2 7 4+4+7 7 "
                                         "6 6 - 8 3 3 5 5 4 2 2 2 4 4 6 6 "
                                         "2 5+- 8 4 4 6 6 2 4+2 7 4+4+7 7 "
                                         "6 6 - 8 3 3 5 5 3 2 2 2 3 4 6 6 "
                                         "2 5+- 8 4 4 6 6 2 4+2 7 4+4+7 7 "
                                         "6 6 - 8 3 3 5 5 4 2 2 2 5 4 6 6 "
                                         "2 5+- 8 4 4 6 6 2 4+2 7 4+4+7 7 "
                                         "2 6 2 6 3 3 3 3 2 2 2 2 4 4 4 4 "
                                         "2 6 - 6 4 4 4 4 2 5 2 5 5 5 5 5 "
                                         "2 6 2 6 3 3 3 3 2 2 2 2 4 4 4 4 "
                                         "2 5+- 5+4 4 4 4 2 4+2 4+4+4+4+4+"
                                         "2 6 2 8 3 3 5 5 2 2 2 2 4 4 6 6 "
                                         "2 5+- 8 4 4 6 6 2 4+2 7 4+4+7 7 "
                                         "2 6 2 8 3 3 5 5 2 2 2 2 4 4 6 6 "
                                         "2 5+- 8 4 4 6 6 2 4+2 7 4+4+7 7 ";

// Bits 6 and 7 of a branch choose the flag, and bit 5 the value on which it is taken.
uint8_t status_for_branch(uint8_t opcode, bool taken)
{
    const uint8_t flag = std::array{N, V, C, Z}[opcode >> 6];
    // All the other flags get the opposite value, so a branch that tests the wrong flag goes the
    // wrong way. For BNE, 0xd0, not taken means Z alone is set, and taken means all flags but Z.
    return bool(opcode & 0x20) == taken ? flag : real_flags & ~flag;
}

// These leave the program counter somewhere other than behind the instruction, or need the stack,
// so the tests of length and of results pass over them. Branches are not in the list.
bool jumps(std::string_view mnemonic)
{
    return mnemonic == "BRK" || mnemonic == "JMP" || mnemonic == "JSR" || mnemonic == "RTS" || mnemonic == "RTI";
}

// Runs each opcode in four ways, with and without a page crossing and with and without direct
// code.
TEST(cpu6502, every_opcode_has_its_cycles_and_length)
{
    for (unsigned opcode = 0; opcode < 256; opcode++) {
        for (const bool crossing : {false, true}) {
            for (const bool direct : {false, true}) {
                SCOPED_TRACE(testing::Message() << "opcode " << std::hex << opcode << (crossing ? ", crossing" : ""));
                bench b;
                b.bus.direct = direct;
                b.r.x = b.r.y = 0x10;
                cpu6502_set_status(b.r, status_for_branch(opcode, false));
                b.place(opcode, crossing ? 0x3008 : 0x3080);
                // Each opcode has two characters in the table: a digit or "-", then "+" or a
                // space.
                const char cycles = cycle_table[2 * opcode];
                // An opcode that jams has no cycle count to compare, so the loop goes on once the
                // outcome itself is checked.
                ASSERT_EQ(b.step() == cpu6502_outcome::jam, cycles == '-');
                if (cycles == '-')
                    continue;
                // The comparison adds 0 or 1. LDA absolute,X, 0xbd, is "4+" and must take 4 cycles
                // at 0x3080 and 5 at 0x3008.
                EXPECT_EQ(b.bus.now, cycles - '0' + (crossing && cycle_table[2 * opcode + 1] == '+'));
                if (!jumps(opcode_table[opcode].mnemonic)) {
                    EXPECT_EQ(b.r.pc, origin + instruction_length(opcode_table[opcode].mode));
                }
            }
        }
    }
}

// What stops the CPU for DMA knows its writes from the table of cycle kinds, which must name the cycles of the core.
TEST(cpu6502, every_opcode_and_the_interrupt_sequence_write_in_the_cycles_of_their_kinds)
{
    for (unsigned opcode = 0; opcode < 256; opcode++) {
        if (cycle_table[2 * opcode] == '-')
            continue;
        bench b;
        b.r.x = b.r.y = 0x10;
        cpu6502_set_status(b.r, status_for_branch(opcode, false));
        b.place(opcode, 0x3080);
        b.step();
        const cpu6502_cycle_kinds kinds = cpu6502_cycle_table[opcode];
        EXPECT_EQ(b.bus.write_cycles, kinds.writes) << std::hex << opcode;
        // Instructions that write take the same time whether or not indexing crosses a page, so a
        // single length fits them. Those that just read may vary, and their length is not
        // compared.
        if (kinds.writes != 0) {
            EXPECT_EQ(b.bus.now, kinds.length) << std::hex << opcode;
        }
    }

    // An interrupt has no opcode of its own, so its cycles are held against the entry for BRK:
    // pushes in cycles 3, 4 and 5, which is a mask of 0x1c, and 7 cycles in all.
    bench b;
    b.cpu.enter_interrupt();
    b.cpu.end_sequence(cpu6502_irq_vector);
    EXPECT_EQ(b.bus.write_cycles, cpu6502_cycle_table[opcode_brk].writes);
    EXPECT_EQ(b.bus.now, cpu6502_cycle_table[opcode_brk].length);
}

// The fields are int so that a failed comparison prints numbers, where uint8_t would print
// characters.
struct cpu_state {
    int a, x, y, sp, flags, data;
    // Compares all fields, so a case also proves that the registers and flags it does not mean to
    // change stay as they were.
    bool operator==(const cpu_state &) const = default;
};

std::ostream &operator<<(std::ostream &out, const cpu_state &s)
{
    return out << std::hex << "a=" << s.a << " x=" << s.x << " y=" << s.y << " sp=" << s.sp << " flags=" << s.flags
               << " data=" << s.data;
}

// One expected step of an operation, used for all opcodes whose mnemonic occurs in the string.
// Several cases may share a mnemonic, and then all of them must hold.
struct operation_case {
    std::string_view mnemonics;
    cpu_state before;
    // For combined operations this shows how the halves connect. RRA turns 0x21 into 0x10 with
    // carry out, and then 0x70 + 0x10 + 1 gives 0x81.
    cpu_state after;
};

// The data lies at $30F0, so the stores that mask with the high byte plus one use $31.
// clang-format off
const operation_case operation_cases[] = {
    {"LDA",      {0x11, 2, 3, 0xf0, Z | C, 0x80},     {0x80, 2, 3, 0xf0, N | C, 0x80}},
    {"LDX",      {0x11, 2, 3, 0xf0, N, 0x00},         {0x11, 0, 3, 0xf0, Z, 0x00}},
    {"LDY",      {0x11, 2, 3, 0xf0, N | Z, 0x7f},     {0x11, 2, 0x7f, 0xf0, 0, 0x7f}},
    {"LAX",      {0x11, 2, 3, 0xf0, 0, 0x9c},         {0x9c, 0x9c, 3, 0xf0, N, 0x9c}},
    {"LAS",      {0x11, 2, 3, 0xf0, 0, 0x9c},         {0x90, 0x90, 3, 0x90, N, 0x9c}},
    {"STA",      {0x00, 2, 3, 0xf0, N, 0xff},         {0x00, 2, 3, 0xf0, N, 0x00}},
    {"STX",      {0x11, 2, 3, 0xf0, Z, 0xff},         {0x11, 2, 3, 0xf0, Z, 0x02}},
    {"STY",      {0x11, 2, 3, 0xf0, Z, 0xff},         {0x11, 2, 3, 0xf0, Z, 0x03}},
    {"SAX",      {0x3c, 0x0f, 3, 0xf0, Z, 0xff},      {0x3c, 0x0f, 3, 0xf0, Z, 0x0c}},
    {"SHA",      {0xef, 0x7e, 3, 0xf0, 0, 0xff},      {0xef, 0x7e, 3, 0xf0, 0, 0x20}},
    {"SHS",      {0xef, 0x7e, 3, 0xf0, 0, 0xff},      {0xef, 0x7e, 3, 0x6e, 0, 0x20}},
    {"SHX",      {0x11, 0x1f, 3, 0xf0, 0, 0xff},      {0x11, 0x1f, 3, 0xf0, 0, 0x11}},
    {"SHY",      {0x11, 2, 0x2f, 0xf0, 0, 0xff},      {0x11, 2, 0x2f, 0xf0, 0, 0x21}},
    {"ORA",      {0x0c, 2, 3, 0xf0, Z, 0x8a},         {0x8e, 2, 3, 0xf0, N, 0x8a}},
    {"AND",      {0x0c, 2, 3, 0xf0, N, 0x8a},         {0x08, 2, 3, 0xf0, 0, 0x8a}},
    {"EOR",      {0x0c, 2, 3, 0xf0, 0, 0x8a},         {0x86, 2, 3, 0xf0, N, 0x8a}},
    {"BIT",      {0x0c, 2, 3, 0xf0, C, 0xc3},         {0x0c, 2, 3, 0xf0, N | V | Z | C, 0xc3}},
    {"BIT",      {0x8c, 2, 3, 0xf0, N | V | Z, 0x04}, {0x8c, 2, 3, 0xf0, 0, 0x04}},
    {"ADC",      {0x7f, 2, 3, 0xf0, C, 0x01},         {0x81, 2, 3, 0xf0, N | V, 0x01}},
    {"SBC USBC", {0x80, 2, 3, 0xf0, 0, 0x01},         {0x7e, 2, 3, 0xf0, V | C, 0x01}},
    {"CMP",      {0x40, 2, 3, 0xf0, V | C, 0x41},     {0x40, 2, 3, 0xf0, V | N, 0x41}},
    {"CPX",      {0x40, 2, 3, 0xf0, 0, 0x02},         {0x40, 2, 3, 0xf0, Z | C, 0x02}},
    {"CPY",      {0x00, 2, 0x90, 0xf0, N, 0x20},      {0x00, 2, 0x90, 0xf0, C, 0x20}},
    {"ASL",      {0x11, 2, 3, 0xf0, C, 0xc1},         {0x11, 2, 3, 0xf0, N | C, 0x82}},
    {"LSR",      {0x11, 2, 3, 0xf0, N | C, 0x01},     {0x11, 2, 3, 0xf0, Z | C, 0x00}},
    {"ROL",      {0x11, 2, 3, 0xf0, C, 0x40},         {0x11, 2, 3, 0xf0, N, 0x81}},
    {"ROR",      {0x11, 2, 3, 0xf0, C, 0x02},         {0x11, 2, 3, 0xf0, N, 0x81}},
    {"INC",      {0x11, 2, 3, 0xf0, 0, 0xff},         {0x11, 2, 3, 0xf0, Z, 0x00}},
    {"DEC",      {0x11, 2, 3, 0xf0, C, 0x00},         {0x11, 2, 3, 0xf0, N | C, 0xff}},
    {"SLO",      {0x81, 2, 3, 0xf0, 0, 0x82},         {0x85, 2, 3, 0xf0, N | C, 0x04}},
    {"RLA",      {0x0f, 2, 3, 0xf0, C, 0x42},         {0x05, 2, 3, 0xf0, 0, 0x85}},
    {"SRE",      {0x83, 2, 3, 0xf0, 0, 0x05},         {0x81, 2, 3, 0xf0, N | C, 0x02}},
    {"RRA",      {0x70, 2, 3, 0xf0, 0, 0x21},         {0x81, 2, 3, 0xf0, N | V, 0x10}},
    {"RRA",      {0x19, 2, 3, 0xf0, D, 0x03},         {0x21, 2, 3, 0xf0, D, 0x01}},
    {"DCP",      {0x40, 2, 3, 0xf0, 0, 0x41},         {0x40, 2, 3, 0xf0, Z | C, 0x40}},
    {"ISB",      {0x10, 2, 3, 0xf0, C, 0x10},         {0xff, 2, 3, 0xf0, N, 0x11}},
    {"ISB",      {0x20, 2, 3, 0xf0, D | C, 0x00},     {0x19, 2, 3, 0xf0, D | C, 0x01}},
    {"ANC",      {0xf1, 2, 3, 0xf0, 0, 0x8f},         {0x81, 2, 3, 0xf0, N | C, 0x8f}},
    {"ASR",      {0xf1, 2, 3, 0xf0, N, 0x8f},         {0x40, 2, 3, 0xf0, C, 0x8f}},
    {"ARR",      {0xff, 2, 3, 0xf0, C | V, 0xff},     {0xff, 2, 3, 0xf0, N | C, 0xff}},
    {"ARR",      {0x7f, 2, 3, 0xf0, 0, 0x41},         {0x20, 2, 3, 0xf0, V, 0x41}},
    {"ARR",      {0xff, 2, 3, 0xf0, D, 0x55},         {0x80, 2, 3, 0xf0, D | V | C, 0x55}},
    {"ANE",      {0x00, 0x7f, 3, 0xf0, 0, 0xfb},      {0x6a, 0x7f, 3, 0xf0, 0, 0xfb}},
    {"LXA",      {0x01, 2, 3, 0xf0, 0, 0xfb},         {0xeb, 0xeb, 3, 0xf0, N, 0xfb}},
    {"SBX",      {0x0f, 0x13, 3, 0xf0, D | C, 0x04},  {0x0f, 0xff, 3, 0xf0, D | N, 0x04}},
    {"TAX",      {0x80, 2, 3, 0xf0, 0, 0},            {0x80, 0x80, 3, 0xf0, N, 0}},
    {"TAY",      {0x00, 2, 3, 0xf0, 0, 0},            {0x00, 2, 0, 0xf0, Z, 0}},
    {"TXA",      {0x80, 2, 3, 0xf0, N, 0},            {0x02, 2, 3, 0xf0, 0, 0}},
    {"TYA",      {0x80, 2, 3, 0xf0, Z, 0},            {0x03, 2, 3, 0xf0, 0, 0}},
    {"TSX",      {0x11, 2, 3, 0xf0, 0, 0},            {0x11, 0xf0, 3, 0xf0, N, 0}},
    {"TXS",      {0x11, 0, 3, 0xf0, N, 0},            {0x11, 0, 3, 0x00, N, 0}},
    {"INX",      {0x11, 0xff, 3, 0xf0, 0, 0},         {0x11, 0, 3, 0xf0, Z, 0}},
    {"INY",      {0x11, 2, 0x7f, 0xf0, 0, 0},         {0x11, 2, 0x80, 0xf0, N, 0}},
    {"DEX",      {0x11, 0, 3, 0xf0, 0, 0},            {0x11, 0xff, 3, 0xf0, N, 0}},
    {"DEY",      {0x11, 2, 1, 0xf0, 0, 0},            {0x11, 2, 0, 0xf0, Z, 0}},
    {"CLC",      {1, 2, 3, 4, real_flags, 0},         {1, 2, 3, 4, real_flags & ~C, 0}},
    {"CLD",      {1, 2, 3, 4, real_flags, 0},         {1, 2, 3, 4, real_flags & ~D, 0}},
    {"CLI",      {1, 2, 3, 4, real_flags, 0},         {1, 2, 3, 4, real_flags & ~I, 0}},
    {"CLV",      {1, 2, 3, 4, real_flags, 0},         {1, 2, 3, 4, real_flags & ~V, 0}},
    {"SEC",      {1, 2, 3, 4, 0, 0},                  {1, 2, 3, 4, C, 0}},
    {"SED",      {1, 2, 3, 4, 0, 0},                  {1, 2, 3, 4, D, 0}},
    {"SEI",      {1, 2, 3, 4, 0, 0},                  {1, 2, 3, 4, I, 0}},
    {"NOP NOOP", {1, 2, 3, 4, V | Z, 0x80},           {1, 2, 3, 4, V | Z, 0x80}},
};
// clang-format on

// In accumulator mode the accumulator is the data.
cpu_state run_case(uint8_t opcode, cpu_state state)
{
    const bool on_accumulator = opcode_table[opcode].mode == addressing_mode::accumulator;
    bench b;
    // Comes before place, which takes X and Y into account when it works out the operand.
    b.r = {origin, uint8_t(state.a), uint8_t(state.x), uint8_t(state.y), uint8_t(state.sp)};
    cpu6502_set_status(b.r, state.flags);
    const uint16_t address = b.place(opcode, 0x30f0);
    // A reference, so the same line sets the input in memory, in an immediate operand or in the
    // accumulator, and the result is read back from the same spot.
    uint8_t &data = on_accumulator ? b.r.a : b.bus.memory[address];
    data = state.data;
    b.step();
    // In accumulator mode the result is reported as data, and the old accumulator is passed
    // through. That lets one case for ASL serve both forms: data goes from 0xc1 to 0x82 while a
    // stays 0x11.
    return {on_accumulator ? state.a : b.r.a, b.r.x, b.r.y, b.r.sp, b.flags(), data};
}

TEST(cpu6502, every_operation_gives_its_result_and_flags_in_every_addressing_mode)
{
    for (unsigned opcode = 0; opcode < 256; opcode++) {
        const auto [mnemonic, mode] = opcode_table[opcode];
        // Starts out true for what the table leaves to other tests: jumps, branches, JAM and the
        // pushes and pulls, whose names start with P. For the rest a missing case is a failure, so
        // a new mnemonic needs an entry.
        bool covered = jumps(mnemonic) || mode == addressing_mode::relative || mnemonic == "JAM" || mnemonic[0] == 'P';
        for (const operation_case &c : operation_cases) {
            if (c.mnemonics.find(mnemonic) == std::string_view::npos)
                continue;
            covered = true;
            EXPECT_EQ(run_case(opcode, c.before), c.after) << mnemonic << " $" << std::hex << opcode;
        }
        EXPECT_TRUE(covered) << mnemonic;
    }
}

struct arithmetic_result {
    uint8_t value;
    uint8_t flags;
    bool operator==(const arithmetic_result &) const = default;
};

uint8_t flags_if(bool n, bool v, bool z, bool c)
{
    return (n ? N : 0) | (v ? V : 0) | (z ? Z : 0) | (c ? C : 0);
}

// The adder as the chip has it: two four-bit halves, each with a decimal correction of its own.
arithmetic_result add_by_digits(uint8_t a, uint8_t m, bool carry, bool decimal)
{
    int low = a % 16 + m % 16 + carry;
    // A digit carries above 9 in decimal mode and above 15 in binary.
    const bool half_carry = low > (decimal ? 9 : 15);
    int high = a / 16 + m / 16 + half_carry;
    // Sign-extends the high halves to find overflow: the sum must fit in -8 to 7. For 0x7f + 0x01
    // it is 7 + 0 + 1 = 8, so V is set.
    const int signed_high = (int8_t(a) >> 4) + (int8_t(m) >> 4) + half_carry;
    const bool carry_out = high > (decimal ? 9 : 15);
    // The flags are taken before the decimal correction, and Z even from the plain binary sum.
    // Decimal 0x99 + 0x01 gives 0x00, but the high half is 10 at this point, so N is set, and the
    // binary sum 0x9a leaves Z clear.
    const uint8_t flags =
        flags_if(high & 8, signed_high < -8 || signed_high > 7, (a + m + carry) % 256 == 0, carry_out);
    // Adding 6 skips the six codes that are not decimal digits: a low sum of 10 becomes 16, whose
    // remainder is digit 0.
    low += decimal && half_carry ? 6 : 0;
    high += decimal && carry_out ? 6 : 0;
    return {uint8_t(high % 16 * 16 + low % 16), flags};
}

// It subtracts by adding the complement, and corrects each digit that had to borrow.
arithmetic_result subtract_by_digits(uint8_t a, uint8_t m, bool carry, bool decimal)
{
    // The flags come from this binary sum and stay as they are in decimal mode. A clear carry
    // means that the subtraction borrowed.
    const auto [value, flags] = add_by_digits(a, ~m, carry, false);
    const bool half_borrow = a % 16 < m % 16 + !carry;
    // Adding 10 modulo 16 is the same as taking off 6. Decimal 0x00 - 0x01 is 0xff in binary, and
    // both halves go from 15 to 25 % 16 = 9, which gives 0x99.
    const int low = value % 16 + (decimal && half_borrow ? 10 : 0);
    const int high = value / 16 + (decimal && !(flags & C) ? 10 : 0);
    return {uint8_t(high % 16 * 16 + low % 16), flags};
}

TEST(cpu6502, adds_and_subtracts_all_inputs_in_binary_and_decimal_mode)
{
    bench b;
    // Reuses one bench, since accumulator and status are set anew for each run and nothing else
    // matters to the result.
    const auto run = [&](uint8_t opcode, uint8_t a, uint8_t m, uint8_t status) {
        b.r.a = a;
        cpu6502_set_status(b.r, status);
        // Skips the fetch and passes the instruction word directly, with the opcode in the low
        // byte and the operand above it.
        b.cpu.execute(opcode | m << 8);
        // D is masked out because the model does not report it.
        return arithmetic_result{b.r.a, uint8_t(b.flags() & ~D)};
    };
    // The unary plus turns the flags into int, as the list must have a single element type.
    for (const uint8_t status : {0, +C, +D, D | C}) {
        for (unsigned inputs = 0; inputs < 0x10000; inputs++) {
            const uint8_t a = inputs >> 8, m = inputs;
            // A plain condition with FAIL stops at the first mismatch, where an expectation could
            // print hundreds of thousands.
            if (run(0x69, a, m, status) != add_by_digits(a, m, status & C, status & D) ||
                run(0xe9, a, m, status) != subtract_by_digits(a, m, status & C, status & D))
                FAIL() << std::hex << "a=" << +a << " m=" << +m << " status=" << +status;
        }
    }
    // Literal results guard against a mistake that the core and the model have in common.
    EXPECT_TRUE(run(0x69, 0x99, 0x01, D) == (arithmetic_result{0x00, N | C}));
    EXPECT_TRUE(run(0xe9, 0x00, 0x01, D | C) == (arithmetic_result{0x99, N}));
}

TEST(cpu6502, touches_the_bus_in_the_cycles_that_the_chip_does)
{
    const struct {
        byte_vector code;
        const char *trace;
    } cases[] = {
        {{0xad, 0x34, 0x12}, "4 read 1234"},
        {{0xbd, 0x00, 0x12}, "4 read 1220"},
        {{0xbd, 0xf0, 0x12}, "4 read 1210, 5 read 1310"},
        {{0xb9, 0xf0, 0xff}, "4 read ff10, 5 read 0010"},
        {{0x1c, 0xf0, 0x12}, "4 read 1210, 5 read 1310"},
        {{0x9d, 0x00, 0x12}, "4 read 1220, 5 store 1220"},
        {{0x9f, 0xf0, 0x32}, "4 read 3210, 5 store 2010"},
        {{0xee, 0x19, 0xd0}, "4 read d019, 6 modify d019"},
        {{0xfe, 0xf0, 0x12}, "4 read 1210, 5 read 1310, 7 modify 1310"},
        {{0xf6, 0xf0}, "6 modify 0010"},
        {{0xa1, 0xdf}, "6 read 56f0"},
        {{0x81, 0xdf}, "6 store 56f0"},
        {{0xc3, 0xdf}, "6 read 56f0, 8 modify 56f0"},
        {{0xb1, 0xff}, "5 read 5610, 6 read 5710"},
        {{0x91, 0xff}, "5 read 5610, 6 store 5710"},
        {{0x13, 0xff}, "5 read 5610, 6 read 5710, 8 modify 5710"},
        {{0x6c, 0xff, 0x10}, "4 read 10ff, 5 read 1000"},
        {{0xd0, 0x10}, "3 read 0402"},
        {{0xd0, 0xf0}, "3 read 0402, 4 read 04f2"},
        {{0x20, 0x00, 0x20}, "4 push 01ff, 5 push 01fe, 6 read 0402"},
        {{0x60}, "6 read 0000"},
        {{0x48}, "3 push 01ff"},
        {{0x08}, "3 push 01ff"},
        {{0x00}, "3 push 01ff, 4 push 01fe, 5 push 01fd, 8 read ffff, 8 read fffe"},
    };
    // Zero page and stack reads are not traced, so the expected lists show them as gaps in the
    // cycle numbers.
    for (const auto &c : cases) {
        bench b;
        // With all bits set in A, the store of opcode 0x9f is decided by X and the high byte: 0xff
        // & 0x20 & 0x33 is 0x20. As indexing crosses a page, that value also replaces the high
        // byte of the address, hence 2010.
        b.r.a = 0xff;
        b.r.x = b.r.y = 0x20;
        // A pointer at 0xff takes its high byte from address 0, not 0x100, and so reads 0x56f0.
        // Adding Y gives 0x5710, after a first read at 0x5610 that lacks the carry.
        b.poke(0x00ff, {0xf0});
        b.poke(0x0000, {0x56});
        b.poke(origin, c.code);
        b.bus.tracing = true;
        b.step();
        EXPECT_EQ(b.bus.trace, c.trace) << std::hex << +c.code[0];
    }
}

TEST(cpu6502, branches_on_their_own_flag)
{
    // Steps through the eight branches, 0x10 to 0xf0.
    for (unsigned opcode = 0x10; opcode < 256; opcode += 0x20) {
        // The offsets are the two extremes and count from the next instruction. 0x0402 + 127 is
        // 0x0481, in the same page, for 3 cycles; 0x0402 - 128 is 0x0382, in another page, for 4.
        for (const auto [offset, target, cycles] : {std::array{0x7f, 0x0481, 3}, {0x80, 0x0382, 4}}) {
            bench b;
            cpu6502_set_status(b.r, status_for_branch(opcode, true));
            b.poke(origin, {uint8_t(opcode), uint8_t(offset)});
            b.step();
            EXPECT_EQ(b.r.pc, target) << opcode;
            EXPECT_EQ(b.bus.now, cycles) << opcode;
        }
    }
}

TEST(cpu6502, calls_breaks_and_returns_through_the_stack)
{
    bench b;
    b.poke(origin, {0x20, 0x00, 0x20, 0x4c, 0xff, 0xff}); // JSR $2000, JMP $FFFF
    b.poke(0x2000, {0x38, 0x00, 0xea, 0x60});             // SEC, BRK, RTS
    b.poke(0xfffe, {0x00, 0xa9});                         // the vector's high byte is also LDA #
    b.poke(0xa900, {0x08, 0x68, 0x48, 0x28, 0x18, 0x40}); // PHP, PLA, PHA, PLP, CLC, RTI
    b.poke(0x0000, {0x42});
    // Runs up to and including PLP.
    for (int i = 0; i < 7; i++)
        b.step();
    // From the top down this is JSR's return address less one, 0x0402, then BRK's, 0x2003, which
    // skips the byte after the opcode, then the status. BRK pushed 0x31, and PHP 0x35 because the
    // break has set I.
    EXPECT_THAT(std::span(b.bus.memory).subspan(0x1fa, 6), ElementsAre(0x35, 0x31, 0x03, 0x20, 0x02, 0x04));
    EXPECT_EQ(b.r.a, 0x35);
    // CLC, RTI and RTS. The carry that CLC drops must come back with RTI.
    for (int i = 0; i < 3; i++)
        b.step();
    EXPECT_EQ(b.r.pc, origin + 3);
    EXPECT_EQ(b.r.sp, 0xff);
    EXPECT_EQ(b.flags(), C);

    // JMP, then an LDA whose opcode is at 0xffff and whose operand is at 0, so the program counter
    // wraps in the middle of the instruction.
    b.step();
    b.step();
    EXPECT_EQ(b.r.a, 0x42);
    EXPECT_EQ(b.r.pc, 0x0001);
}

TEST(cpu6502, takes_an_interrupt_where_the_chip_does)
{
    constexpr uint8_t nop = 0xea, cli = 0x58, sei = 0x78, plp = 0x28, bne = 0xd0, rti = 0x40;
    const struct {
        const char *what;
        byte_vector code;
        uint8_t status;
        unsigned line;
        // The clock at which the line became active. It must be at least two cycles before the end
        // of an instruction to count there: with NOPs ending at 2, 4 and 6, an edge at 2 is taken
        // at 4, and one at 3 waits until 6.
        cpu_clock edge;
        uint16_t returns_to;
    } cases[] = {
        {"two cycles before the end", {nop, nop, nop}, 0, pending_irq, 2, origin + 2},
        {"in the last cycle", {nop, nop, nop}, 0, pending_irq, 3, origin + 3},
        {"a taken branch polls early", {bne, 0, nop}, 0, pending_nmi, 1, origin + 3},
        {"but does poll", {bne, 0, nop}, 0, pending_nmi, 0, origin + 2},
        {"NMI ignores I", {nop, nop}, I, pending_nmi, 0, origin + 1},
        {"CLI acts late", {nop, cli, nop, nop}, I, pending_irq, 0, origin + 3},
        {"PLP acts late", {plp, nop, nop}, I, pending_irq, 0, origin + 2},
        {"SEI acts late", {sei, nop}, 0, pending_irq, 0, origin + 1},
        {"RTI acts at once", {rti}, I, pending_irq, 0, 0x0000},
    };
    for (const auto &c : cases) {
        bench b;
        b.poke(origin, c.code);
        // Fills NMI, reset and IRQ vectors in one go; the handler address shows which was used.
        b.poke(cpu6502_nmi_vector, {0x11, 0x11, 0, 0, 0x22, 0x22});
        cpu6502_set_status(b.r, c.status);
        b.interrupts.pending = c.line;
        // Both clocks get the edge, and the pending bit decides which one matters.
        b.interrupts.irq_clock = b.interrupts.nmi_clock = c.edge;
        cpu6502_interrupt kind = cpu6502_interrupt::none;
        // Bounded, so an interrupt that is not recognised ends in a failed check of the return
        // address and not in an endless loop.
        for (int i = 0; i < 5 && kind == cpu6502_interrupt::none; i++) {
            b.step();
            kind = b.cpu.due_interrupt(b.interrupts);
        }
        EXPECT_EQ(b.r.pc, c.returns_to) << c.what;

        const cpu_clock before = b.bus.now;
        // Wraps within the stack page. After PLP the pointer is 0x00, so the pushes go to 0x100,
        // 0x1ff and 0x1fe.
        const auto stack = [sp = b.r.sp](uint8_t pushed) { return 0x100 + uint8_t(sp - pushed); };
        b.bus.tracing = true;
        b.cpu.enter_interrupt();
        b.cpu.end_sequence(b.cpu.choose_vector(b.interrupts, cpu6502_vector_of(kind)));
        EXPECT_EQ(b.bus.now - before, 7);
        char pushes[64];
        snprintf(pushes, sizeof pushes, "%u push %04x, %u push %04x, %u push %04x, ", before + 3, stack(0), before + 4,
                 stack(1), before + 5, stack(2));
        EXPECT_THAT(b.bus.trace, testing::StartsWith(pushes)) << c.what;
        EXPECT_EQ(b.r.pc, c.line == pending_nmi ? 0x1111 : 0x2222) << c.what;
        // The pushed status has bit 5 set and the break bit clear, which is how a handler tells an
        // interrupt from BRK.
        EXPECT_EQ(b.bus.read_stack(b.r.sp + 1) & 0x30, 0x20) << c.what;
    }
}

TEST(cpu6502, an_nmi_takes_over_a_brk_until_its_fourth_cycle_and_then_waits_for_the_handler)
{
    constexpr uint8_t brk = 0x00, nop = 0xea;
    const struct {
        cpu_clock edge;
        std::string vector_reads;
        uint16_t handler;
    } cases[] = {
        {3, "3 push 01ff, 4 push 01fe, 5 push 01fd, 8 read fffb, 8 read fffa", 0x1111},
        {4, "3 push 01ff, 4 push 01fe, 5 push 01fd, 8 read ffff, 8 read fffe", 0x2222},
    };
    for (const auto &c : cases) {
        bench b;
        b.poke(origin, {brk});
        b.poke(cpu6502_nmi_vector, {0x11, 0x11, 0, 0, 0x22, 0x22});
        b.poke(0x1111, {nop});
        b.poke(0x2222, {nop});
        b.interrupts.pending = pending_nmi;
        b.interrupts.nmi_clock = c.edge;
        b.bus.tracing = true;
        b.step();
        EXPECT_EQ(b.bus.trace, c.vector_reads) << c.edge;
        EXPECT_EQ(b.r.pc, c.handler) << c.edge;
        // The break bit stays set even when the NMI vector is used.
        EXPECT_EQ(b.bus.read_stack(b.r.sp + 1) & 0x10, 0x10) << c.edge;
        // Not due straight after the sequence in either case: the first instruction of the handler
        // runs before a waiting NMI is taken.
        EXPECT_EQ(b.cpu.due_interrupt(b.interrupts), cpu6502_interrupt::none) << c.edge;
        b.step();
        // After that instruction the late NMI is due, while the one that took over the break is
        // used up and must not come a second time.
        EXPECT_EQ(b.cpu.due_interrupt(b.interrupts),
                  c.handler == 0x1111 ? cpu6502_interrupt::none : cpu6502_interrupt::nmi)
            << c.edge;
    }
}

TEST(cpu6502, an_edge_on_the_so_pin_sets_v_until_v_is_cleared)
{
    bench b;
    // An offset of 0xfe is -2, so each BVC jumps to itself for as long as V is clear.
    b.poke(origin, {0x50, 0xfe, 0xb8, 0x50, 0xfe}); // BVC *, CLV, BVC *
    b.step();
    EXPECT_EQ(b.r.pc, origin);
    b.bus.overflow_edge = true;
    // The first BVC falls through, CLV clears V, and the second BVC loops, which shows that one
    // edge sets V just once.
    for (int i = 0; i < 3; i++)
        b.step();
    EXPECT_EQ(b.r.pc, origin + 3);
}

} // namespace
