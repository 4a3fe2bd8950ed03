// The front end of the virtual devices: turns the bytes of a serial-bus transfer into calls of a unit's channel
// operations. The unit is the low nibble of `device` and the channel that of `secondary`; results are KERNAL status
// bits.
#pragma once

#include "core/types.h"

#include <optional>

void fsdrive_init();

// Closes every open channel of every unit.
void fsdrive_reset();

// OPEN: the data bytes that follow are the file name, and UNLISTEN opens the file.
void fsdrive_open(uint8_t device, uint8_t secondary);
int fsdrive_close(uint8_t device, uint8_t secondary);

// LISTEN or TALK with a data secondary address.
int fsdrive_listentalk(uint8_t device, uint8_t secondary);

// Has a status only when it completes an OPEN or a DOS command.
std::optional<int> fsdrive_unlisten(uint8_t device, uint8_t secondary);

int fsdrive_write(uint8_t device, uint8_t secondary, uint8_t byte);
int fsdrive_read(uint8_t device, uint8_t secondary, uint8_t &byte);
