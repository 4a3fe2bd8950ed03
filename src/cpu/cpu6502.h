// The NMOS 6502 with all 256 opcodes, as a template over the bus it sits on: the C64's, a drive's, or a test's.
//
// Chips catch up to the CPU's clock when they are touched, so the clock at each access is part of the behaviour. For
// an instruction that starts at clock C, a read in cycle n happens at C + n - 1 and a store at C + n.
//
// The owner's loop is: serve alarms, `due_interrupt` and `enter_interrupt`, then `execute(fetch())`. An interrupt
// sequence, BRK's included, ends with `choose_vector` and `end_sequence`, between which the owner may serve alarms.
#pragma once

#include "core/interrupt.h"
#include "core/types.h"
#include "cpu/alu.h"
#include "cpu/opcodes.h"
#include "cpu/registers.h"

#include <concepts>

// clang-format off
template <class bus_type>
concept cpu6502_bus = requires(bus_type bus, uint16_t address, uint8_t offset, uint8_t value) {
    { bus.clock() } -> std::same_as<cpu_clock &>;
    { bus.last_opcode_info() } -> std::same_as<uint32_t &>;

    // Three bytes of host memory that stand for the address and the two after it, or null if it takes reads.
    { bus.direct_code(address) } -> std::same_as<const uint8_t *>;

    { bus.read(address) } -> std::same_as<uint8_t>;
    { bus.read_zero_page(offset) } -> std::same_as<uint8_t>;
    { bus.read_stack(offset) } -> std::same_as<uint8_t>;

    bus.store(address, value);
    bus.store_zero_page(offset, value);
    bus.store_stack(offset, value);

    // The store that ends a read-modify-write instruction. The chip writes the old value a cycle earlier; the bus
    // raises a flag instead, from which the devices that care work that out.
    bus.store_modified(address, value);

    // The SO pin: whether it has seen an edge since V was last cleared, and the news that V has been cleared.
    { bus.overflow_input() } -> std::same_as<bool>;
    bus.overflow_cleared();
};
// clang-format on

constexpr uint16_t cpu6502_nmi_vector = 0xfffa;
constexpr uint16_t cpu6502_reset_vector = 0xfffc;
constexpr uint16_t cpu6502_irq_vector = 0xfffe;

// The clock as the reset sequence leaves it.
constexpr cpu_clock cpu6502_reset_cycles = 6;

// Further bits of the last-opcode word, beside opcode_info_delays_interrupt.
constexpr uint32_t opcode_info_masked_irq = 0x200;     // I was set after the poll, so an IRQ still gets through
constexpr uint32_t opcode_info_unmasked_irq = 0x400;   // I was cleared after the poll, so an IRQ waits one instruction
constexpr uint32_t opcode_info_sequence_ended = 0x800; // an interrupt sequence, which polls nothing at its end

// A sequence chooses its vector after its fourth cycle, three before its end. An NMI whose line has fallen by then
// takes a BRK or an IRQ over.
constexpr cpu_clock cpu6502_vector_choice_latency = 4;

// What the fetch of a one-byte or two-byte instruction adds to the clock.
constexpr cpu_clock cpu6502_fetch_cycles = 2;

// The opcode in the low byte and the operand bytes above it.
using cpu6502_instruction = uint32_t;

enum class cpu6502_interrupt { none, nmi, irq };

constexpr uint16_t cpu6502_vector_of(cpu6502_interrupt kind)
{
    return kind == cpu6502_interrupt::nmi ? cpu6502_nmi_vector : cpu6502_irq_vector;
}

// BRK and JAM are left to the owner, with the PC still at the opcode and the fetch's cycles on the clock.
enum class cpu6502_outcome { done, brk, jam };

// The absolute forms. JSR is not among them: it reads the high byte of its target last.
constexpr bool cpu6502_fetches_two_operands(uint8_t opcode)
{
    constexpr uint32_t columns = 0xfa00f000; // a bit for each value of the opcode's low five bits
    return columns >> (opcode & 0x1f) & 1;
}

