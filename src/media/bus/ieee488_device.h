// The virtual devices as the IEEE-488 bus reaches them. Every result is a status word: the KERNAL status in the low
// byte, and above it the last LISTEN or TALK byte (0 after UNLISTEN and UNTALK).
#pragma once

#include "core/types.h"

int ieee488_device_attention(uint8_t byte);
int ieee488_device_send_byte(uint8_t byte);

// With `peek` the byte stays pending, and the next call gives it again.
int ieee488_device_receive_byte(uint8_t &byte, bool peek);
