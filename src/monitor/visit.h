// What commands know of the running visit to the monitor, and how they end it.
#pragma once

#include "monitor/registers.h"

// The CPU that has entered the monitor.
memspace mon_caller_memspace();

// Sees to it that a change to the register record reaches a CPU other than the caller.
void mon_note_register_change(memspace space, monitor_register id, unsigned value);

// These take effect when the whole command line has run.
void mon_request_leave();
void mon_request_quit();
void mon_goto(monitor_address address);
void mon_step(std::optional<int> count);
void mon_next(std::optional<int> count);
void mon_return();