// A short-lived view of a bus and a register file. It is fastest with both of them locals of a flattened function, and
// with nothing else that points at the registers, the clock included: a bus that keeps them as its own members.
template <cpu6502_bus bus_type>
class cpu6502
{
public:
    cpu6502(bus_type &bus, cpu6502_registers &registers) : bus(bus), r(registers) {}

    [[gnu::always_inline]] cpu6502_instruction fetch()
    {
        if (const uint8_t *code = bus.direct_code(r.pc)) [[likely]] {
            tick(cpu6502_fetch_cycles + cpu6502_fetches_two_operands(code[0]));
            return code[0] | code[1] << 8 | code[2] << 16;
        }
        const uint8_t opcode = read_cycle(r.pc);
        cpu6502_instruction instruction = opcode | read_cycle(r.pc + 1) << 8;
        if (cpu6502_fetches_two_operands(opcode))
            instruction |= read_cycle(r.pc + 2) << 16;
        return instruction;
    }

    [[gnu::always_inline]] inline cpu6502_outcome execute(cpu6502_instruction instruction);

    // The rest of a BRK that is no trap, up to its vector.
    void brk()
    {
        r.p |= cpu6502_break;
        push_sequence(r.pc + 2, cpu6502_get_status(r));
    }

    // Which interrupt is to be taken now; its pending bit is then cleared. A line counts if it changed before the last
    // cycle but one of the instruction that has just ended.
    cpu6502_interrupt due_interrupt(interrupt_status &status)
    {
        const uint32_t last = bus.last_opcode_info();
        if (last & opcode_info_sequence_ended)
            return cpu6502_interrupt::none;
        const cpu_clock latency = (last & opcode_info_delays_interrupt) ? 3 : 2;
        if ((status.pending & pending_nmi) && bus.clock() >= status.nmi_clock + latency) {
            status.pending &= ~pending_nmi;
            return cpu6502_interrupt::nmi;
        }
        if (!(status.pending & (pending_irq | pending_irq_due)) || irq_masked() ||
            bus.clock() < status.irq_clock + latency)
            return cpu6502_interrupt::none;
        if (last & opcode_info_unmasked_irq) {
            status.pending |= pending_irq_due;
            return cpu6502_interrupt::none;
        }
        status.pending &= ~pending_irq_due;
        return cpu6502_interrupt::irq;
    }

    bool irq_masked() { return (r.p & cpu6502_irq_disable) && !(bus.last_opcode_info() & opcode_info_masked_irq); }

    // An interrupt sequence up to its vector. Its first two cycles read the next opcode and drop it. Meanwhile it
    // counts as a BRK, whose cycles it has.
    void enter_interrupt()
    {
        bus.last_opcode_info() = opcode_brk;
        r.p &= ~cpu6502_break;
        tick(cpu6502_fetch_cycles);
        push_sequence(r.pc, cpu6502_get_status(r));
    }

    // With the clock at the end of the sequence. The frame stays as it was pushed, B included, when an NMI takes the
    // sequence over; the NMI is then taken.
    uint16_t choose_vector(interrupt_status &status, uint16_t vector)
    {
        if (vector != cpu6502_irq_vector || !(status.pending & pending_nmi) ||
            bus.clock() < status.nmi_clock + cpu6502_vector_choice_latency)
            return vector;
        status.pending &= ~pending_nmi;
        return cpu6502_nmi_vector;
    }

    // The handler's first instruction runs before the CPU looks at its lines again.
    void end_sequence(uint16_t vector)
    {
        jump_through(vector);
        bus.last_opcode_info() |= opcode_info_sequence_ended;
    }

    void jump_through(uint16_t vector)
    {
        const uint8_t high = bus.read(vector + 1);
        r.pc = high << 8 | bus.read(vector);
    }

private:
    // The "early" forms read their pointer right after the fetch; the "watched" one reads through the page table
    // rather than the zero page's own read, which comes to the same.
    enum addressing {
        immediate,
        zero_page,
        zero_page_x,
        watched_zero_page_x,
        zero_page_y,
        absolute,
        absolute_x,
        absolute_y,
        indirect_x,
        early_indirect_x,
        indirect_y,
        early_indirect_y,
    };

