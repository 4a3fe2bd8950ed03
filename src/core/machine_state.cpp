/*
 * Defines the main CPU's shared state; its clock starts at 0.
 */
#include "core/machine_state.h"

bool melo_mode = false;

cpu_clock maincpu_clock = 0;
bool maincpu_rmw_flag = false;
alarm_context maincpu_alarm_context;
clock_guard maincpu_clock_guard;
interrupt_status maincpu_interrupt_status;
