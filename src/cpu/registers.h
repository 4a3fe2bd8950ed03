// The register file of a 6502, the same for the computer and the drives.
#pragma once

#include "core/types.h"

constexpr uint8_t cpu6502_carry = 0x01;
constexpr uint8_t cpu6502_zero = 0x02;
constexpr uint8_t cpu6502_irq_disable = 0x04;
constexpr uint8_t cpu6502_decimal = 0x08;
constexpr uint8_t cpu6502_break = 0x10;
constexpr uint8_t cpu6502_unused_flag = 0x20;
constexpr uint8_t cpu6502_overflow = 0x40;
constexpr uint8_t cpu6502_negative = 0x80;

// Nearly every instruction sets N and Z and few look at them, so they are kept as the result they derive from.
struct cpu6502_registers {
    uint16_t pc = 0;
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t sp = 0;
    uint8_t p = 0;        // the flags but N and Z
    uint8_t n_source = 0; // N is bit 7 of this byte
    uint8_t z_source = 0; // Z is set while this byte is 0
};

// The status register as one byte, with bit 5 set.
constexpr uint8_t cpu6502_get_status(const cpu6502_registers &registers)
{
    return (registers.n_source & cpu6502_negative) | registers.p | cpu6502_unused_flag |
           (registers.z_source == 0 ? cpu6502_zero : 0);
}

constexpr void cpu6502_set_status(cpu6502_registers &registers, uint8_t status)
{
    registers.p = status & ~(cpu6502_negative | cpu6502_zero);
    registers.n_source = status;
    registers.z_source = (status & cpu6502_zero) ? 0 : 1;
}

// Field by field, which lets a loop that holds the registers in locals keep each in a host register of its own.
constexpr void cpu6502_copy_registers(cpu6502_registers &to, const cpu6502_registers &from)
{
    to.pc = from.pc;
    to.a = from.a;
    to.x = from.x;
    to.y = from.y;
    to.sp = from.sp;
    to.p = from.p;
    to.n_source = from.n_source;
    to.z_source = from.z_source;
}
