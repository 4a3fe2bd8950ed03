// Professional DOS for the 1570 and 1571: an 8 KB ROM at $6000 whose upper half translates GCR by way of a latch.
#pragma once

#include "core/types.h"

struct drive_context;

[[nodiscard]] int profdos_resources_init();
[[nodiscard]] int profdos_cmdline_options_init();

uint8_t profdos_read(drive_context &drive, uint16_t address);
