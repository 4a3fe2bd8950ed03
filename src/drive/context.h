// One drive with all that any model can have. Its type decides which of the chips are mapped and alive.
#pragma once

#include "chips/cia.h"
#include "chips/riot.h"
#include "chips/via.h"
#include "cpu/monitor_interface.h"
#include "drive/drive.h"
#include "drive/fdc.h"
#include "drive/memory.h"
#include "drive/pia.h"
#include "drive/state.h"
#include "drive/wd1770.h"

struct drive_cpu_context {
    cpu6502_registers registers;
    uint32_t last_opcode_info = 0;
    bool rmw_flag = false;
    bool running = false;

    cpu_clock last_sync_clock = 0; // the main clock up to which the drive has run
    cpu_clock stop_clock = 0;      // the drive clock at which the current slice ends
    cpu_clock overshoot = 0;       // of the last slice, since no instruction is cut short
    uint32_t cycle_fraction = 0;   // in 1/65536 cycles, carried from slice to slice

    interrupt_status interrupts;
    alarm_context alarms;
    clock_guard guard;
    monitor_interface monitor;
};

struct drive_context {
    drive_cpu_context cpu;
    drive_cpu_memory memory;
    drive_state state;

    via_context via1;
    via_context via1_2031;
    via_context via2;
    cia_context cia1571;
    cia_context cia1581;
    riot_context riot1;
    riot_context riot2;
    unsigned riot2_irq_source = 0;
    wd1770_controller wd1770;
    fdc_controller fdc;
    drive_pia pia;
    uint8_t profdos_latch = 0;
};

std::span<drive_context, drive_count> drive_contexts();

// Null for any unit but 8 to 11.
drive_context *drive_find_unit(int unit);

// Puts a chip on the drive's processor bus.
template <typename chip_context>
void drive_adopt_chip(drive_context &drive, chip_context &chip)
{
    chip.clock = &drive.state.clock;
    chip.rmw_flag = &drive.cpu.rmw_flag;
    chip.owner = &drive;
}

template <typename chip_context>
drive_context &drive_of(const chip_context &chip)
{
    return *static_cast<drive_context *>(chip.owner);
}
