// Breakpoints, tracepoints and watchpoints. They share one series of numbers, which are never used again.
#pragma once

#include "monitor/condition.h"

enum class checkpoint_kind { breakpoint, until, trace, watch_load, watch_store, watch_both };

enum class memory_access { execute, load, store };

// Announces the new checkpoint and gives its number.
int mon_checkpoint_add(checkpoint_kind kind, const monitor_range &range);

void mon_checkpoint_list();
void mon_checkpoint_delete(int number);
void mon_checkpoint_delete_all();
void mon_checkpoint_set_state(bool enabled, int number);
void mon_checkpoint_set_ignore(int number, int count);
void mon_checkpoint_set_condition(int number, mon_condition condition);
void mon_checkpoint_set_command(int number, const std::string &command);

// Reports every checkpoint that the access hits and runs its command. True if the CPU is to stop.
bool mon_checkpoint_check_hit(memspace space, uint16_t address, memory_access access);
