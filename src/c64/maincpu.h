// The C64's 6510 and the loop that drives the whole machine. Its clock, alarms and interrupt lines are in
// core/machine_state.h.
#pragma once

#include "core/machine_state.h"
#include "core/snapshot.h"
#include "core/types.h"
#include "cpu/monitor_interface.h"
#include "cpu/registers.h"

// The registers while the loop has handed control to a trap or the monitor. It takes them back afterwards.
extern cpu6502_registers maincpu_registers;

// The address of the instruction that is running; from its store on, and between two, that of the next one.
extern uint16_t maincpu_pc;

// The opcode that is running or ran last in the low byte; above it, what that means for the timing of interrupts.
extern uint32_t maincpu_last_opcode_info;

void maincpu_init();

// Requests a reset and runs the machine until the program ends.
[[noreturn]] void maincpu_run();

// Where the instruction that is running, or ran last, began; an interrupt sequence counts as one.
extern cpu_clock maincpu_instruction_clock;

// The CPU loses `cycles` cycles to DMA, from the clock base + offset on.
void maincpu_steal_cycles(cpu_clock base, cpu_clock cycles, cpu_clock offset);

// The VIC-II holds BA low from the clock on for that many cycles. The CPU goes on while the cycles of its instruction
// from there write, and loses the rest.
void maincpu_take_bus(cpu_clock clock, cpu_clock cycles);

monitor_interface &maincpu_fill_monitor_interface();

// Only between instructions, while the registers are published.
[[nodiscard]] int maincpu_write_snapshot_module(snapshot &file);
[[nodiscard]] int maincpu_read_snapshot_module(snapshot &file);
