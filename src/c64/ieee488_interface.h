// The IEEE-488 interface cartridge: a 6525 TPI at $DF00 with the control lines on port A, the data lines on port B and
// the cartridge's EXROM line on port C.
#pragma once

#include "core/types.h"

void ieee488_interface_reset();

uint8_t ieee488_interface_read(uint16_t address);
uint8_t ieee488_interface_peek(uint16_t address);
void ieee488_interface_store(uint16_t address, uint8_t value);
