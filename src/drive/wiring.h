// How the chips of the drives are wired: each of these names a chip and fills its hooks.
#pragma once

struct drive_context;

// Port B of the first VIA and of the 1581's CIA is the serial bus.
void drive_via1_setup(drive_context &drive);
void drive_cia1571_setup(drive_context &drive);
void drive_cia1581_setup(drive_context &drive);

// The second VIA runs the mechanism of every GCR drive.
void drive_via2_setup(drive_context &drive);

// The 2031's first VIA, and the two RIOTs of the other IEEE-488 drives.
void drive_ieee_setup(drive_context &drive);

// After the computer has changed ATN.
void drive_ieee_atn_changed(drive_context &drive, bool asserted);

void drive_ieee_release_lines(drive_context &drive);
