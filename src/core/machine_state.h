// What every part of the emulator may know of the running machine: its name, its mode and the main CPU's time base.
#pragma once

#include "core/alarm.h"
#include "core/clock_guard.h"
#include "core/interrupt.h"

constexpr const char *machine_name = "C64";
constexpr const char *program_version = "2.1";

// The program is a SID player. Set once, before any module registers.
extern bool melo_mode;

extern cpu_clock maincpu_clock;
extern bool maincpu_rmw_flag; // set while a read-modify-write instruction stores
extern alarm_context maincpu_alarm_context;
extern clock_guard maincpu_clock_guard;
extern interrupt_status maincpu_interrupt_status;

// Supplied by the frame pacer: restarts the pacing and the speed measurement after anything that stalls the emulation.
void vsync_resync();
