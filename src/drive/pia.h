// The 6821 PIA that Dolphin DOS 3 adds to a drive at $5000. Its port A is the parallel cable; it raises no interrupt.
#pragma once

#include "drive/state.h"

struct drive_context;

struct drive_pia {
    struct port {
        uint8_t output = 0;
        uint8_t direction = 0;
        uint8_t control = 0;
    };

    port a;
    port b;
};

bool drive_pia_is_fitted(const drive_state &state);

uint8_t drive_pia_read(drive_context &drive, uint16_t address);
void drive_pia_store(drive_context &drive, uint16_t address, uint8_t value);

// The computer's strobe.
void drive_pia_signal_ca1(drive_pia &pia);
