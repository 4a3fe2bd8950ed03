// What the NMOS 6502 computes, apart from how operands get there: arithmetic, logic, shifts and their flags.
#pragma once

#include "core/types.h"
#include "cpu/registers.h"

// ANE and LXA mix the accumulator into a floating internal bus; these are the lines that settle high on a 6510.
constexpr uint8_t alu_floating_bits = 0xee;

constexpr void alu_set_flag(cpu6502_registers &r, uint8_t flag, bool on)
{
    r.p = (r.p & ~flag) | (on ? flag : 0);
}

constexpr unsigned alu_carry(const cpu6502_registers &r)
{
    return r.p & cpu6502_carry;
}

// Sets N and Z from the value and hands it on.
constexpr uint8_t alu_result(cpu6502_registers &r, uint8_t value)
{
    r.n_source = value;
    r.z_source = value;
    return value;
}

// Returns the difference, which only SBX keeps.
constexpr uint8_t alu_compare(cpu6502_registers &r, uint8_t left, uint8_t right)
{
    alu_set_flag(r, cpu6502_carry, left >= right);
    return alu_result(r, left - right);
}

constexpr void alu_bit(cpu6502_registers &r, uint8_t value)
{
    r.n_source = value & cpu6502_negative;
    r.z_source = r.a & value;
    alu_set_flag(r, cpu6502_overflow, value & cpu6502_overflow);
}

constexpr uint8_t alu_shift_left(cpu6502_registers &r, uint8_t value, unsigned carry_in = 0)
{
    alu_set_flag(r, cpu6502_carry, value & 0x80);
    return alu_result(r, value << 1 | carry_in);
}

constexpr uint8_t alu_shift_right(cpu6502_registers &r, uint8_t value, unsigned carry_in = 0)
{
    alu_set_flag(r, cpu6502_carry, value & 0x01);
    return alu_result(r, value >> 1 | carry_in << 7);
}

// In decimal mode Z still comes from the binary sum, and N and V from the sum with only its low digit corrected.
constexpr void alu_add(cpu6502_registers &r, uint8_t value)
{
    const bool decimal = r.p & cpu6502_decimal;
    unsigned sum = r.a + value + alu_carry(r);
    r.z_source = sum;
    if (decimal) [[unlikely]] {
        unsigned low = (r.a & 0x0f) + (value & 0x0f) + alu_carry(r);
        if (low > 9)
            low += 6;
        sum = (r.a & 0xf0) + (value & 0xf0) + (low & 0x0f) + (low > 0x0f ? 0x10 : 0);
    }
    r.n_source = sum;
    alu_set_flag(r, cpu6502_overflow, (r.a ^ sum) & ~(r.a ^ value) & 0x80);
    if (decimal && sum >= 0xa0) [[unlikely]]
        sum += 0x60;
    alu_set_flag(r, cpu6502_carry, sum > 0xff);
    r.a = sum;
}

// All flags come from the binary difference, in decimal mode too.
constexpr void alu_subtract(cpu6502_registers &r, uint8_t value)
{
    const int borrow = alu_carry(r) ? 0 : 1;
    int difference = r.a - value - borrow;
    alu_result(r, difference);
    alu_set_flag(r, cpu6502_carry, difference >= 0);
    alu_set_flag(r, cpu6502_overflow, (r.a ^ difference) & (r.a ^ value) & 0x80);
    if (r.p & cpu6502_decimal) [[unlikely]] {
        int low = (r.a & 0x0f) - (value & 0x0f) - borrow;
        int high = (r.a & 0xf0) - (value & 0xf0);
        if (low < 0) {
            low -= 6;
            high -= 0x10;
        }
        if (high < 0)
            high -= 0x60;
        difference = high | (low & 0x0f);
    }
    r.a = difference;
}

// ARR: AND and ROR, with the adder switched in, so that C and V and the decimal correction come from there.
constexpr void alu_and_rotate(cpu6502_registers &r, uint8_t value)
{
    const uint8_t masked = r.a & value;
    r.a = alu_shift_right(r, masked, alu_carry(r));
    alu_set_flag(r, cpu6502_overflow, (masked ^ r.a) & 0x40);
    if (!(r.p & cpu6502_decimal)) {
        alu_set_flag(r, cpu6502_carry, masked & 0x80);
        return;
    }
    if ((masked & 0x0f) + (masked & 0x01) > 0x05)
        r.a = (r.a & 0xf0) | ((r.a + 6) & 0x0f);
    const bool carry = (masked & 0xf0) + (masked & 0x10) > 0x50;
    if (carry)
        r.a += 0x60;
    alu_set_flag(r, cpu6502_carry, carry);
}
