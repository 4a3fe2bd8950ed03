// The drives' processors. A drive doesn't run in step with the computer: it catches up whenever the computer is about
// to look at or change a line that the two share, and once per frame.
#pragma once

#include "core/types.h"

struct drive_context;
struct monitor_interface;
struct snapshot;

void drivecpu_create_context(drive_context &drive);

// Connects every drive's chips to its processor. Needs the log.
void drivecpu_init_all();

monitor_interface &drivecpu_get_monitor_interface(int index);

// Asks for a reset, which the drive carries out when it next runs.
void drivecpu_reset(drive_context &drive);

void drivecpu_run_to_clock(drive_context &drive, cpu_clock main_clock);
void drivecpu_catch_up_all(cpu_clock main_clock);

// Forgets the time that has passed since the drive last ran.
void drivecpu_resync(drive_context &drive);

// Forgets it only if catching up would take unreasonably long.
void drivecpu_wake_up(drive_context &drive);

// The drive's clock as it would be now had it run all along: for a drive that is off, the clock that its time will be
// skipped from when it comes back.
cpu_clock drivecpu_clock_now(const drive_context &drive);

// Once per frame, with the amount by which the main clock was just pulled back, mostly 0.
void drivecpu_rebase_clocks(cpu_clock amount);

void drive_set_machine_clock_rate(long cycles_per_second);

// The 1571's switch between 1 and 2 MHz.
void drive_set_fast_clock(bool fast, drive_context &drive);

// The processor and the RAM. Reading also resets the drive's chips.
[[nodiscard]] int drivecpu_write_snapshot(drive_context &drive, snapshot &file);
[[nodiscard]] int drivecpu_read_snapshot(drive_context &drive, snapshot &file);
