// The operations through which a bus reaches the channels, 0 to 15, of a virtual drive. Results are serial status
// values; the reason for a failure is on the error channel.
#pragma once

#include "media/vdrive/serial_status.h"
#include "media/vdrive/vdrive.h"

int vdrive_iec_open(vdrive &drive, std::span<const uint8_t> name, unsigned channel);
int vdrive_iec_close(vdrive &drive, unsigned channel);
int vdrive_iec_read(vdrive &drive, uint8_t &byte, unsigned channel);
int vdrive_iec_write(vdrive &drive, uint8_t byte, unsigned channel);

// The end of a LISTEN: runs the command that channel 15 has received.
void vdrive_iec_flush(vdrive &drive, unsigned channel);

// Ends the record that is being written to a relative file.
void vdrive_iec_listen(vdrive &drive, unsigned channel);