    using operation = uint8_t (cpu6502::*)(uint8_t);

    bus_type &bus;
    cpu6502_registers &r;
    uint16_t operand = 0;

    // Bus cycles

    void tick(cpu_clock cycles) { bus.clock() += cycles; }

    uint8_t read_cycle(uint16_t address)
    {
        const uint8_t value = bus.read(address);
        tick(1);
        return value;
    }

    void push(uint8_t value) { bus.store_stack(r.sp--, value); }
    uint8_t pull() { return bus.read_stack(++r.sp); }

    // A push is a store in a cycle of its own, which the bus may have to show to a chip that shares its memory.
    void push_cycle(uint8_t value)
    {
        tick(1);
        push(value);
    }

    // Cycles 3 to 7 of BRK and of an interrupt: three pushes, then the two cycles of the vector, which the owner reads.
    void push_sequence(uint16_t pc, uint8_t status)
    {
        push_cycle(pc >> 8);
        push_cycle(pc);
        push_cycle(status);
        r.p |= cpu6502_irq_disable;
        tick(2);
    }

    uint16_t pull_word()
    {
        const uint8_t low = pull();
        return low | pull() << 8;
    }

    // Addressing

    static constexpr bool is_zero_page(addressing mode) { return mode >= zero_page && mode <= zero_page_y; }
    static constexpr unsigned length(addressing mode) { return mode >= absolute && mode <= absolute_y ? 3 : 2; }
    static constexpr bool same_page(uint16_t a, uint16_t b) { return (a ^ b) < 0x100; }
    static constexpr uint16_t in_page_of(uint16_t page, uint16_t address) { return (page & 0xff00) | (address & 0xff); }

    // Indexing within the zero page takes a cycle.
    static constexpr cpu_clock zero_page_cycles(addressing mode) { return mode == zero_page ? 1 : 2; }

    template <addressing mode>
    uint8_t zero_page_address() const
    {
        return operand + (mode == zero_page ? 0 : mode == zero_page_y ? r.y : r.x);
    }

    uint16_t read_pointer(uint8_t offset)
    {
        const uint8_t low = bus.read_zero_page(offset);
        return low | bus.read_zero_page(offset + 1) << 8;
    }

    // The address before any 16-bit indexing, with the clock at the cycle that first puts an address on the bus.
    template <addressing mode>
    uint16_t base_address()
    {
        if constexpr (length(mode) == 3)
            return operand;
        constexpr bool by_x = mode == indirect_x || mode == early_indirect_x;
        constexpr bool early = mode == early_indirect_x || mode == early_indirect_y;
        constexpr cpu_clock cycles = by_x ? 3 : 2;
        tick(early ? 0 : cycles);
        const uint16_t pointer = read_pointer(operand + (by_x ? r.x : 0));
        tick(early ? cycles : 0);
        return pointer;
    }

    static constexpr bool is_indexed(addressing mode)
    {
        return mode == absolute_x || mode == absolute_y || mode == indirect_y || mode == early_indirect_y;
    }

    template <addressing mode>
    uint16_t add_index(uint16_t base) const
    {
        return base + (!is_indexed(mode) ? 0 : mode == absolute_x ? r.x : r.y);
    }

    // The carry into the high byte takes a cycle, in which the CPU reads from the uncorrected address. Whatever writes
    // spends that cycle even when there is no carry.
    template <addressing mode>
    uint16_t write_address(uint16_t base)
    {
        const uint16_t address = add_index<mode>(base);
        if constexpr (is_indexed(mode))
            read_cycle(in_page_of(base, address));
        return address;
    }

    template <addressing mode>
    uint8_t load()
    {
        uint8_t value = operand;
        if constexpr (is_zero_page(mode)) {
            value = bus.read_zero_page(zero_page_address<mode>());
            tick(zero_page_cycles(mode));
        } else if constexpr (mode != immediate) {
            uint16_t base = base_address<mode>();
            if (!same_page(base, add_index<mode>(base))) {
                write_address<mode>(base);
                if constexpr (mode == indirect_y)
                    base = read_pointer(operand);
            }
            value = read_cycle(add_index<mode>(base));
        }
        r.pc += length(mode);
        return value;
    }

