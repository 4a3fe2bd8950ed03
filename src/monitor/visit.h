// What commands know of the running visit to the monitor, and how they end it.
#pragma once

#include "monitor/space.h"

// The CPU that has entered the monitor.
memspace mon_caller_memspace();

void mon_note_registers_changed(memspace space);

// These take effect when the whole command line has run.
void mon_request_leave();
void mon_request_quit();
void mon_goto(monitor_address address);
void mon_step(std::optional<int> count);
void mon_next(std::optional<int> count);
void mon_return();
