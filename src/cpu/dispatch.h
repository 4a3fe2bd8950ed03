// The 6502's opcode matrix, row by row. This is the end of cpu/cpu6502.h.
#pragma once

#include "cpu/cpu6502.h"

// Carries out one instruction that is already fetched and packed into a single number, the opcode
// in its lowest byte and the operand bytes above. The switch picks an access template for the
// addressing mode and an operation for what is done with the value, and joins them: a load's
// result goes into the operation, while modify() takes the operation as a template argument. The
// cases share the registers in r, the bus and the member operand, which has to be set before any
// of them runs. The result tells the caller whether the instruction is done, or whether it was a
// BRK or an opcode that locks up the chip.
template <cpu6502_bus bus_type>
inline cpu6502_outcome cpu6502<bus_type>::execute(cpu6502_instruction instruction)
{
    // The conversion to uint8_t keeps only the low byte. For JMP $1234, packed as 0x12344c, it
    // leaves 0x4c, and the shift below leaves 0x1234 with the bytes already in the order of an
    // address.
    const uint8_t opcode = instruction;
    // A member and not a local: the load, store and modify calls below pass no address, so this is
    // how the operand reaches them. It holds for one instruction only and is overwritten by the
    // next.
    operand = instruction >> 8;
    // Assigned ahead of the switch so that BRK and the jams, which return early, leave their
    // opcode here too. The assignment replaces whatever the previous instruction left.
    bus.last_opcode_info() = opcode;

    // clang-format off
    switch (opcode) {
    // Nothing is pushed and no vector is read here. The caller gets the outcome with the registers
    // as they were and has to run the interrupt sequence itself.
    case 0x00: return cpu6502_outcome::brk;
    case 0x01: ora(load<indirect_x>()); break;
    // Address mode and operation are both template arguments, so each pair becomes its own
    // function with the operation known at compile time. The same slo serves every mode; only the
    // way to the byte differs.
    case 0x03: modify<indirect_x, &cpu6502::slo>(); break;
    // The first argument is the length in bytes, as instruction_length() gives it for the mode;
    // the second fits the cycles beyond the two that every 6502 instruction takes at least. A zero
    // page NOOP has 2 bytes and 3 cycles, hence 2 and 1; with an index it takes 4 cycles, hence 2
    // and 2.
    case 0x04: skip(2, 1); break;
    case 0x05: ora(load<zero_page>()); break;
    case 0x06: modify<zero_page, &cpu6502::asl>(); break;
    case 0x07: modify<zero_page, &cpu6502::slo>(); break;
    case 0x08: php(); break;
    case 0x09: ora(load<immediate>()); break;
    // Uses the same asl as the memory forms, but the value comes from A and goes back there, so
    // there is no write on the bus.
    case 0x0a: modify_accumulator<&cpu6502::asl>(); break;
    case 0x0b: anc(load<immediate>()); break;
    // A NOOP that still reads its address. The value is dropped, but the load must stay, as a read
    // can have side effects in a chip's register and takes its cycle. The absolute_x ones, from
    // 0x1c on, can also take a cycle more when the index crosses a page.
    case 0x0c: load<absolute>(); break;
    case 0x0d: ora(load<absolute>()); break;
    case 0x0e: modify<absolute, &cpu6502::asl>(); break;
    case 0x0f: modify<absolute, &cpu6502::slo>(); break;

    // N is not kept as a flag of its own: it is bit 7 of n_source. With 0x80 there BMI branches,
    // with 0x7f BPL does.
    case 0x10: branch(!(r.n_source & cpu6502_negative)); break;
    case 0x11: ora(load<indirect_y>()); break;
    case 0x13: modify<indirect_y, &cpu6502::slo>(); break;
    case 0x14: skip(2, 2); break;
    case 0x15: ora(load<zero_page_x>()); break;
    case 0x16: modify<zero_page_x, &cpu6502::asl>(); break;
    case 0x17: modify<zero_page_x, &cpu6502::slo>(); break;
    case 0x18: set_flag(cpu6502_carry, false); break;
    case 0x19: ora(load<absolute_y>()); break;
    case 0x1a: skip(1, 0); break;
    case 0x1b: modify<absolute_y, &cpu6502::slo>(); break;
    case 0x1c: load<absolute_x>(); break;
    case 0x1d: ora(load<absolute_x>()); break;
    case 0x1e: modify<absolute_x, &cpu6502::asl>(); break;
    case 0x1f: modify<absolute_x, &cpu6502::slo>(); break;

    case 0x20: jsr(); break;
    case 0x21: and_(load<indirect_x>()); break;
    // opcode_table has plain izx for this opcode. The early_ modes exist only in this switch, and
    // not for every read-modify-write: 0x03, 0x43 and 0x63 use indirect_x. The mode therefore
    // cannot be derived from the table or from the neighbouring rows.
    case 0x23: modify<early_indirect_x, &cpu6502::rla>(); break;
    case 0x24: bit(load<zero_page>()); break;
    case 0x25: and_(load<zero_page>()); break;
    case 0x26: modify<zero_page, &cpu6502::rol>(); break;
    case 0x27: modify<zero_page, &cpu6502::rla>(); break;
    case 0x28: plp(); break;
    case 0x29: and_(load<immediate>()); break;
    case 0x2a: modify_accumulator<&cpu6502::rol>(); break;
    case 0x2b: anc(load<immediate>()); break;
    case 0x2c: bit(load<absolute>()); break;
    case 0x2d: and_(load<absolute>()); break;
    case 0x2e: modify<absolute, &cpu6502::rol>(); break;
    case 0x2f: modify<absolute, &cpu6502::rla>(); break;

    case 0x30: branch(r.n_source & cpu6502_negative); break;
    case 0x31: and_(load<indirect_y>()); break;
    case 0x33: modify<early_indirect_y, &cpu6502::rla>(); break;
    case 0x34: skip(2, 2); break;
    case 0x35: and_(load<zero_page_x>()); break;
    case 0x36: modify<zero_page_x, &cpu6502::rol>(); break;
    case 0x37: modify<zero_page_x, &cpu6502::rla>(); break;
    case 0x38: set_flag(cpu6502_carry, true); break;
    case 0x39: and_(load<absolute_y>()); break;
    case 0x3a: skip(1, 0); break;
    case 0x3b: modify<absolute_y, &cpu6502::rla>(); break;
    case 0x3c: load<absolute_x>(); break;
    case 0x3d: and_(load<absolute_x>()); break;
    case 0x3e: modify<absolute_x, &cpu6502::rol>(); break;
    case 0x3f: modify<absolute_x, &cpu6502::rla>(); break;

    case 0x40: rti(); break;
    case 0x41: eor(load<indirect_x>()); break;
    case 0x43: modify<indirect_x, &cpu6502::sre>(); break;
    case 0x44: skip(2, 1); break;
    case 0x45: eor(load<zero_page>()); break;
    case 0x46: modify<zero_page, &cpu6502::lsr>(); break;
    case 0x47: modify<zero_page, &cpu6502::sre>(); break;
    case 0x48: pha(); break;
    case 0x49: eor(load<immediate>()); break;
    case 0x4a: modify_accumulator<&cpu6502::lsr>(); break;
    case 0x4b: asr(load<immediate>()); break;
    // The operand is the target itself, so pc is replaced outright and no instruction length is
    // added.
    case 0x4c: r.pc = operand; break;
    case 0x4d: eor(load<absolute>()); break;
    case 0x4e: modify<absolute, &cpu6502::lsr>(); break;
    case 0x4f: modify<absolute, &cpu6502::sre>(); break;

    // V comes from a call, where N and Z are read straight from r. The 6502 has a pin through
    // which other hardware can set V at any time, so its state is not a matter of past
    // instructions alone.
    case 0x50: branch(!sample_overflow()); break;
    case 0x51: eor(load<indirect_y>()); break;
    case 0x53: modify<early_indirect_y, &cpu6502::sre>(); break;
    case 0x54: skip(2, 2); break;
    case 0x55: eor(load<zero_page_x>()); break;
    case 0x56: modify<zero_page_x, &cpu6502::lsr>(); break;
    case 0x57: modify<zero_page_x, &cpu6502::sre>(); break;
    case 0x58: set_irq_disable(false); break;
    case 0x59: eor(load<absolute_y>()); break;
    case 0x5a: skip(1, 0); break;
    case 0x5b: modify<absolute_y, &cpu6502::sre>(); break;
    case 0x5c: load<absolute_x>(); break;
    case 0x5d: eor(load<absolute_x>()); break;
    case 0x5e: modify<absolute_x, &cpu6502::lsr>(); break;
    case 0x5f: modify<absolute_x, &cpu6502::sre>(); break;

    case 0x60: rts(); break;
    case 0x61: adc(load<indirect_x>()); break;
    case 0x63: modify<indirect_x, &cpu6502::rra>(); break;
    case 0x64: skip(2, 1); break;
    case 0x65: adc(load<zero_page>()); break;
    case 0x66: modify<zero_page, &cpu6502::ror>(); break;
    case 0x67: modify<zero_page, &cpu6502::rra>(); break;
    case 0x68: pla(); break;
    case 0x69: adc(load<immediate>()); break;
    case 0x6a: modify_accumulator<&cpu6502::ror>(); break;
    case 0x6b: arr(load<immediate>()); break;
    // On the NMOS 6502 the pointer's high byte comes from the same page as its low byte: JMP
    // ($10FF) reads $10FF and then $1000, not $1100.
    case 0x6c: jmp_indirect(); break;
    case 0x6d: adc(load<absolute>()); break;
    case 0x6e: modify<absolute, &cpu6502::ror>(); break;
    case 0x6f: modify<absolute, &cpu6502::rra>(); break;

    case 0x70: branch(sample_overflow()); break;
    case 0x71: adc(load<indirect_y>()); break;
    case 0x73: modify<indirect_y, &cpu6502::rra>(); break;
    case 0x74: skip(2, 2); break;
    case 0x75: adc(load<zero_page_x>()); break;
    case 0x76: modify<zero_page_x, &cpu6502::ror>(); break;
    case 0x77: modify<zero_page_x, &cpu6502::rra>(); break;
    case 0x78: set_irq_disable(true); break;
    case 0x79: adc(load<absolute_y>()); break;
    case 0x7a: skip(1, 0); break;
    case 0x7b: modify<absolute_y, &cpu6502::rra>(); break;
    case 0x7c: load<absolute_x>(); break;
    case 0x7d: adc(load<absolute_x>()); break;
    case 0x7e: modify<absolute_x, &cpu6502::ror>(); break;
    case 0x7f: modify<absolute_x, &cpu6502::rra>(); break;

    case 0x80: skip(2, 0); break;
    case 0x81: store<indirect_x>(r.a); break;
    case 0x82: skip(2, 0); break;
    // SAX stores A & X and changes neither register nor any flag, so the value is formed in the
    // argument.
    case 0x83: store<indirect_x>(r.a & r.x); break;
    case 0x84: store<zero_page>(r.y); break;
    case 0x85: store<zero_page>(r.a); break;
    case 0x86: store<zero_page>(r.x); break;
    case 0x87: store<zero_page>(r.a & r.x); break;
    // Decrements and increments share transfer() with the register moves. The subtraction is done
    // in int, so with Y at 0 the argument is -1, which as a byte is 0xff.
    case 0x88: transfer(r.y, r.y - 1); break;
    case 0x89: skip(2, 0); break;
    case 0x8a: transfer(r.a, r.x); break;
    case 0x8b: ane(load<immediate>()); break;
    case 0x8c: store<absolute>(r.y); break;
    case 0x8d: store<absolute>(r.a); break;
    case 0x8e: store<absolute>(r.x); break;
    case 0x8f: store<absolute>(r.a & r.x); break;

    case 0x90: branch(!alu_carry(r)); break;
    case 0x91: store<indirect_y>(r.a); break;
    // The value passed is not yet what lands in memory: on the chip these stores also AND it with
    // the high byte of the address plus one. That is why they are kept apart from store().
    case 0x93: store_masked<indirect_y>(r.a & r.x); break;
    case 0x94: store<zero_page_x>(r.y); break;
    case 0x95: store<zero_page_x>(r.a); break;
    case 0x96: store<zero_page_y>(r.x); break;
    // The one SAX that does not go through store<>(), and it gets no value passed. A change to how
    // SAX works has to be made here as well as in the other three.
    case 0x97: sax_zero_page_y(); break;
    case 0x98: transfer(r.a, r.y); break;
    case 0x99: store<absolute_y>(r.a); break;
    // TXS leaves N and Z alone on the 6502 whereas TSX at 0xba sets them, so it cannot share
    // transfer() with the other moves.
    case 0x9a: txs(); break;
    // The assignment is the argument, so SP gets A & X before the store begins and without the
    // store's mask. With A at 0xf3 and X at 0x3c, SP becomes 0x30 and 0x30 is passed on.
    case 0x9b: store_masked<absolute_y>(r.sp = r.a & r.x); break;
    case 0x9c: store_masked<absolute_x>(r.y); break;
    case 0x9d: store<absolute_x>(r.a); break;
    case 0x9e: store_masked<absolute_y>(r.x); break;
    case 0x9f: store_masked<absolute_y>(r.a & r.x); break;

    case 0xa0: r.y = alu_result(r, load<immediate>()); break;
    case 0xa1: r.a = alu_result(r, load<indirect_x>()); break;
    case 0xa2: r.x = alu_result(r, load<immediate>()); break;
    // The load is an argument, so it is complete before lax() starts. X can thus serve as the
    // index of the address and be overwritten by the same instruction.
    case 0xa3: lax(load<indirect_x>()); break;
    case 0xa4: r.y = alu_result(r, load<zero_page>()); break;
    case 0xa5: r.a = alu_result(r, load<zero_page>()); break;
    case 0xa6: r.x = alu_result(r, load<zero_page>()); break;
    case 0xa7: lax(load<zero_page>()); break;
    case 0xa8: transfer(r.y, r.a); break;
    case 0xa9: r.a = alu_result(r, load<immediate>()); break;
    case 0xaa: transfer(r.x, r.a); break;
    case 0xab: lxa(load<immediate>()); break;
    case 0xac: r.y = alu_result(r, load<absolute>()); break;
    case 0xad: r.a = alu_result(r, load<absolute>()); break;
    case 0xae: r.x = alu_result(r, load<absolute>()); break;
    case 0xaf: lax(load<absolute>()); break;

    // Carry is read through alu_carry(), not from a source byte as N and Z are.
    case 0xb0: branch(alu_carry(r)); break;
    case 0xb1: r.a = alu_result(r, load<indirect_y>()); break;
    case 0xb3: lax(load<indirect_y>()); break;
    case 0xb4: r.y = alu_result(r, load<zero_page_x>()); break;
    case 0xb5: r.a = alu_result(r, load<zero_page_x>()); break;
    case 0xb6: r.x = alu_result(r, load<zero_page_y>()); break;
    case 0xb7: lax(load<zero_page_y>()); break;
    case 0xb8: clv(); break;
    case 0xb9: r.a = alu_result(r, load<absolute_y>()); break;
    case 0xba: transfer(r.x, r.sp); break;
    case 0xbb: las(load<absolute_y>()); break;
    case 0xbc: r.y = alu_result(r, load<absolute_x>()); break;
    case 0xbd: r.a = alu_result(r, load<absolute_x>()); break;
    case 0xbe: r.x = alu_result(r, load<absolute_y>()); break;
    case 0xbf: lax(load<absolute_y>()); break;

    case 0xc0: alu_compare(r, r.y, load<immediate>()); break;
    case 0xc1: cmp(load<indirect_x>()); break;
    case 0xc2: skip(2, 0); break;
    case 0xc3: modify<early_indirect_x, &cpu6502::dcp>(); break;
    case 0xc4: alu_compare(r, r.y, load<zero_page>()); break;
    case 0xc5: cmp(load<zero_page>()); break;
    case 0xc6: modify<zero_page, &cpu6502::dec>(); break;
    case 0xc7: modify<zero_page, &cpu6502::dcp>(); break;
    case 0xc8: transfer(r.y, r.y + 1); break;
    case 0xc9: cmp(load<immediate>()); break;
    case 0xca: transfer(r.x, r.x - 1); break;
    case 0xcb: sbx(load<immediate>()); break;
    case 0xcc: alu_compare(r, r.y, load<absolute>()); break;
    case 0xcd: cmp(load<absolute>()); break;
    case 0xce: modify<absolute, &cpu6502::dec>(); break;
    case 0xcf: modify<absolute, &cpu6502::dcp>(); break;

    // z_source holds a value, not the flag: Z is set when it is 0. BNE therefore branches on any
    // other value, and BEQ at 0xf0 on 0.
    case 0xd0: branch(r.z_source != 0); break;
    case 0xd1: cmp(load<indirect_y>()); break;
    case 0xd3: modify<early_indirect_y, &cpu6502::dcp>(); break;
    case 0xd4: skip(2, 2); break;
    case 0xd5: cmp(load<zero_page_x>()); break;
    // Only DEC and DCP use the watched mode; INC and ISB at 0xf6 and 0xf7 have plain zero_page_x.
    case 0xd6: modify<watched_zero_page_x, &cpu6502::dec>(); break;
    case 0xd7: modify<watched_zero_page_x, &cpu6502::dcp>(); break;
    case 0xd8: set_flag(cpu6502_decimal, false); break;
    case 0xd9: cmp(load<absolute_y>()); break;
    case 0xda: skip(1, 0); break;
    case 0xdb: modify<absolute_y, &cpu6502::dcp>(); break;
    case 0xdc: load<absolute_x>(); break;
    case 0xdd: cmp(load<absolute_x>()); break;
    case 0xde: modify<absolute_x, &cpu6502::dec>(); break;
    case 0xdf: modify<absolute_x, &cpu6502::dcp>(); break;

    case 0xe0: alu_compare(r, r.x, load<immediate>()); break;
    case 0xe1: sbc(load<indirect_x>()); break;
    case 0xe2: skip(2, 0); break;
    case 0xe3: modify<early_indirect_x, &cpu6502::isb>(); break;
    case 0xe4: alu_compare(r, r.x, load<zero_page>()); break;
    case 0xe5: sbc(load<zero_page>()); break;
    case 0xe6: modify<zero_page, &cpu6502::inc>(); break;
    case 0xe7: modify<zero_page, &cpu6502::isb>(); break;
    case 0xe8: transfer(r.x, r.x + 1); break;
    case 0xe9: sbc(load<immediate>()); break;
    case 0xea: skip(1, 0); break;
    // The undocumented twin of 0xe9. The table names it USBC to tell the two apart, but the work
    // is the same.
    case 0xeb: sbc(load<immediate>()); break;
    case 0xec: alu_compare(r, r.x, load<absolute>()); break;
    case 0xed: sbc(load<absolute>()); break;
    case 0xee: modify<absolute, &cpu6502::inc>(); break;
    case 0xef: modify<absolute, &cpu6502::isb>(); break;

    case 0xf0: branch(r.z_source == 0); break;
    case 0xf1: sbc(load<indirect_y>()); break;
    case 0xf3: modify<early_indirect_y, &cpu6502::isb>(); break;
    case 0xf4: skip(2, 2); break;
    case 0xf5: sbc(load<zero_page_x>()); break;
    case 0xf6: modify<zero_page_x, &cpu6502::inc>(); break;
    case 0xf7: modify<zero_page_x, &cpu6502::isb>(); break;
    case 0xf8: set_flag(cpu6502_decimal, true); break;
    case 0xf9: sbc(load<absolute_y>()); break;
    case 0xfa: skip(1, 0); break;
    case 0xfb: modify<absolute_y, &cpu6502::isb>(); break;
    case 0xfc: load<absolute_x>(); break;
    case 0xfd: sbc(load<absolute_x>()); break;
    case 0xfe: modify<absolute_x, &cpu6502::inc>(); break;
    case 0xff: modify<absolute_x, &cpu6502::isb>(); break;

    // Column 2 has cases for 0x82, 0xa2, 0xc2 and 0xe2 only, which leaves these twelve. A case
    // lost anywhere else would still compile and end up here as a jam.
    default: return cpu6502_outcome::jam; // the twelve holes in column 2
    }
    // clang-format on
    return cpu6502_outcome::done;
}
