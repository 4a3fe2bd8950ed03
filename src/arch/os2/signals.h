// What signals do to the program.
#pragma once

// SIGINT, SIGTERM and SIGHUP end the program in order. A crash is reported, or left to the host if it is to dump core.
void signals_init(bool dump_core);