    template <addressing mode>
    void store(uint8_t value)
    {
        r.pc += length(mode);
        if constexpr (is_zero_page(mode)) {
            tick(zero_page_cycles(mode));
            bus.store_zero_page(zero_page_address<mode>(), value);
        } else {
            const uint16_t address = write_address<mode>(base_address<mode>());
            tick(1);
            bus.store(address, value);
        }
    }

    // SHA, SHS, SHX and SHY: the value meets the address's high byte plus one on an internal bus, and after a page
    // crossing the result serves as the high byte too.
    template <addressing mode>
    void store_masked(uint8_t value)
    {
        const uint16_t base = base_address<mode>();
        uint16_t address = write_address<mode>(base);
        value &= ((mode == indirect_y ? base : address) >> 8) + 1;
        if (!same_page(base, address))
            address = in_page_of(value << 8, address);
        tick(1);
        r.pc += length(mode);
        bus.store(address, value);
    }

    template <addressing mode, operation change>
    void modify()
    {
        uint16_t address = 0;
        uint8_t value = 0;
        if constexpr (is_zero_page(mode)) {
            address = zero_page_address<mode>();
            value = mode == watched_zero_page_x ? bus.read(address) : bus.read_zero_page(address);
            tick(zero_page_cycles(mode) + 2);
        } else {
            address = write_address<mode>(base_address<mode>());
            value = bus.read(address);
            tick(3);
        }
        r.pc += length(mode);
        bus.store_modified(address, (this->*change)(value));
    }

    template <operation change>
    void modify_accumulator()
    {
        r.a = (this->*change)(r.a);
        skip(1, 0);
    }

    void skip(unsigned bytes, cpu_clock cycles)
    {
        r.pc += bytes;
        tick(cycles);
    }

    // The V flag and the SO pin

    bool sample_overflow()
    {
        if (bus.overflow_input())
            r.p |= cpu6502_overflow;
        return r.p & cpu6502_overflow;
    }

    void overflow_written()
    {
        if (!(r.p & cpu6502_overflow))
            bus.overflow_cleared();
    }

    // Operations on a loaded value

    void ora(uint8_t value) { r.a = alu_result(r, r.a | value); }
    void and_(uint8_t value) { r.a = alu_result(r, r.a & value); }
    void eor(uint8_t value) { r.a = alu_result(r, r.a ^ value); }
    void lax(uint8_t value) { r.a = r.x = alu_result(r, value); }
    void las(uint8_t value) { lax(r.sp &= value); }
    void lxa(uint8_t value) { lax((r.a | alu_floating_bits) & value); }
    void ane(uint8_t value) { r.a = alu_result(r, (r.a | alu_floating_bits) & r.x & value); }
    void asr(uint8_t value) { r.a = lsr(r.a & value); }
    void sbx(uint8_t value) { r.x = alu_compare(r, r.a & r.x, value); }

    void anc(uint8_t value)
    {
        and_(value);
        alu_set_flag(r, cpu6502_carry, r.a & 0x80);
    }

    template <void (*compute)(cpu6502_registers &, uint8_t)>
    void with_overflow(uint8_t value)
    {
        compute(r, value);
        overflow_written();
    }

    void adc(uint8_t value) { with_overflow<alu_add>(value); }
    void sbc(uint8_t value) { with_overflow<alu_subtract>(value); }
    void bit(uint8_t value) { with_overflow<alu_bit>(value); }
    void arr(uint8_t value) { with_overflow<alu_and_rotate>(value); }

    // Read-modify-write operations. The undocumented ones feed the new value to a second operation.

    uint8_t asl(uint8_t value) { return alu_shift_left(r, value); }
    uint8_t lsr(uint8_t value) { return alu_shift_right(r, value); }
    uint8_t rol(uint8_t value) { return alu_shift_left(r, value, alu_carry(r)); }
    uint8_t ror(uint8_t value) { return alu_shift_right(r, value, alu_carry(r)); }
    uint8_t inc(uint8_t value) { return alu_result(r, value + 1); }
    uint8_t dec(uint8_t value) { return alu_result(r, value - 1); }

    template <void (cpu6502::*second)(uint8_t)>
    uint8_t feed(uint8_t value)
    {
        (this->*second)(value);
        return value;
    }

    void cmp(uint8_t value) { alu_compare(r, r.a, value); }

    uint8_t slo(uint8_t value) { return feed<&cpu6502::ora>(asl(value)); }
    uint8_t rla(uint8_t value) { return feed<&cpu6502::and_>(rol(value)); }
    uint8_t sre(uint8_t value) { return feed<&cpu6502::eor>(lsr(value)); }
    uint8_t rra(uint8_t value) { return feed<&cpu6502::adc>(ror(value)); }
    uint8_t dcp(uint8_t value) { return feed<&cpu6502::cmp>(dec(value)); }
    uint8_t isb(uint8_t value) { return feed<&cpu6502::sbc>(inc(value)); }

    // One-byte instructions

    void transfer(uint8_t &target, uint8_t value)
    {
        target = alu_result(r, value);
        skip(1, 0);
    }

    void txs()
    {
        r.sp = r.x;
        skip(1, 0);
    }

    void set_flag(uint8_t flag, bool on)
    {
        alu_set_flag(r, flag, on);
        skip(1, 0);
    }

    void clv()
    {
        set_flag(cpu6502_overflow, false);
        bus.overflow_cleared();
    }

    // CLI, SEI and PLP change I in their last cycle, when the CPU has already polled its interrupt lines.
    void note_irq_disable(bool on)
    {
        if (on != bool(r.p & cpu6502_irq_disable))
            bus.last_opcode_info() |= on ? opcode_info_masked_irq : opcode_info_unmasked_irq;
    }

    void set_irq_disable(bool on)
    {
        note_irq_disable(on);
        set_flag(cpu6502_irq_disable, on);
    }

    void pha()
    {
        skip(1, 1);
        push(r.a);
    }

    void php()
    {
        skip(1, 1);
        sample_overflow();
        push(cpu6502_get_status(r) | cpu6502_break);
    }

    void pla()
    {
        r.a = alu_result(r, pull());
        skip(1, 2);
    }

    void plp()
    {
        const uint8_t status = pull();
        note_irq_disable(status & cpu6502_irq_disable);
        cpu6502_set_status(r, status);
        skip(1, 2);
    }

    // Jumps

    void branch(bool taken)
    {
        r.pc += 2;
        if (!taken)
            return;
        const uint16_t target = r.pc + static_cast<int8_t>(operand);
        read_cycle(r.pc);
        if (same_page(r.pc, target)) // the CPU does not poll its interrupt lines in this cycle
            bus.last_opcode_info() |= opcode_info_delays_interrupt;
        else
            read_cycle(in_page_of(r.pc, target));
        r.pc = target;
    }

    // The pointer's high byte comes from the same page as its low byte.
    void jmp_indirect()
    {
        const uint8_t low = read_cycle(operand);
        r.pc = low | read_cycle(in_page_of(operand, operand + 1)) << 8;
    }

    // Cycle 3 reads the stack, 4 and 5 push, 6 reads the target's high byte.
    void jsr()
    {
        const uint16_t last_byte = r.pc + 2;
        tick(1);
        push_cycle(last_byte >> 8);
        push_cycle(last_byte);
        r.pc = (operand & 0xff) | read_cycle(last_byte) << 8;
    }

    void rts()
    {
        const uint16_t address = pull_word();
        tick(3);
        read_cycle(address);
        r.pc = address + 1;
    }

    void rti()
    {
        cpu6502_set_status(r, pull());
        r.pc = pull_word();
        tick(4);
    }

    // Unlike the other zero-page stores, this one goes through the page table, which comes to the same.
    void sax_zero_page_y()
    {
        skip(2, 2);
        bus.store(zero_page_address<zero_page_y>(), r.a & r.x);
    }
};

#include "cpu/dispatch.h"
